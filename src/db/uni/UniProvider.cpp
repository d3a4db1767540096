/*
 * Keeps a process-wide registry from lower-cased provider name to factory, so lookups ignore case.
 * Registering a name again replaces its factory.
 */
#include "UniProvider.h"

#include <QHash>

namespace velmora {

namespace {
QHash<QString, TUniProvider::BackendFactory> &backends() {
    // A function-local static is built on first use, so registering from other files' static
    // initializers does not depend on their initialization order.
    static QHash<QString, TUniProvider::BackendFactory> map;
    return map;
}
} // namespace

void TUniProvider::RegisterBackend(const QString &providerName, BackendFactory factory) {
    backends().insert(providerName.toLower(), std::move(factory));
}

std::unique_ptr<TProviderConnection> TUniProvider::CreateBackend(const QString &providerName) {
    auto it = backends().constFind(providerName.toLower());
    if (it == backends().constEnd())
        throw EUniError(QStringLiteral("Provider is not registered: ") + providerName);
    // Each call yields a new, unconnected provider connection.
    return (*it)();
}

} // namespace velmora
