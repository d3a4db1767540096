// The row loop of one convert item: reads every row of the item's reader, hands it to the
// item's writer column by column, and turns every failure of a row into a counted, reported
// error (and a line of the bad-row file) instead of an aborted run.
#pragma once

#include "ConvertStatus.h"

#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace velmora {

class TBadFileCreator;
class TConvertItem;
class TDataReader;
class TDataWriter;

class TIterativeConverter {
public:
    TIterativeConverter();
    virtual ~TIterativeConverter();

    // Converts the current item; exceptions of its set-up pass to the caller.
    bool Execute();
    void Stop() { m_stopped = true; }
    bool IsStopped() const { return m_stopped; }
    TConvertStatus &Status() { return m_status; }
    const QString &Stage() const { return m_stage; }
    qint64 LoopRowCount() const { return m_loopRowCount; }
    int ErrorsToAllow() const { return m_errorsToAllow; }

protected:
    virtual void Init() = 0;
    virtual void StartConvert();
    virtual void FlushRows() {}
    virtual void EndConvert();
    virtual void CloseConvert() {}
    virtual bool SkipConvert() { return false; }
    virtual bool HasNext() = 0;
    virtual void Next() = 0;
    virtual void ConvertOneRecord() = 0;
    virtual bool IsTotalUnknown() { return false; }
    virtual void CalcTotalRows() = 0;
    virtual qint64 CurrentRecNo() = 0;

    bool MustStop();
    bool ErrorLimitExceeded() const {
        return m_errorsToAllow > 0 && m_status.ErrorRows > m_errorsToAllow;
    }
    void DoAfterConvertSome(bool last);

    bool m_stopped = false;
    int m_errorsToAllow = 0;
    TConvertStatus m_status;
    int m_loggedErrorCount = 0;
    bool m_needDebugOnRecordLevel = false;
    qint64 m_loopRowCount = 0;
    // Rows read but never written: a batch writer reported the rejections that passed the
    // error limit after it had taken them.
    qint64 m_droppedRows = 0;
    QString m_stage;
    qint64 m_lastEventPump = 0;
    // The current item did not reach the end of EndConvert (set while it runs).
    bool m_itemFailed = false;
};

class TGridDataConverter : public TIterativeConverter {
public:
    // Rows whose error is written to the log in each item.
    static constexpr int kLoggedRowErrors = 5;

    void SetItem(TConvertItem *item) { m_item = item; }
    TConvertItem *Item() const { return m_item; }
    // Finishes a writer that was started for a many-to-one run which ended before its last
    // item (stopped or failed); reports a failure through the status.
    void FinishPendingWriter();

protected:
    void Init() override;
    void StartConvert() override;
    void FlushRows() override;
    void EndConvert() override;
    void CloseConvert() override;
    bool SkipConvert() override;
    bool HasNext() override;
    void Next() override;
    void ConvertOneRecord() override;
    bool IsTotalUnknown() override;
    void CalcTotalRows() override;
    qint64 CurrentRecNo() override;

private:
    void HandleReadError(const QString &message);
    void HandleSetValueError(const QString &message, int column, const QVariant &value);
    void HandleWriteError(const QString &message);
    // After a batch's rejections passed the error limit the rows the writer holds are not
    // written: the run ends with that batch, as if they had not been read.
    void DropRowsAfterLimit();
    // The destination went away during a write or a flush.
    void HandleLostWriter(const QString &message);
    void ReportRowError(const QString &text, const QString &message);
    void ReportException(const QString &message);
    void FinishWriter();
    bool ManyToOne() const;
    // The source cannot be read further: the rows read so far still go to the writer.
    void FlushAfterReadFailure();

    TConvertItem *m_item = nullptr;
    int m_columnCount = 0;
    // Whether the writer takes numbers and dates in their own type (read without their text).
    bool m_typedValues = false;
    bool m_sourceBytes = false; // the writer takes the source's bytes where it can
    TDataReader *m_reader = nullptr;
    TDataWriter *m_writer = nullptr;
    TBadFileCreator *m_badFileCreator = nullptr;
    // The writer that BeforeWork started and AfterWork has not finished yet.
    TDataWriter *m_startedWriter = nullptr;
    int m_writeErrorLogLines = 0;
    // The writer's kept rows when this item started (-1 before its start), and whether the
    // writer failed in this item.
    qint64 m_keptAtStart = -1;
    bool m_writerFailed = false;
};

} // namespace velmora
