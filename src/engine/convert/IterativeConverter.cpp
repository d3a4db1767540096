/*
 * Drives the row-by-row conversion of one item. Execute calls Init, then, unless SkipConvert says
 * to skip, StartConvert, the HasNext/ConvertOneRecord/progress/Next loop until MustStop, FlushRows
 * and EndConvert; CloseConvert runs on every exit. TGridDataConverter fills these steps from a
 * TConvertItem, handing each column to the writer as source bytes, a typed value or a plain value,
 * then writing the row. Row failures are counted in the status, copied to the bad-row file and
 * reported through OnError. Connection loss and writer or reader failures end the run. In a
 * many-to-one run one started writer is kept across items until the last.
 */
#include "IterativeConverter.h"

#include "ConvertItem.h"
#include "base/Exception.h"
#include "base/log/Log.h"
#include "base/settings/AppSettings.h"
#include "db/uni/FieldTypes.h"
#include "db/uni/UniError.h"
#include "engine/files/BadFileCreator.h"
#include "engine/read/DataReader.h"
#include "engine/write/DBWriteExecutor.h"
#include "engine/write/DataWriter.h"
#include "engine/write/DBWriter.h"

#include <QCoreApplication>

namespace velmora {

namespace {

void debug(const QString &text) {
    TLog::GlobalLogger()->debug(text);
}

// Window messages are handled at most this often from the row loop, so Stop arrives quickly
// while the loop costs nearly nothing.
constexpr qint64 kEventPumpMs = 30;

} // namespace

TIterativeConverter::TIterativeConverter() = default;
TIterativeConverter::~TIterativeConverter() = default;

bool TIterativeConverter::Execute() {
    // The guard runs CloseConvert however Execute ends. Its errors are swallowed because a throw
    // from a destructor during unwinding would terminate the program.
    struct Closer {
        TIterativeConverter *c;
        ~Closer() {
            try {
                c->CloseConvert();
            } catch (...) {
                // Closing problems are reported by CloseConvert itself.
            }
        }
    } closer{this};
    // The item counts as failed until the end is reached, so any exit by exception shows
    // CloseConvert a failed item.
    m_itemFailed = true;
    Init();
    if (!SkipConvert()) {
        StartConvert();
        m_loopRowCount = 0;
        m_stage = QStringLiteral("HasNext");
        while (HasNext() && !MustStop()) {
            m_stage = QStringLiteral("ConvertOneRecord");
            ConvertOneRecord();
            m_stage = QStringLiteral("DoAfterConvertSome");
            DoAfterConvertSome(false);
            m_stage = QStringLiteral("Next");
            Next();
            ++m_loopRowCount;
        }
        // Rows still held in a batch are written before EndConvert finishes the writer.
        FlushRows();
        EndConvert();
    }
    m_itemFailed = false;
    return true;
}

void TIterativeConverter::StartConvert() {
    m_stopped = false;
    m_loggedErrorCount = 0;
    m_droppedRows = 0;
    CalcTotalRows();
    m_status.StartRun();
}

void TIterativeConverter::EndConvert() {
    if (!m_stopped)
        m_status.FixTotal();
    m_status.EndRun();
}

// Stops on a Stop request or on the error limit; each call that finds the limit passed sets
// TerminateReason and fires OnTerminate. It also stops once the record number passes a known
// total, e.g. at RecNo 101 for TotalRows 100.
bool TIterativeConverter::MustStop() {
    if (m_stopped)
        return true;
    if (ErrorLimitExceeded()) {
        m_status.TerminateReason =
            QStringLiteral("Maxinum error count (%1) exceeded. ").arg(m_errorsToAllow);
        TLog::GlobalLogger()->info(m_status.TerminateReason);
        TConvertStatus::Fire(m_status.OnTerminate, m_status);
        return true;
    }
    return !IsTotalUnknown() && m_status.TotalRows != -1 && CurrentRecNo() > m_status.TotalRows;
}

void TIterativeConverter::DoAfterConvertSome(bool last) {
    // Converted rows are the record number minus error rows and dropped rows. After the loop the
    // reader is one past the last row, so the flush subtracts one more: RecNo 101, 3 errors and 0
    // dropped give 97.
    m_status.ConvertedRows =
        qMax<qint64>(0, CurrentRecNo() - m_status.ErrorRows - m_droppedRows - (last ? 1 : 0));
    TConvertStatus::Fire(m_status.OnProgress, m_status);
    const qint64 now = TConvertStatus::TickCount();
    // Events are processed at most every kEventPumpMs, and only when an application object exists.
    if (now - m_lastEventPump >= kEventPumpMs) {
        m_lastEventPump = now;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    }
}

// ---- grid converter ----

bool TGridDataConverter::ManyToOne() const {
    return m_item && m_item->ManyToOne();
}

// Order matters: the reader is opened before DoAfterDataReaderOpen, which needs its total and
// columns, and the bad-row file starts only after it has been given the reader.
void TGridDataConverter::Init() {
    m_keptAtStart = -1;
    m_writerFailed = false;
    debug(QStringLiteral("TGridDataConverter.Init ConvertItem.Prepare"));
    m_item->Prepare();
    debug(QStringLiteral("TGridDataConverter.Init DataReader"));
    m_reader = m_item->DataReader();
    debug(QStringLiteral("TGridDataConverter.Init DataWriter"));
    m_writer = m_item->DataWriter();
    debug(QStringLiteral("TGridDataConverter.Init BadFileCreator"));
    m_badFileCreator = &m_item->BadFileCreator();
    m_errorsToAllow = m_item->ErrorsToAllow();
    m_status.SourceDescription = m_reader->SourceDescription();
    m_status.DestDescription = m_writer->Description();
    m_needDebugOnRecordLevel = true;
    debug(QStringLiteral("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1"));
    debug(QStringLiteral("TGridDataConverter.Init DataReader.Open"));
    m_reader->Open();
    debug(QStringLiteral("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen"));
    m_item->DoAfterDataReaderOpen();
    debug(QStringLiteral("TGridDataConverter.Init BadFileCreator.StartCreate"));
    m_badFileCreator->StartCreate();
    m_columnCount = m_reader->ColumnCount();
    m_writeErrorLogLines = 0;
}

// An empty source skips the loop only when empty export files are not to be created and the writer
// is not a database writer.
bool TGridDataConverter::SkipConvert() {
    // Only a file is left uncreated for an empty source: a table in "Replace" mode must still
    // be emptied.
    return m_reader->TotalRows() == 0 && TDBExportSettings::NotCreateEmptyExportFile &&
           !dynamic_cast<TDBWriter *>(m_writer);
}

void TGridDataConverter::CalcTotalRows() {
    m_status.TotalRows = m_reader->TotalRows();
    debug(QStringLiteral("CalcTotalRows: ") + QString::number(m_status.TotalRows));
}

void TGridDataConverter::StartConvert() {
    TIterativeConverter::StartConvert();
    try {
        // A many-to-one run starts its writer with the first item that gets here, whichever
        // item that is.
        if (!ManyToOne() || m_startedWriter != m_writer) {
            if (m_startedWriter && m_startedWriter != m_writer)
                FinishWriter();
            debug(QStringLiteral("TGridDataConverter.StartConvert DataWriter.BeforeWork"));
            m_writer->BeforeWork();
            m_startedWriter = m_writer;
        }
        // KeptRows at start is the baseline CloseConvert subtracts from to count what this item
        // committed.
        m_keptAtStart = m_writer->KeptRows();
        m_typedValues = m_writer->TakesTypedValues();
        // Values may go from the source's bytes to the writer: a many-to-one run's rows come
        // from several results, so it always takes values.
        m_sourceBytes = m_typedValues && !ManyToOne() &&
                        m_writer->TakesSourceBytes(m_reader->SourceDecoder());
        debug(QStringLiteral("TGridDataConverter.StartConvert DataReader.GotoIndex"));
        // The reader is positioned on the first row only when a positive total is known.
        if (!IsTotalUnknown() && m_reader->TotalRows() > 0)
            m_reader->GotoIndex(1);
        debug(QStringLiteral("TGridDataConverter.StartConvert Done"));
    } catch (const std::exception &e) {
        ReportException(exceptionMessage(e));
        throw EVelmora(exceptionMessage(e));
    }
}

bool TGridDataConverter::HasNext() {
    return m_reader->HasNext();
}

void TGridDataConverter::Next() {
    try {
        m_reader->Next();
    } catch (const EConnectionLost &) {
        FlushAfterReadFailure();
        throw;
    } catch (const EReaderFailed &) {
        FlushAfterReadFailure();
        throw;
    } catch (const std::exception &e) {
        HandleReadError(exceptionMessage(e));
    }
}

bool TGridDataConverter::IsTotalUnknown() {
    return m_reader->IsTotalUnknown();
}

qint64 TGridDataConverter::CurrentRecNo() {
    return m_reader ? m_reader->RecNo() : 0;
}

void TGridDataConverter::ConvertOneRecord() {
    m_writer->BeginRecord();
    for (int i = 0; i < m_columnCount; ++i) {
        // When the reader gives the source bytes and the writer takes them, the column skips value
        // conversion; otherwise it falls back to a value.
        if (m_sourceBytes) {
            const char *data = nullptr;
            qsizetype size = 0;
            if (m_reader->SourceBytes(i, data, size) && m_writer->TakeSource(i, data, size))
                continue;
        }
        QVariant value;
        try {
            value = m_typedValues ? m_reader->TypedValue(i) : m_reader->Value(i);
        } catch (const std::exception &e) {
            debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(%1)")
                      .arg(i));
            // A read or set-value failure abandons the row before Write, so the row is never
            // written and counts as one error.
            HandleReadError(exceptionMessage(e));
            return;
        }
        try {
            m_writer->TakeValue(i, value);
        } catch (const EConnectionLost &) {
            // This marks the writer failed so that CloseConvert recounts converted rows from what
            // the destination kept.
            m_writerFailed = true;
            throw;
        } catch (const EWriterFailed &) {
            m_writerFailed = true;
            throw;
        } catch (const std::exception &e) {
            debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(%1)")
                      .arg(i));
            HandleSetValueError(exceptionMessage(e), i, value);
            return;
        }
    }
    try {
        m_writer->Write();
    } catch (const EConnectionLost &e) {
        HandleLostWriter(e.message());
        throw;
    } catch (const EWriterFailed &e) {
        m_writerFailed = true;
        HandleWriteError(e.message());
        throw;
    } catch (const std::exception &e) {
        // The first 20 write failures are logged in detail and the 21st with a single note, since
        // ErrorRows is read before HandleWriteError raises it.
        if (m_status.ErrorRows < 20)
            debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataWriter.Write ") +
                  m_reader->PositionText() + QStringLiteral(": ") + exceptionMessage(e));
        else if (m_status.ErrorRows == 20)
            debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataWriter.Write Error "
                                 "Count>20"));
        HandleWriteError(exceptionMessage(e));
        // A batch writer past the error limit drops its queued rows instead of sending them.
        DropRowsAfterLimit();
    }
}

