/*
 * Drives a conversion session. Execute checks the session, starts the batch output, binds the
 * convert outputer to the converter's status and runs Convert; any exception that escapes becomes
 * an output line, an error log entry and a false result. Convert walks the items in order. For
 * each item it configures the session, loads that item's setting into the one shared item the
 * converter was bound to at construction, runs the converter and then the session's after-step.
 * Each item yields one TItemResult and, when a batch outputer is set, one item status. A failed
 * configuration or conversion moves on to the next item instead of ending the loop, and Stop sets
 * a flag that is checked before each item.
 */
#include "SessionExecutor.h"

#include "ConvertItem.h"
#include "IterativeConverter.h"
#include "base/Exception.h"
#include "base/log/Log.h"
#include "engine/output/BatchOutputer.h"
#include "engine/output/ConvertOutputer.h"
#include "session/ConvertSession.h"
#include "session/ConvertTypeOptions.h"
#include "session/SessionObjectFactory.h"
#include "session/files/SessionManager.h"
#include "session/source/SourceOptions.h"

#include <QCoreApplication>

namespace velmora {

// The converter is bound once to the single item object; Convert refills that same object for
// every session item through SetSetting instead of creating new ones.
TConvertSessionExecutor::TConvertSessionExecutor()
    : m_converter(std::make_unique<TGridDataConverter>()),
      m_item(std::make_unique<TConvertItem>()) {
    m_converter->SetItem(m_item.get());
}

TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TConvertSession *session) {
    TSessionExecutor::SetSession(session);
}

void TConvertSessionExecutor::SetRequestedStrategy(const QString &name) {
    m_item->SetRequestedStrategy(name);
}

TConvertOutputer &TConvertSessionExecutor::Outputer() const {
    // m_outputer is a plain TObject, but every output path here needs the convert outputer, so a
    // missing or different object raises a cast error naming its class or "nil".
    auto *outputer = dynamic_cast<TConvertOutputer *>(m_outputer);
    if (!outputer)
        throw TRttiUtil::CastError(QStringLiteral("TOutputer"), QStringLiteral("TConvertOutputer"),
                                   m_outputer ? m_outputer->ClassName() : QStringLiteral("nil"));
    return *outputer;
}

void TConvertSessionExecutor::Say(const QString &text) {
    Outputer().Output(text);
    TLog::GlobalLogger()->debug(text);
}

void TConvertSessionExecutor::DumpSession() {
    // Only the windowed run keeps its last session (an application with widgets). The dump
    // replaces the whole file and is logged, so an error report carries the session.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !app->inherits("QApplication") || !m_session)
        return;
    TSessionManager::RecentDump(*m_session);
}

bool TConvertSessionExecutor::Execute() {
    // The dump runs before the session check; a null session is skipped there and reported by the
    // throw below.
    DumpSession();
    bool result = true;
    try {
        if (!m_session)
            throw EVelmora(QStringLiteral("TConvertSessionExecutor.Execute: no session"));
        m_itemCount = m_session->ItemCount();
        if (m_batchOutputer) {
            m_batchOutputer->StartBatch();
            m_batchOutputer->SetItemCount(m_itemCount);
        }
        // Outputer() throws when the outputer is unusable, but this is inside the try, so that
        // ends in the catch below; the outputer gets the converter's live status so it can show
        // counts during the run.
        TConvertOutputer &outputer = Outputer();
        outputer.SetStatus(&m_converter->Status());
        outputer.HookEvents();
        Convert();
    } catch (const std::exception &e) {
        const QString message = exceptionMessage(e);
        // Outputer() is not called here because a missing outputer may be the very failure being
        // handled; the cast just skips the output line.
        if (auto *outputer = dynamic_cast<TConvertOutputer *>(m_outputer))
            outputer->Output(message);
        TLog::GlobalLogger()->error(QStringLiteral("In TConvertSessionExecutor.Execute, ") +
                                    message);
        result = false;
    }
    ReportPendingErrors(QStringLiteral("Convert Has Exception."));
    return result;
}

