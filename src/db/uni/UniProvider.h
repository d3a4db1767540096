// A provider component per dialect ("MySQL", "SQL Server"), made by qualified class name
// (MySQLUniProvider.TMySQLUniProvider). Connections find their provider by ProviderName.
#pragma once

#include "ProviderBackend.h"

#include <QObject>
#include <functional>

namespace velmora {

class TUniProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString ProviderName() const = 0;
    virtual std::unique_ptr<TProviderConnection> CreateConnection() const = 0;

    // Provider names are compared ignoring case.
    using BackendFactory = std::function<std::unique_ptr<TProviderConnection>()>;
    static void RegisterBackend(const QString &providerName, BackendFactory factory);
    // Throws EUniError "Provider is not registered: <name>" when unknown.
    static std::unique_ptr<TProviderConnection> CreateBackend(const QString &providerName);
};

} // namespace velmora
