/*
 * Moves home and config folders under VELMORA_TEST_ROOT when it is set. It also gives the servers
 * file and the Qt platform defaults, keeping any value already in the environment.
 */
#include "TestEnvironment.h"

#include <QByteArray>
#include <QtGlobal>

namespace velmora::test {

namespace {
// Writes only when the variable is unset or empty, so a value from the caller wins.
void setDefault(const char *name, const QByteArray &value) {
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}
} // namespace

void PrepareTestEnvironment() {
    const QByteArray root = qgetenv("VELMORA_TEST_ROOT");
    if (!root.isEmpty()) {
        // HOME and XDG_CONFIG_HOME are replaced even when already set.
        qputenv("HOME", root + "/test-home");
        qputenv("XDG_CONFIG_HOME", root + "/test-home/.config");
        setDefault("VELMORA_TEST_SERVERS_ENV", root + "/test-servers/servers.env");
    }
    setDefault("QT_QPA_PLATFORM", "offscreen");
}

} // namespace velmora::test