void TConvertSessionExecutor::Stop() {
    // m_stopping ends the item loop before the next item, while the converter's flag stops the row
    // loop of the current one.
    m_stopping = true;
    m_converter->Stop();
    Outputer().Output(QStringLiteral("Stopped"));
}

void TConvertSessionExecutor::ReportFailure(const QString &place, const QString &message) {
    TConvertOutputer &outputer = Outputer();
    outputer.Output(QStringLiteral("Convert Failed"));
    outputer.Output(QStringLiteral("ConvertSessionExecutor.Convert ") + place +
                    QStringLiteral(" Exception"));
    outputer.Output(message);
    if (message.trimmed() == QLatin1String("I/O error 32"))
        outputer.Output(
            QStringLiteral("Please close data file if it is opened in other application."));
    // A "Failed" status passes no converted count to the batch outputer.
    ReportItemStatus(QStringLiteral("Failed"), 0);
    TLog::GlobalLogger()->error(QStringLiteral("In ") + place + QStringLiteral(", ") + message);
}

void TConvertSessionExecutor::ReportItemStatus(const QString &status, qint64 converted) {
    if (!m_batchOutputer)
        return;
    QString source, dest;
    try {
        source = m_session->CurrentSourceName();
        dest = m_session->CurrentDestName();
    } catch (const std::exception &) {
        // An item that could not be configured has no names.
    }
    m_batchOutputer->SetSourceItem(source);
    m_batchOutputer->SetItemStatus(status);
    // Only non-failed items get a converted count, so ReportFailure's 0 is never recorded as a
    // count.
    if (status != QLatin1String("Failed"))
        m_batchOutputer->SetConvertedCount(converted);
    m_batchOutputer->SetDestItem(dest);
}

