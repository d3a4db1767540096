// Shows a range of another reader's rows: LoadRows rows from StartRow (1-based); LoadRows 0
// means every row from StartRow on.
#pragma once

#include "FilterDataReader.h"

namespace velmora {

class TPartRowDataReader : public TFilterDataReader {
public:
    // A StartRow below 1 counts as 1, LoadRows below 0 as 0.
    TPartRowDataReader(TDataReader *inner, qint64 loadRows, qint64 startRow);

    qint64 LoadRows() const { return m_loadRows; }
    qint64 StartRow() const { return m_startRow; }

    // min(inner total - StartRow + 1, LoadRows), not below 0; LoadRows when the inner total
    // is unknown (-1 when LoadRows is 0 as well).
    qint64 TotalRows() const override;
    // Row n of the range is row n + StartRow - 1 of the inner reader.
    void GotoIndex(qint64 n) override;
    qint64 RecNo() const override;
    // False past the range as well as past the inner reader's last row. The rows before
    // StartRow are passed over here when nobody went to row 1 of the range first.
    bool HasNext() const override;

private:
    qint64 m_loadRows;
    qint64 m_startRow;
};

} // namespace velmora
