// The column and row-range wrappers over a small in-memory reader.
#include "QtPrinters.h"
#include "engine/read/PartColumnDataReaderAdapter.h"
#include "engine/read/PartRowDataReader.h"

#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// Rows of values in memory; column 0 of row r (1-based) holds r unless given otherwise.
class TMemoryReader : public TDataReader {
public:
    // The total is passed apart from the rows, so a test can make the reader report an unknown
    // total (-1) whatever rows it holds.
    TMemoryReader(QStringList names, QList<QVariantList> rows, qint64 total)
        : m_names(std::move(names)), m_rows(std::move(rows)), m_total(total) {}
    static TMemoryReader Numbered(int rows, qint64 total) {
        QList<QVariantList> data;
        for (int r = 1; r <= rows; ++r)
            data.append(QVariantList{r});
        return TMemoryReader({"id"}, data, total);
    }

    // The record number is 1-based and is set to 0 on close. HasNext is true only while it points
    // at one of the held rows.
    void Open() override { m_recNo = 1; }
    void Close() override { m_recNo = 0; }
    // GotoIndex only walks forward through Next and never moves back.
    void GotoIndex(qint64 n) override {
        while (m_recNo < n)
            Next();
    }
    bool HasNext() const override { return m_recNo >= 1 && m_recNo <= m_rows.size(); }
    void Next() override { ++m_recNo; }
    QString ColumnName(int i) const override { return m_names.at(i); }
    QString RawValue(int i) const override { return Value(i).toString(); }
    QVariant Value(int i) const override { return m_rows.at(m_recNo - 1).at(i); }
    qint64 TotalRows() const override { return m_total; }
    int ColumnCount() const override { return int(m_names.size()); }
    QString SourceDescription() const override { return "From Memory"; }

private:
    QStringList m_names;
    QList<QVariantList> m_rows;
    qint64 m_total;
};

// Reads as the converter does: open, go to row 1 when there are counted rows, then rows while
// there are any.
QList<int> readIds(TDataReader &reader) {
    QList<int> ids;
    reader.Open();
    if (reader.TotalRows() > 0)
        reader.GotoIndex(1);
    for (; reader.HasNext(); reader.Next()) {
        if (ids.isEmpty()) {
            EXPECT_EQ(reader.RecNo(), 1);
        }
        ids.append(reader.Value(0).toInt());
    }
    return ids;
}

// startRow is 1-based, and a loadRows of 0 means up to the last row. total and ids are what the
// range is expected to report and yield.
struct RangeCase {
    int rows;
    qint64 innerTotal; // -1: unknown
    qint64 startRow, loadRows;
    qint64 total;
    QList<int> ids;
};

void PrintTo(const RangeCase &c, std::ostream *os) {
    *os << c.rows << " rows (total " << c.innerTotal << "), from " << c.startRow << ", load "
        << c.loadRows;
}

class RowRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(RowRange, ShowsOnlyItsRows) {
    const RangeCase &c = GetParam();
    TMemoryReader inner = TMemoryReader::Numbered(c.rows, c.innerTotal);
    TPartRowDataReader range(&inner, c.loadRows, c.startRow);
    EXPECT_EQ(range.TotalRows(), c.total);
    EXPECT_EQ(readIds(range), c.ids);
}

