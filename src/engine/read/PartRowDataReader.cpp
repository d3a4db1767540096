/*
 * Shifts row numbers between this reader and its inner one by StartRow - 1 and stops after
 * LoadRows rows. With StartRow 91, row 1 here is inner row 91.
 */
#include "PartRowDataReader.h"

namespace velmora {

TPartRowDataReader::TPartRowDataReader(TDataReader *inner, qint64 loadRows, qint64 startRow)
    : TFilterDataReader(inner), m_loadRows(qMax<qint64>(0, loadRows)),
      m_startRow(qMax<qint64>(1, startRow)) {}

qint64 TPartRowDataReader::TotalRows() const {
    const qint64 inner = m_inner->TotalRows();
    if (inner < 0)
        return m_loadRows > 0 ? m_loadRows : -1;
    // Example: an inner total of 100 with StartRow 91 gives rest 10. LoadRows 5 then gives 5, and
    // LoadRows 0 gives 10.
    const qint64 rest = qMax<qint64>(0, inner - m_startRow + 1);
    return m_loadRows > 0 ? qMin(rest, m_loadRows) : rest;
}

void TPartRowDataReader::GotoIndex(qint64 n) {
    m_inner->GotoIndex(n + m_startRow - 1);
}

qint64 TPartRowDataReader::RecNo() const {
    return m_inner->RecNo() - m_startRow + 1;
}

bool TPartRowDataReader::HasNext() const {
    // The first call moves the inner reader forward to StartRow, even though HasNext is const;
    // this works because the inner pointer is not const.
    if (m_inner->RecNo() < m_startRow)
        m_inner->GotoIndex(m_startRow);
    // With LoadRows 5, this turns false once the relative row number reaches 6.
    if (m_loadRows > 0 && RecNo() > m_loadRows)
        return false;
    return m_inner->HasNext();
}

} // namespace velmora
