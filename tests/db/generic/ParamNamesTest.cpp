#include "TestServers.h"
#include "db/uni/UniQuery.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(ParamNames, QuotesCommentsAndDialects) {
    struct Case {
        const char *sql;
        bool backslashEscapes;
        QStringList names;
    };
    const Case cases[] = {
        {"insert into t values (:a, :b, :a)", true, {"a", "b"}},
        {"select ':x', \"y:z\", `c:d`, [e:f] from t where a = :p -- :c\n/* :d */", true, {"p"}},
        {"select a::int from t where b = :p", true, {"p"}},
        // In T-SQL a backslash is an ordinary character: the literal ends at its quote.
        {"select 'C:\\', :p", false, {"p"}},
        // In MySQL it escapes the quote, so the literal goes on.
        {"select 'C:\\', :p", true, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseParamNames(c.sql, c.backslashEscapes), c.names) << c.sql;
}