void TGridDataConverter::DropRowsAfterLimit() {
    // Only a batch writer that has passed the error limit drops its pending rows; the dropped
    // count is subtracted from converted rows.
    if (!m_writer->IsBatch() || !ErrorLimitExceeded())
        return;
    m_droppedRows += m_writer->DropPendingRows();
    // A flush reports the last batches after the loop: the item ends as the loop ends it.
    if (m_status.TerminateReason.isEmpty())
        MustStop();
}

void TGridDataConverter::FlushRows() {
    if (!m_writer->IsBatch())
        return;
    // A flush stops at each rejected batch; the batches after it go on unless its rejections
    // passed the error limit.
    while (true) {
        try {
            m_writer->Flush();
            DoAfterConvertSome(true);
            return;
        } catch (const EConnectionLost &e) {
            HandleLostWriter(e.message());
            throw;
        } catch (const EWriterFailed &e) {
            m_writerFailed = true;
            HandleWriteError(e.message());
            DoAfterConvertSome(true);
            throw;
        } catch (const std::exception &e) {
            HandleWriteError(exceptionMessage(e));
            DropRowsAfterLimit();
            // When the rejected batch leaves rows pending, the loop flushes again; with none left
            // the flush is done.
            if (!m_writer->HasPendingRows()) {
                DoAfterConvertSome(true);
                return;
            }
        }
    }
}

