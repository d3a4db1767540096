// Points settings, documents and the servers file into the build tree (VELMORA_TEST_ROOT) and
// selects the offscreen window system; every test main calls it before anything else.
#pragma once

namespace velmora::test {
void PrepareTestEnvironment();
} // namespace velmora::test
