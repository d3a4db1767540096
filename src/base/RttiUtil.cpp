/*
 * Keeps two case-insensitive tables from name to constructor, one for TObject classes and one for
 * QObject components. Creating by name looks up the lower-cased key, and a missing key is logged
 * and thrown. ClassNameOf demangles RTTI names through the Itanium C++ ABI and keeps only the part
 * after the last "::".
 */
#include "RttiUtil.h"

#include "log/Log.h"

#include <QHash>
#include <cxxabi.h>

namespace velmora {

namespace {

struct Registry {
    QHash<QString, TRttiUtil::ObjectConstructor> objects;
    QHash<QString, TRttiUtil::ComponentConstructor> components;
};

// The function-local static is built on first use, so registration calls work no matter when other
// statics are initialised.
Registry &registry() {
    static Registry r;
    return r;
}

// The missing name is logged to Global before throwing, so it is recorded even if a caller
// swallows the exception.
[[noreturn]] void notFound(const QString &qualifiedName) {
    QString message = QStringLiteral("Can not find class type: ") + qualifiedName;
    TLog::GlobalLogger()->error(message);
    throw EVelmora(message);
}

} // namespace

QString ClassNameOf(const std::type_info &type) {
    int status = 0;
    // A status of 0 means success; on failure the raw mangled name is used. The buffer comes from
    // malloc, hence free, which accepts null.
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : type.name());
    std::free(demangled);
    // "velmora::TMysqlDBHelper" becomes "TMysqlDBHelper".
    int sep = name.lastIndexOf(QStringLiteral("::"));
    return sep >= 0 ? name.mid(sep + 2) : name;
}

QString TObject::ClassName() const { return ClassNameOf(typeid(*this)); }

QString QualifiedClassName(const QString &name) {
    // "MysqlDBHelper" gives "UMysqlDBHelper.TMysqlDBHelper".
    return QStringLiteral("U") + name + QStringLiteral(".T") + name;
}

void TRttiUtil::RegisterClass(const QString &qualifiedName, ObjectConstructor constructor) {
    registry().objects.insert(qualifiedName.toLower(), std::move(constructor));
}

void TRttiUtil::RegisterComponentClass(const QString &qualifiedName,
                                       ComponentConstructor constructor) {
    registry().components.insert(qualifiedName.toLower(), std::move(constructor));
}

bool TRttiUtil::IsRegistered(const QString &qualifiedName) {
    QString key = qualifiedName.toLower();
    // A name found in either table counts as registered.
    return registry().objects.contains(key) || registry().components.contains(key);
}

std::unique_ptr<TObject> TRttiUtil::CreateObject(const QString &qualifiedName) {
    auto it = registry().objects.constFind(qualifiedName.toLower());
    if (it == registry().objects.constEnd())
        notFound(qualifiedName);
    return (*it)();
}

QObject *TRttiUtil::CreateComponent(const QString &qualifiedName, QObject *owner) {
    auto it = registry().components.constFind(qualifiedName.toLower());
    if (it == registry().components.constEnd())
        notFound(qualifiedName);
    return (*it)(owner);
}

EVelmora TRttiUtil::CastError(const QString &declared, const QString &expected,
                              const QString &real) {
    return EVelmora(QStringLiteral("Cast Error: ") + declared + QStringLiteral(" to ") + expected +
                    QStringLiteral(", Real type: ") + real);
}

} // namespace velmora
