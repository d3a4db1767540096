// Runs the T-SQL case table directly against a Session of a fresh engine per case.
#include "CaseFile.h"
#include "engine/Values.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace standin::test {
namespace {

// Turns an engine value into the text the ODBC runner receives from the driver, so one case file
// works for both runners. Binary data becomes two uppercase hex digits per byte (bytes 0x0A 0xFF
// give "0AFF"), and floats use %.15g.
std::string render(const Value &v, const TypeInfo &t) {
    if (v.isNull())
        return "NULL";
    switch (v.kind) {
    case Value::Kind::Binary: {
        static const char *h = "0123456789ABCDEF";
        std::string s;
        for (unsigned char c : v.s) {
            s += h[c >> 4];
            s += h[c & 15];
        }
        return s;
    }
    case Value::Kind::Float: {
        char b[64];
        std::snprintf(b, sizeof b, "%.15g", v.f);
        return b;
    }
    case Value::Kind::Decimal: {
        // Money shows four decimals as clients receive it.
        return valueToText(Typed{v, t.type == SqlType::Money || t.type == SqlType::SmallMoney
                                        ? TypeInfo{SqlType::Decimal, 0, 19, 4}
                                        : t});
    }
    case Value::Kind::DateTime:
        // As the ODBC driver writes them: datetime with milliseconds, smalldatetime without.
        if (t.type == SqlType::DateTime)
            return valueToText(Typed{v, t}, 121);
        if (t.type == SqlType::SmallDateTime)
            return valueToText(Typed{v, t}, 120);
        return valueToText(Typed{v, t});
    default:
        return valueToText(Typed{v, t});
    }
}

// Each columns call starts a new result set and clears the rows, so after a batch only the last
// result set remains. Each row is rendered with the types from the most recent columns call.
// Errors and informational messages are kept apart so only errors are checked.
class RecordingSink : public ResultSink {
public:
    std::vector<Column> cols;
    std::vector<std::vector<std::string>> rows;
    bool haveResult = false;
    std::vector<Message> errors;
    std::vector<Message> infos;
    int dones = 0;

    void columns(const std::vector<Column> &c) override {
        cols = c;
        rows.clear();
        haveResult = true;
    }
    bool row(const std::vector<Value> &values) override {
        std::vector<std::string> r;
        for (size_t i = 0; i < values.size(); ++i)
            r.push_back(render(values[i], cols[i].type));
        rows.push_back(std::move(r));
        return true;
    }
    void done(const Done &) override { ++dones; }
    void message(const Message &m, bool isError) override {
        (isError ? errors : infos).push_back(m);
    }
    void databaseChanged(const std::string &, const std::string &) override {}
    void transactionBegun(uint64_t) override {}
    void transactionEnded(bool) override {}
    void returnStatus(int32_t) override {}
    void returnValue(const std::string &, const TypeInfo &, const Value &) override {}
};

// Joins values with '|' the same way the ODBC runner and the case file do, so {"1", "NULL"}
// becomes "1|NULL".
std::string join(const std::vector<std::string> &r) {
    std::string s;
    for (size_t i = 0; i < r.size(); ++i)
        s += (i ? "|" : "") + r[i];
    return s;
}

} // namespace

void PrintTo(const Case &c, std::ostream *os) {
    *os << c.file << ": " << c.name;
}

namespace {

class EngineCases : public ::testing::TestWithParam<Case> {};

// A new engine for each case keeps objects from earlier cases out of sight. All of a case's steps
// run in order on one session, so tables and SET options from one step carry over to the next.
TEST_P(EngineCases, Run) {
    const Case &c = GetParam();
    EngineConfig cfg{"sa", "pw", "velmora", "", ""};
    auto engine = createEngine(cfg);
    Message err;
    auto session = engine->connect("sa", "pw", "velmora", err);
    ASSERT_TRUE(session);
    for (const auto &step : c.steps) {
        RecordingSink sink;
        session->executeBatch(step.sql, sink);
        std::string where = c.file + ":" + std::to_string(step.line) + " " + step.sql;
        // Only the first error's number is compared, as in the ODBC runner; ASSERT stops the case
        // because errors[0] would not exist.
        if (step.expectError) {
            ASSERT_FALSE(sink.errors.empty()) << where << "\nexpected error " << step.expectError;
            EXPECT_EQ(sink.errors[0].number, step.expectError) << where << "\n"
                                                               << sink.errors[0].text;
        } else {
            EXPECT_TRUE(sink.errors.empty()) << where << "\n"
                                             << (sink.errors.empty() ? "" : sink.errors[0].text);
        }
        if (step.expectRows) {
            ASSERT_TRUE(sink.haveResult) << where;
            std::vector<std::string> got;
            for (const auto &r : sink.rows)
                got.push_back(join(r));
            EXPECT_EQ(got, step.rows) << where;
        }
    }
}

// Uses the same name mangling as the ODBC runner: non-alphanumerics become '_' and the index is
// appended.
std::string caseName(const ::testing::TestParamInfo<Case> &info) {
    std::string n;
    for (char ch : info.param.name)
        n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineCases, ::testing::ValuesIn(loadCases(STANDIN_CASES_DIR)),
                         caseName);

} // namespace
} // namespace standin::test