void TConvertSessionExecutor::Convert() {
    const QString noun = TConvertSessionObjectFactory::ItemsWord(
        m_session->ConvertTypeOptions().SourceType);
    // Totals and results are reset on each call, so a reused executor reports only this run.
    m_totalRecords = 0;
    m_results.clear();
    QStringList failedItems;
    qint64 lastFailureRowCount = 0;
    // Counts every item entered, including those that fail configuration; after a stop during item
    // 3 of 5, started is 3.
    int started = 0;
    Say(QStringLiteral("Start Convert"));
    for (int i = 0; i < m_itemCount && !m_stopping; ++i) {
        ++started;
        TItemResult result;
        QString itemName;
        try {
            // itemName is assigned only after configuration succeeds, so a throw here leaves it
            // empty and the fallback "Item on index: i" names the item.
            m_session->ConfigOne(i);
            m_item->SetSetting(m_session->ConvertItem());
            itemName = m_session->ConvertItem().SourceOptions
                           ? m_session->ConvertItem().SourceOptions->GetSourceName()
                           : QString();
        } catch (const std::exception &e) {
            ReportFailure(QStringLiteral("ConvertSession.ConfigOne(%1)").arg(i), exceptionMessage(e));
            if (itemName.isEmpty())
                itemName = QStringLiteral("Item on index: %1").arg(i);
            failedItems.append(itemName);
            m_results.append({itemName, QStringLiteral("Failed"), 0, 0, exceptionMessage(e)});
            continue;
        }
        result.Name = itemName;
        // An item that cannot convert data skips the converter but still runs AfterConvertOne and
        // reports 0 converted rows.
        const bool converts = m_item->CanConvertData();
        if (converts) {
            try {
                m_converter->Execute();
            } catch (const std::exception &e) {
                const QString message = exceptionMessage(e);
                const QString reason =
                    m_converter->Stage().isEmpty() ? message : m_converter->Stage();
                lastFailureRowCount = m_converter->LoopRowCount();
                TLog::GlobalLogger()->debug(QStringLiteral("MaybeExceptReason: %1 , DataIndex: %2. ")
                                                .arg(reason)
                                                .arg(lastFailureRowCount));
                ReportFailure(QStringLiteral("GridDataConverter.Execute"), message);
                failedItems.append(itemName);
                result.Status = QStringLiteral("Failed");
                // The counts reached before the failure are kept, so the result shows how far the
                // item got.
                result.ConvertedRows = m_converter->Status().ConvertedRows;
                result.ErrorRows = m_converter->Status().ErrorRows;
                result.Message = message;
                m_results.append(result);
                // Skips AfterConvertOne and ReportItemStatus; ReportFailure has already reported
                // "Failed" for this item.
                continue;
            }
        }
        bool afterFailed = false;
        try {
            m_session->AfterConvertOne(i);
        } catch (const std::exception &e) {
            // Rows are in; what followed them (the created table's indexes) is not.
            afterFailed = true;
            result.Message = exceptionMessage(e);
            Outputer().Output(exceptionMessage(e));
            TLog::GlobalLogger()->error(QStringLiteral("ConvertSession.AfterConvertOne(%1): ")
                                            .arg(lastFailureRowCount) +
                                        exceptionMessage(e));
        }
        const qint64 converted = converts ? m_converter->Status().ConvertedRows : 0;
        m_totalRecords += converted;
        // For example, 100 rows written with 2 error rows gives "Partly", and so does a stopped
        // converter or a failing after-step.
        const bool partly = afterFailed || (converts && (m_converter->IsStopped() ||
                                                         m_converter->Status().ErrorRows > 0));
        result.ConvertedRows = converted;
        result.ErrorRows = converts ? m_converter->Status().ErrorRows : 0;
        // An item whose every row was refused wrote nothing: it failed, it did not partly work.
        const bool refusedAll = converts && !m_stopping && converted == 0 &&
                                result.ErrorRows > 0;
        result.Status = refusedAll ? QStringLiteral("Failed")
                        : partly   ? QStringLiteral("Partly")
                                   : QStringLiteral("Success");
        // Without an after-step message, the converter's last row error explains the error rows.
        if (result.ErrorRows > 0 && result.Message.isEmpty())
            result.Message = m_converter->Status().LastError.trimmed();
        // refusedAll implies error rows and therefore partly, so refused items are listed too;
        // items that threw earlier were added in their own catch.
        if (partly)
            failedItems.append(itemName);
        m_results.append(result);
        ReportItemStatus(result.Status, converted);
    }
    // A many-to-one writer whose last item never ran (stop, failure) still commits its rows.
    try {
        // Runs after a stop as well; a failure here marks the last recorded result as "Failed".
        m_converter->FinishPendingWriter();
    } catch (const std::exception &e) {
        ReportFailure(QStringLiteral("GridDataConverter.FinishPendingWriter"), exceptionMessage(e));
        if (!m_results.isEmpty())
            m_results.last().Status = QStringLiteral("Failed");
    }
    // Cleared so the next Execute is not stopped before its first item.
    m_stopping = false;
    Say(QStringLiteral("Total Convert Records: ") + QString::number(m_totalRecords));
    Say(QStringLiteral("End Convert"));
    if (m_itemCount > 1) {
        const int failed = int(failedItems.size());
        Say(QStringLiteral("Total %1 ").arg(m_itemCount) + noun);
        Say(QStringLiteral("Converted %1 ").arg(started) + noun);
        // Example: 4 started with one "Partly" and one "Failed" gives Succeeded 2 and Failed
        // (partly) 2.
        Say(QStringLiteral("Succeeded %1 ").arg(started - failed) + noun);
        Say(QStringLiteral("Failed (partly) %1 ").arg(failed) + noun);
        if (failed > 0) {
            Say(QStringLiteral("Failed (partly) ") + noun + QLatin1Char(':'));
            for (const QString &name : failedItems)
                Say(name);
        }
    }
    if (m_batchOutputer)
        m_batchOutputer->SetTotalRecords(m_totalRecords);
}

} // namespace velmora
