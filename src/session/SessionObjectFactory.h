// Composes the classes of a convert type: the session's options objects, and the names of the
// wizard parts, dialogs, executor and outputer, which are created by qualified name.
//
// Every failure is an EVelmora with the literal message of the operation; a class name that is
// in the tables but not registered fails with "Can not find class type: " + qualified name.
#pragma once

#include "ConvertTypeOptions.h"
#include "SessionFileSetting.h"
#include "base/RttiUtil.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <functional>
#include <memory>

class QObject;

namespace velmora {

class TConvertSession;
class TSourceOptions;
class TSourceSetOptions;
class TSourceSetChoiceOptions;
class TDestOptions;
class TDestSetOptions;
class TDestSetContainOptions;
class TItemMapOptions;
class TItemMapSourceColumnOptions;
class TItemMapDestColumnOptions;

class TSessionObjectFactory : public TObject {
public:
    // True when the extension (with dot) is a registered one, compared case-sensitively.
    virtual bool IsSessionFile(const QString &fileName) const = 0;
    // Opens a session file; a file that cannot be a session throws an EVelmora naming it.
    virtual std::unique_ptr<TConvertSession> LoadSession(const QString &fileName) = 0;
    // The session executor and the run-log outputer of the engine, created by name.
    virtual std::unique_ptr<TObject> NewExecutor() = 0;
    virtual std::unique_ptr<TObject> NewOutputer(const QString &sessionFileName,
                                                 const QString &logFileName) = 0;
};

class TConvertSessionObjectFactory : public TSessionObjectFactory {
public:
    using TNameValueList = QList<QPair<QString, QString>>;
    // Makes an outputer for (session file name, log file name); installed by the engine.
    using TOutputerCreator =
        std::function<std::unique_ptr<TObject>(const QString &, const QString &)>;

    ~TConvertSessionObjectFactory() override;

    bool IsSessionFile(const QString &fileName) const override;
    std::unique_ptr<TConvertSession> LoadSession(const QString &fileName) override;
    std::unique_ptr<TObject> NewExecutor() override;
    std::unique_ptr<TObject> NewOutputer(const QString &sessionFileName,
                                         const QString &logFileName) override;
    static void SetOutputerCreator(TOutputerCreator creator);

    // Name composition and the class tables.
    static QString UnitClassName(const QString &name) { return QualifiedClassName(name); }
    static QString OriginType(const QString &type) { return type + QStringLiteral("_Origin"); }
    void RegisterSourceClass(const QString &type, const QString &partName,
                             const QString &className);
    void RegisterDestClass(const QString &type, const QString &partName, const QString &className);
    QString GetSourceTypeClass(const QString &type, const QString &partName) const;
    QString GetDestTypeClass(const QString &type, const QString &partName) const;

    TSessionFileSetting GetSessionFileSetting(const QString &convertType) const;
    // Ignores case; empty when the extension is not registered.
    QString ConvertTypeOfExtension(const QString &extension) const;
    static bool IsFileType(const QString &type);
    static QString ItemsWord(const QString &sourceType) { return velmora::ItemsWord(sourceType); }
    const TNameValueList &Extensions() const { return m_extensions; }

    // A new empty session of the convert type, set up with its session file setting.
    std::unique_ptr<TConvertSession> NewSession(std::unique_ptr<TConvertTypeOptions> options);

    // Options objects.
    std::unique_ptr<TSourceOptions> NewSourceOptions(const QString &type);
    std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(const QString &type);
    std::unique_ptr<TDestOptions> NewDestOptions(const QString &type);
    std::unique_ptr<TDestSetContainOptions> NewDestSetContainOptions(const QString &type);
    std::unique_ptr<TSourceSetOptions> NewSourceSetOptions(const TConvertTypeOptions &options);
    std::unique_ptr<TDestSetOptions> NewDestSetOptions(const TConvertTypeOptions &options);
    std::unique_ptr<TItemMapOptions> NewItemMapOptions(const TConvertTypeOptions &options);
    virtual std::unique_ptr<TItemMapSourceColumnOptions>
    NewItemMapSourceColumnOptions(const QString &sourceType) = 0;
    virtual std::unique_ptr<TItemMapDestColumnOptions>
    NewItemMapDestColumnOptions(const QString &destType) = 0;

