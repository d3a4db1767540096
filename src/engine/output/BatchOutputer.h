// Receives one status row per item of a many-item run.
#pragma once

#include "base/RttiUtil.h"

#include <QString>

namespace velmora {

class TBatchOutputer : public TObject {
public:
    virtual void SetSourceItem(const QString &name) = 0;
    // "Success", "Partly", "Failed" or another status word.
    virtual void SetItemStatus(const QString &status) = 0;
    virtual void SetConvertedCount(qint64 n) = 0;
    virtual void SetDestItem(const QString &name) = 0;
    virtual void StartBatch() = 0;
    virtual void SetItemCount(int n) = 0;
    virtual void SetTotalRecords(qint64 n) = 0;
    virtual void ShowNote(const QString &text) = 0;
};

} // namespace velmora
