// Run-time class lookup by qualified name ("UMysqlDBHelper.TMysqlDBHelper").
//
// Generic code never names a dialect class: it composes the qualified name and asks this
// registry. Classes become known through explicit registration calls made at start-up
// (static registrar objects would be dropped by the linker from static libraries).
#pragma once

#include "Exception.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace velmora {

// Root of every class that is created by name.
class TObject {
public:
    virtual ~TObject() = default;
    // The class name without namespaces, e.g. "TMysqlDBHelper".
    QString ClassName() const;
};

// The class name of any polymorphic object, without namespaces.
QString ClassNameOf(const std::type_info &type);

// "U" + name + ".T" + name: the qualified name the factories compose.
QString QualifiedClassName(const QString &name);

class TRttiUtil {
public:
    using ObjectConstructor = std::function<std::unique_ptr<TObject>()>;
    using ComponentConstructor = std::function<QObject *(QObject *owner)>;

    // Makes a class known under its qualified name (compared ignoring case). Registering a name
    // again replaces the constructor.
    static void RegisterClass(const QString &qualifiedName, ObjectConstructor constructor);
    static void RegisterComponentClass(const QString &qualifiedName,
                                       ComponentConstructor constructor);
    template <class T> static void RegisterClass(const QString &qualifiedName) {
        RegisterClass(qualifiedName, [] { return std::make_unique<T>(); });
    }
    template <class T> static void RegisterComponentClass(const QString &qualifiedName) {
        RegisterComponentClass(qualifiedName, [](QObject *owner) { return new T(owner); });
    }
    static bool IsRegistered(const QString &qualifiedName);

    // Throws EVelmora "Can not find class type: " + name (also logged at error level).
    static std::unique_ptr<TObject> CreateObject(const QString &qualifiedName);
    static QObject *CreateComponent(const QString &qualifiedName, QObject *owner);

    // Creates by name and checks the family: a wrong class throws
    // "Cast Error: TObject to <expectedBase>, Real type: <class>".
    template <class T>
    static std::unique_ptr<T> CreateObjectAs(const QString &qualifiedName,
                                             const QString &expectedBase) {
        std::unique_ptr<TObject> obj = CreateObject(qualifiedName);
        if (auto *typed = dynamic_cast<T *>(obj.get())) {
            obj.release();
            return std::unique_ptr<T>(typed);
        }
        throw CastError(QStringLiteral("TObject"), expectedBase, obj->ClassName());
    }
    // The component is owned by owner (or by the caller when owner is null).
    template <class T>
    static T *CreateComponentAs(const QString &qualifiedName, QObject *owner,
                                const QString &expectedBase) {
        QObject *obj = CreateComponent(qualifiedName, owner);
        if (auto *typed = qobject_cast<T *>(obj))
            return typed;
        QString real = ClassNameOf(typeid(*obj));
        delete obj;
        throw CastError(QStringLiteral("TComponent"), expectedBase, real);
    }

    static EVelmora CastError(const QString &declared, const QString &expected,
                              const QString &real);
};

} // namespace velmora