    // Wizard parts (packages, controllers, view configuration), created by qualified name.
    std::unique_ptr<TObject> NewSourceUIPackage(const QString &type);
    std::unique_ptr<TObject> NewSourceController(const QString &type);
    std::unique_ptr<TObject> NewSourceSetChoiceUIPackage(const QString &type);
    std::unique_ptr<TObject> NewSourceSetChoiceController(const QString &type);
    std::unique_ptr<TObject> NewDestUIPackage(const QString &type);
    std::unique_ptr<TObject> NewDestController(const QString &type);
    std::unique_ptr<TObject> NewDestSetContainUIPackage(const QString &type);
    std::unique_ptr<TObject> NewDestSetContainController(const QString &type);
    std::unique_ptr<TObject> NewSourceAreaUIPackage(const TConvertTypeOptions &options);
    std::unique_ptr<TObject> NewDestAreaUIPackage(const TConvertTypeOptions &options);
    std::unique_ptr<TObject> NewSourceSetController(const TConvertTypeOptions &options);
    std::unique_ptr<TObject> NewDestSetController(const TConvertTypeOptions &options);
    std::unique_ptr<TObject> NewExecuteUIPackage(const TConvertTypeOptions &options);
    std::unique_ptr<TObject> NewExcuteController(const TConvertTypeOptions &options);
    std::unique_ptr<TObject> NewItemMapUIPackage(const TConvertTypeOptions &options);
    // Null (no error) for a convert type of no class.
    std::unique_ptr<TObject> NewItemMapController(const TConvertTypeOptions &options);
    std::unique_ptr<TObject> NewConvertUIPackage(const TConvertTypeOptions &options);
    std::unique_ptr<TObject> NewPreviewUIPackage(const TConvertTypeOptions &options);
    std::unique_ptr<TObject> NewPreviewController(const TConvertTypeOptions &options);
    std::unique_ptr<TObject> NewFieldMapUIPackage(const TConvertTypeOptions &options);
    virtual std::unique_ptr<TObject> NewFieldMapController(const TConvertTypeOptions &options);
    std::unique_ptr<TObject> NewViewConfiguration();
    virtual std::unique_ptr<TObject>
    NewItemMapSourceColumnController(const QString &sourceType) = 0;
    virtual std::unique_ptr<TObject> NewItemMapDestColumnController(const QString &destType) = 0;
    virtual std::unique_ptr<TObject>
    NewItemMapFiledsConfigColumnController(const QString &destType) = 0;

    // The form class name of a dialog ("OpenTableDlg", ...); throws
    // "Error ItemType/DlgType: " + item type + "/" + kind when there is none.
    virtual QString DialogClass(const QString &itemType, const QString &dialogKind) const;
    // The dialog itself, created by qualified name and owned by owner.
    QObject *NewDialog(const QString &itemType, const QString &dialogKind, QObject *owner);

    virtual bool FieldMapExtraColumn() const { return true; }

protected:
    TConvertSessionObjectFactory();
    // Runs the four registrations in order; every concrete factory's constructor calls it
    // (virtual calls do not reach a subclass from a base constructor).
    void Initialize();
    virtual void RegisterExtensions() {}
    virtual void RegisterSessionFileSettings() {}
    virtual void RegisterForms() {}
    virtual void RegisterClasses() {}

    void RegisterExtension(const QString &extension, const QString &convertType);
    void RegisterSessionFileSetting(const QString &convertType, TSessionFileSetting setting);

    // The error of an operation that depends on the class of a convert type.
    [[noreturn]] static void ThrowConvertTypeError(const QString &operation,
                                                   const TConvertTypeOptions &options);
    // Creates by qualified name; the object must derive from T ("Cast Error" otherwise).
    template <class T>
    static std::unique_ptr<T> CreateByName(const QString &className, const QString &expected) {
        return TRttiUtil::CreateObjectAs<T>(UnitClassName(className), expected);
    }

private:
    TNameValueList m_extensions;
    QHash<QString, TSessionFileSetting> m_sessionFileSettings;
    QHash<QString, QString> m_formClasses;
    QHash<QString, TNameValueList> m_sourceClasses;
    QHash<QString, TNameValueList> m_destClasses;
};

// The product's factory.
class TTessaroSessionObjectFactory : public TConvertSessionObjectFactory {
public:
    TTessaroSessionObjectFactory();

    std::unique_ptr<TItemMapSourceColumnOptions>
    NewItemMapSourceColumnOptions(const QString &sourceType) override;
    std::unique_ptr<TItemMapDestColumnOptions>
    NewItemMapDestColumnOptions(const QString &destType) override;
    std::unique_ptr<TObject> NewItemMapSourceColumnController(const QString &sourceType) override;
    std::unique_ptr<TObject> NewItemMapDestColumnController(const QString &destType) override;
    std::unique_ptr<TObject>
    NewItemMapFiledsConfigColumnController(const QString &destType) override;
    std::unique_ptr<TObject> NewFieldMapController(const TConvertTypeOptions &options) override;
    QString DialogClass(const QString &itemType, const QString &dialogKind) const override;
    bool FieldMapExtraColumn() const override { return false; }

protected:
    void RegisterExtensions() override;
    void RegisterSessionFileSettings() override;
    void RegisterClasses() override;
};

} // namespace velmora