void TGridDataConverter::FlushAfterReadFailure() {
    // Flushes only when a writer has been started, so an item that failed before BeforeWork writes
    // nothing.
    if (m_writer && m_startedWriter)
        FlushRows();
}

void TGridDataConverter::HandleLostWriter(const QString &message) {
    m_writerFailed = true;
    // Rows of the batch that the server rejected before it went away are rejected rows; the
    // row being written when it went away is not.
    if (m_writer->IsBatch() && m_writer->FailedCount() > 0)
        HandleWriteError(message);
}

void TGridDataConverter::FinishWriter() {
    // The pointer is cleared before AfterWork, so a throwing AfterWork is not tried again by
    // CloseConvert.
    TDataWriter *writer = std::exchange(m_startedWriter, nullptr);
    if (!writer)
        return;
    debug(QStringLiteral("TGridDataConverter.EndConvert DataWriter.AfterWork"));
    writer->AfterWork();
}

void TGridDataConverter::FinishPendingWriter() {
    try {
        FinishWriter();
    } catch (const std::exception &e) {
        ReportException(exceptionMessage(e));
        throw EVelmora(exceptionMessage(e));
    }
}

void TGridDataConverter::EndConvert() {
    try {
        // A many-to-one writer is finished only by the last item.
        if (!ManyToOne() || m_item->ManyToOneLast())
            FinishWriter();
        debug(QStringLiteral("TGridDataConverter.EndConvert Done"));
        if (m_badFileCreator->HasRows())
            ReportException(QStringLiteral("Please see the Bad File: ") +
                            m_badFileCreator->FileName() + QLatin1Char('.'));
    } catch (const std::exception &e) {
        // The last commit failed: the item fails, its rows are not all in the table.
        ReportException(exceptionMessage(e));
        throw EVelmora(exceptionMessage(e));
    }
    // The base EndConvert runs only when finishing succeeded; it fixes the total unless the run
    // was stopped and fires OnEnd.
    TIterativeConverter::EndConvert();
}

