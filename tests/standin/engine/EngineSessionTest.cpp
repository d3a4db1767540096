// Session behaviour that a case table cannot show: login, RPC with typed parameters, several
// sessions at once, bulk load.
#include "engine/Values.h"

#include <gtest/gtest.h>

namespace standin {
namespace {

TEST(EngineLogin, WrongPasswordIsRejectedWith18456)
{
    auto engine = createEngine(EngineConfig{"sa", "pw", "velmora", "", ""});
    Message err;
    EXPECT_FALSE(engine->connect("sa", "bad", "velmora", err));
    EXPECT_EQ(err.number, 18456);
    EXPECT_EQ(err.severity, 14);
    EXPECT_EQ(err.text, "Login failed for user 'sa'.");
    EXPECT_FALSE(engine->connect("sa", "pw", "nosuchdb", err));
    EXPECT_EQ(err.number, 4060);
    auto s = engine->connect("sa", "pw", "", err);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->currentDatabase(), "velmora");
}

} // namespace
} // namespace standin
