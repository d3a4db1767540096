// Runs a conversion session item by item: configures each item, converts it, classes it as
// "Success", "Partly" or "Failed", and ends with the summary lines.
#pragma once

#include "base/RttiUtil.h"

#include <QStringList>
#include <memory>

namespace velmora {

class TBatchOutputer;
class TConvertItem;
class TConvertOutputer;
class TConvertSession;
class TGridDataConverter;
class TObject;

class TSessionExecutor : public TObject {
public:
    virtual void SetSession(TConvertSession *session) { m_session = session; }
    void SetOutputer(TObject *outputer) { m_outputer = outputer; }

protected:
    TConvertSession *m_session = nullptr;
    TObject *m_outputer = nullptr;
};

// One item's outcome, for callers that act on the result (the command line's exit code).
struct TItemResult {
    QString Name;
    QString Status; // "Success", "Partly" or "Failed"
    qint64 ConvertedRows = 0;
    qint64 ErrorRows = 0;
    QString Message; // why a failed item failed
};

class TConvertSessionExecutor : public TSessionExecutor {
public:
    TConvertSessionExecutor();
    ~TConvertSessionExecutor() override;

    void SetSession(TConvertSession *session) override;
    void SetBatchOutputer(TBatchOutputer *outputer) { m_batchOutputer = outputer; }
    // An executor asked of every writer of the run instead of its own choice.
    void SetRequestedStrategy(const QString &name);
    // True when no exception escaped the item loop.
    bool Execute();
    void Stop();

    qint64 TotalRecords() const { return m_totalRecords; }
    const QList<TItemResult> &Results() const { return m_results; }
    TGridDataConverter &Converter() const { return *m_converter; }
    TConvertItem &Item() const { return *m_item; }

private:
    void Convert();
    void Say(const QString &text);
    void ReportFailure(const QString &place, const QString &message);
    void ReportItemStatus(const QString &status, qint64 converted);
    void DumpSession();
    TConvertOutputer &Outputer() const;

    bool m_stopping = false;
    int m_itemCount = 0;
    qint64 m_totalRecords = 0;
    std::unique_ptr<TGridDataConverter> m_converter;
    std::unique_ptr<TConvertItem> m_item;
    TBatchOutputer *m_batchOutputer = nullptr;
    QList<TItemResult> m_results;
};

} // namespace velmora