void TGridDataConverter::CloseConvert() {
    // A writer left started by a failure of this item is finished here so that what it wrote
    // is committed and the destination released; a many-to-one writer lives on to the last
    // item.
    if (m_startedWriter && (!ManyToOne() || m_item->ManyToOneLast())) {
        try {
            FinishWriter();
        } catch (const std::exception &e) {
            ReportException(exceptionMessage(e));
        }
    }
    // A failed item counts as converted only the rows its destination confirmed: rows that
    // were still in a batch or an open transaction when the run failed are not in the table.
    if (m_itemFailed && m_keptAtStart >= 0 && (!m_startedWriter || m_writerFailed)) {
        const qint64 kept = m_writer->KeptRows();
        if (kept >= 0)
            m_status.ConvertedRows = qMax<qint64>(0, kept - m_keptAtStart);
    }
    if (m_badFileCreator)
        m_badFileCreator->Close();
    if (m_reader)
        m_reader->Close();
}

void TGridDataConverter::HandleReadError(const QString &message) {
    ++m_status.ErrorRows;
    ReportRowError(QStringLiteral("Read Data Error, at: ") + m_reader->PositionText(), message);
}

void TGridDataConverter::HandleSetValueError(const QString &message, int column,
                                             const QVariant &value) {
    ++m_status.ErrorRows;
    // Byte values are shown as upper-case hex, other values as source text. Either is cut to 1000
    // characters.
    const QString shown = value.typeId() == QMetaType::QByteArray
                              ? QString::fromLatin1(value.toByteArray().toHex().toUpper())
                              : SourceTextValue(value).toString();
    ReportRowError(QStringLiteral("Set Value Error, at ") + m_reader->PositionText() +
                       QStringLiteral(", Col: ") + QString::number(column) + QStringLiteral(" [") +
                       m_reader->ColumnName(column) + QStringLiteral("]") +
                       QStringLiteral(", Value: ") + shown.left(1000),
                   message);
    m_badFileCreator->WriteCurrentRow();
}

void TGridDataConverter::HandleWriteError(const QString &message) {
    // A batch writer reports all its failed rows at once and gives them to the bad-row file.
    if (m_writer->IsBatch()) {
        m_status.ErrorRows += m_writer->FailedCount();
        m_badFileCreator->WriteRows(m_writer->FailedRows());
        ReportRowError(m_writer->ErrorText(), message);
        return;
    }
    ++m_status.ErrorRows;
    QString text = QStringLiteral("Write Data Error, at: ") + m_reader->PositionText() +
                   QStringLiteral("\r\n");
    // Each column is listed with its trimmed raw text cut to 1000 characters, and that text's full
    // length.
    for (int i = 0; i < m_columnCount; ++i) {
        const QString v = m_reader->RawValue(i).trimmed();
        text += QStringLiteral("Col: %1  Value: %2  Length: %3\r\n")
                    .arg(i)
                    .arg(v.left(1000))
                    .arg(v.size());
    }
    m_badFileCreator->WriteCurrentRow();
    ReportRowError(text, message);
}

void TGridDataConverter::ReportRowError(const QString &text, const QString &message) {
    m_status.LastError = text + QStringLiteral("\r\n") + message;
    TConvertStatus::Fire(m_status.OnError, m_status);
    // Only the first kLoggedRowErrors messages go to the log; every error still sets LastError and
    // fires OnError.
    if (m_loggedErrorCount < kLoggedRowErrors) {
        TLog::GlobalLogger()->error(message);
        ++m_loggedErrorCount;
    }
}

void TGridDataConverter::ReportException(const QString &message) {
    m_status.LastError =
        QStringLiteral("On record index ") + QString::number(CurrentRecNo()) + QStringLiteral(", ") +
        message;
    TConvertStatus::Fire(m_status.OnError, m_status);
    TLog::GlobalLogger()->error(message);
}

} // namespace velmora
