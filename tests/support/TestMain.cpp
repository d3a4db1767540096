// The main of every test program: prepares the test environment, then runs the tests.
#include "TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    velmora::test::PrepareTestEnvironment();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
