// The main of every test program: points settings, documents and the servers file into the
// build tree (VELMORA_TEST_ROOT) and selects the offscreen window system, then runs the tests.
#include <QByteArray>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace {

void setDefault(const char *name, const QByteArray &value) {
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

} // namespace

int main(int argc, char **argv) {
    const QByteArray root = qgetenv("VELMORA_TEST_ROOT");
    if (!root.isEmpty()) {
        qputenv("HOME", root + "/test-home");
        qputenv("XDG_CONFIG_HOME", root + "/test-home/.config");
        setDefault("VELMORA_TEST_SERVERS_ENV", root + "/test-servers/servers.env");
    }
    setDefault("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