// From row 11 with 5 to load, only rows 11 and 12 exist, so the counted total is 2. A start of 20
// is past the end and gives total 0 with no rows. With an uncounted source the total is taken from
// loadRows (5) even though only 2 rows come. Loading to the end of an uncounted source gives -1.
INSTANTIATE_TEST_SUITE_P(
    Readers, RowRange,
    ::testing::Values(RangeCase{12, 12, 11, 5, 2, {11, 12}},
                      RangeCase{12, 12, 1, 5, 5, {1, 2, 3, 4, 5}}, RangeCase{12, 12, 11, 0, 2, {11, 12}},
                      RangeCase{12, 12, 1, 0, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                      RangeCase{12, 12, 20, 5, 0, {}}, RangeCase{12, 12, 20, 0, 0, {}},
                      RangeCase{12, -1, 3, 4, 4, {3, 4, 5, 6}},
                      RangeCase{12, -1, 11, 5, 5, {11, 12}},
                      RangeCase{12, -1, 9, 0, -1, {9, 10, 11, 12}}, RangeCase{0, 0, 1, 5, 0, {}}),
    [](const ::testing::TestParamInfo<RangeCase> &info) {
        // Each case gets a test name made of letters and digits only, built from its fields, with
        // "Uncounted" marking an unknown source total.
        const RangeCase &c = info.param;
        return "Rows" + std::to_string(c.rows) + (c.innerTotal < 0 ? "Uncounted" : "") + "From" +
               std::to_string(c.startRow) + "Load" + std::to_string(c.loadRows);
    });

TEST(ReaderColumns, ShowChosenColumnsInTheirOrder) {
    TMemoryReader inner({"a", "b", "c"}, {{1, QVariant(), "x"}}, 1);
    // Columns are given as index texts. "2" and "0" pick c and a, "-1" adds a blank column with an
    // empty name, and "1" picks b, which holds NULL.
    TPartColumnDataReader columns(&inner, QStringList{"2", "0", "-1", "1"});
    inner.Open();

    ASSERT_EQ(columns.ColumnCount(), 4);
    EXPECT_EQ(columns.ColumnName(0), "c");
    EXPECT_EQ(columns.ColumnName(1), "a");
    EXPECT_EQ(columns.ColumnName(2), "");
    EXPECT_EQ(columns.RawValue(0), "x");
    EXPECT_EQ(columns.FilteredValue(1), "1");
    EXPECT_EQ(columns.RawValue(2), "");
    // The empty column is an empty text, not NULL; a NULL of the source stays NULL.
    EXPECT_FALSE(columns.Value(2).isNull());
    EXPECT_EQ(columns.Value(2).toString(), "");
    EXPECT_TRUE(columns.Value(3).isNull());
    // Rows and counts are the source's.
    EXPECT_EQ(columns.TotalRows(), 1);
    EXPECT_TRUE(columns.HasNext());
    columns.Next();
    EXPECT_FALSE(inner.HasNext());

    // A column index that is not a number, a column past the chosen ones, and a missing source all
    // throw EVelmora.
    EXPECT_THROW(TPartColumnDataReader(&inner, QStringList{"1", "x"}), EVelmora);
    EXPECT_THROW(columns.RawValue(4), EVelmora);
    EXPECT_THROW(TPartColumnDataReader(nullptr, QList<int>{0}), EVelmora);
}

// Reader() is expected to return the wrapper from the most recent NewReader call. Here that
// wrapper was built from integer indexes, and its column 0 reads source column 1.
TEST(ReaderColumns, AdapterKeepsOnlyTheNewestWrapper) {
    TMemoryReader inner({"a", "b"}, {{1, 2}}, 1);
    inner.Open();
    TPartColumnDataReaderAdapter adapter;
    adapter.NewReader(&inner, QStringList{"0"});
    TPartColumnDataReader *second = adapter.NewReader(&inner, QList<int>{1, 0});
    EXPECT_EQ(adapter.Reader(), second);
    EXPECT_EQ(second->ColumnCount(), 2);
    EXPECT_EQ(second->RawValue(0), "2");
}

// Describe names the wrapper's class, then the wrapped reader's class, then that reader's
// SourceDescription, with CRLF between the lines.
TEST(ReaderColumns, DescribeNamesTheWrapperAndItsSource) {
    TMemoryReader inner({"a"}, {}, 0);
    TPartRowDataReader range(&inner, 1, 1);
    EXPECT_EQ(range.Describe(),
              "FilterDataReader class TPartRowDataReader\r\n DataReader class TMemoryReader\r\n"
              " Desc: From Memory");
}

} // namespace
} // namespace velmora::test
