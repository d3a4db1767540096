/*
 * Turns a convert type such as "TableToTable" into what a session needs: its session file setting
 * and extension, its options objects and the class names of its wizard parts. Two registries map a
 * part name and a source or destination type to a class name. Virtual Register hooks fill them
 * after Initialize has cleared them, and each New... call looks a name up and builds the object
 * through TRttiUtil. Creators that depend on item counts switch on Classify and throw for None.
 * TTessaroSessionObjectFactory supplies the product's registrations and overrides.
 */
#include "SessionObjectFactory.h"

#include "ConvertSession.h"
#include "SessionClassInit.h"
#include "dest/DestSetOptions.h"
#include "dest/SchemaContainOptions.h"
#include "dest/TableDestOptions.h"
#include "map/ItemMapColumnOptions.h"
#include "map/NToNItemMapOptions.h"
#include "source/QuerySourceOptions.h"
#include "source/SchemaChoiceOptions.h"
#include "source/SourceSetOptions.h"
#include "source/TableSourceOptions.h"

#include <QFileInfo>
#include <QObject>

namespace velmora {

namespace {

const QString kSourceClassErr = QStringLiteral("TConvertSessionObjectFactory.GetSourceTypeClass");
const QString kDestClassErr = QStringLiteral("TConvertSessionObjectFactory.GetDestTypeClass");

QString lookupType(const QString &type) {
    // Csv and Tsv use the classes registered under "Txt"; any other type is looked up as it
    // stands.
    if (type == QLatin1String("Csv") || type == QLatin1String("Tsv"))
        return QStringLiteral("Txt");
    return type;
}

QString valueOf(const TConvertSessionObjectFactory::TNameValueList &list, const QString &name) {
    // Returns the first match, ignoring case. An absent name and a registered empty value both
    // give an empty string.
    for (const auto &entry : list)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    return QString();
}

void setValue(TConvertSessionObjectFactory::TNameValueList &list, const QString &name,
              const QString &value) {
    // A name already present in any case keeps its first spelling and takes the new value, so
    // registering ".ULD" after ".uld" overwrites the same entry.
    for (auto &entry : list)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    list.append({name, value});
}

TConvertSessionObjectFactory::TOutputerCreator &outputerCreator() {
    // Shared by every factory instance, so SetOutputerCreator called on one factory changes
    // NewOutputer on all of them.
    static TConvertSessionObjectFactory::TOutputerCreator creator;
    return creator;
}

std::unique_ptr<TObject> createPart(const QString &className) {
    return TRttiUtil::CreateObject(QualifiedClassName(className));
}

} // namespace

TConvertSessionObjectFactory::TConvertSessionObjectFactory() = default;
TConvertSessionObjectFactory::~TConvertSessionObjectFactory() = default;

void TConvertSessionObjectFactory::Initialize() {
    // Each registry is cleared just before its hook refills it, so calling Initialize again
    // rebuilds the registries instead of doubling entries. The hooks are virtual, so a subclass's
    // overrides run only when Initialize is called from that subclass's constructor or later.
    m_extensions.clear();
    RegisterExtensions();
    m_sessionFileSettings.clear();
    RegisterSessionFileSettings();
    m_formClasses.clear();
    RegisterForms();
    m_sourceClasses.clear();
    m_destClasses.clear();
    RegisterClasses();
}

void TConvertSessionObjectFactory::RegisterExtension(const QString &extension,
                                                     const QString &convertType) {
    setValue(m_extensions, extension, convertType);
}

void TConvertSessionObjectFactory::RegisterSessionFileSetting(const QString &convertType,
                                                              TSessionFileSetting setting) {
    m_sessionFileSettings.insert(convertType, std::move(setting));
}

void TConvertSessionObjectFactory::RegisterSourceClass(const QString &type, const QString &partName,
                                                       const QString &className) {
    // operator[] creates the part's list on first use.
    setValue(m_sourceClasses[partName], type, className);
}

void TConvertSessionObjectFactory::RegisterDestClass(const QString &type, const QString &partName,
                                                     const QString &className) {
    setValue(m_destClasses[partName], type, className);
}

QString TConvertSessionObjectFactory::GetSourceTypeClass(const QString &type,
                                                         const QString &partName) const {
    // Fails in two ways, with different messages: the part was never registered, or the type
    // (after lookupType) has no class for that part. Example: type "Csv" with "SourceOptions"
    // looks up "Txt"; when there is no "Txt" row it throws the "Result Empty" error, which names
    // "Csv".
    auto it = m_sourceClasses.constFind(partName);
    if (it == m_sourceClasses.constEnd())
        throw EVelmora(kSourceClassErr +
                       QStringLiteral(" TryGetValue False Error SourceType/ClassType: ") + type +
                       QLatin1Char('/') + partName);
    const QString className = valueOf(*it, lookupType(type));
    if (className.isEmpty())
        throw EVelmora(kSourceClassErr +
                       QStringLiteral(" Result Empty Error SourceType/ClassType: ") + type +
                       QLatin1Char('/') + partName);
    return className;
}

QString TConvertSessionObjectFactory::GetDestTypeClass(const QString &type,
                                                       const QString &partName) const {
    auto it = m_destClasses.constFind(partName);
    if (it == m_destClasses.constEnd())
        throw EVelmora(kDestClassErr +
                       QStringLiteral(" TryGetValue False Error DestType/ClassType: ") + type +
                       QLatin1Char('/') + partName);
    // Uses the same two-step lookup and the same two errors as GetSourceTypeClass, on the
    // destination registry.
    const QString className = valueOf(*it, lookupType(type));
    if (className.isEmpty())
        throw EVelmora(kDestClassErr + QStringLiteral(" Result Empty Error DestType/ClassType: ") +
                       type + QLatin1Char('/') + partName);
    return className;
}

TSessionFileSetting
TConvertSessionObjectFactory::GetSessionFileSetting(const QString &convertType) const {
    // An unknown convert type gives a setting with empty fields; LoadSession takes an empty
    // Section to mean an unknown type.
    return m_sessionFileSettings.value(convertType);
}

QString TConvertSessionObjectFactory::ConvertTypeOfExtension(const QString &extension) const {
    // Ignores case and expects the dot: ".ULQ" finds "QueryToTable", and an unregistered extension
    // gives an empty string.
    return valueOf(m_extensions, extension);
}

bool TConvertSessionObjectFactory::IsFileType(const QString &type) {
    // Exact, case-sensitive names: "csv" is not a file type.
    static const QStringList types{"Txt", "Csv", "Tsv", "Ini", "Excel", "Xml", "Json", "Rdf"};
    return types.contains(type);
}

bool TConvertSessionObjectFactory::IsSessionFile(const QString &fileName) const {
    // QFileInfo takes the text after the last dot, so "a.b.uld" gives "uld", and a name without a
    // dot is never a session file.
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.isEmpty())
        return false;
    const QString extension = QLatin1Char('.') + suffix;
    // Unlike ConvertTypeOfExtension, this comparison is case-sensitive: "a.ULD" gives false when
    // only ".uld" is registered.
    for (const auto &entry : m_extensions)
        if (entry.first == extension)
            return true;
    return false;
}

std::unique_ptr<TConvertSession>
TConvertSessionObjectFactory::NewSession(std::unique_ptr<TConvertTypeOptions> options) {
    // The setting is read before options moves into the session, because options is null after the
    // move.
    const TSessionFileSetting setting = GetSessionFileSetting(options->ConvertType);
    auto session = std::make_unique<TConvertSession>(*this, std::move(options));
    // Setup runs with the convert type's setting before any Load.
    session->Setup(setting);
    return session;
}

std::unique_ptr<TConvertSession>
TConvertSessionObjectFactory::LoadSession(const QString &fileName) {
    // A missing path or a directory fails before any parsing.
    if (!QFileInfo(fileName).isFile())
        throw EInOutError(QStringLiteral("Session file \"%1\" does not exist.").arg(fileName));
    std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::FromSessionFile(fileName);
    // A file with no known section, or missing either type, falls back to the convert type
    // registered for its extension: "x.ulq" becomes "QueryToTable" through FromCode.
    if (!options) {
        const QString convertType =
            ConvertTypeOfExtension(QLatin1Char('.') + QFileInfo(fileName).suffix());
        if (convertType.isEmpty())
            throw EVelmora(QStringLiteral("\"%1\" is not a session file: its convert type can "
                                          "not be determined.")
                               .arg(fileName));
        options = TConvertTypeOptions::FromCode(convertType);
    }
    // A code without a session file setting would be read from the wrong section.
    if (GetSessionFileSetting(options->ConvertType).Section.isEmpty())
        throw EVelmora(QStringLiteral("\"%1\" is not a session file: unknown convert type \"%2\".")
                           .arg(fileName, options->ConvertType));
    // File-export destinations ("SelectFile") take the file type stored in "Unload".
    const bool selectFile = options->DestType == QLatin1String("SelectFile");
    // The file type comes from Unload/DestType, or from Unload/FileType when DestType is empty or
    // is itself "SelectFile". "CSV" in any case becomes "Txt"; other values are kept as written.
    // Example: "SelectFileSet" with FileType "Csv" gives "TxtSet"; with neither key set, DestType
    // ends as "" or "Set".
    if (selectFile || options->DestType == QLatin1String("SelectFileSet")) {
        TMyIniFile ini(fileName);
        QString fileType =
            ini.ReadString(QStringLiteral("Unload"), QStringLiteral("DestType"), QString());
        if (fileType.isEmpty() || fileType == QLatin1String("SelectFile"))
            fileType =
                ini.ReadString(QStringLiteral("Unload"), QStringLiteral("FileType"), QString());
        if (fileType.toUpper() == QLatin1String("CSV"))
            fileType = QStringLiteral("Txt");
        options->DestType = selectFile ? fileType : fileType + QStringLiteral("Set");
    }
    // The session is created only now, with the final DestType, so its parts match the file type.
    try {
        auto session = NewSession(std::move(options));
        session->Load(fileName);
        return session;
    } catch (const EVelmora &e) {
        // A message that already names the file passes through unchanged; any other EVelmora gets
        // the file name added once. Exceptions of other classes are not caught here.
        if (e.message().contains(fileName))
            throw;
        throw EVelmora(
            QStringLiteral("Can not load session file \"%1\": %2").arg(fileName, e.message()));
    }
}

void TConvertSessionObjectFactory::SetOutputerCreator(TOutputerCreator creator) {
    outputerCreator() = std::move(creator);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewExecutor() {
    return createPart(QStringLiteral("ConvertSessionExecutor"));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewOutputer(const QString &sessionFileName,
                                                                   const QString &logFileName) {
    // A registered creator receives both file names; the default outputer is created by name
    // without them.
    if (outputerCreator())
        return outputerCreator()(sessionFileName, logFileName);
    return createPart(QStringLiteral("LogConvertOutputer"));
}

void TConvertSessionObjectFactory::ThrowConvertTypeError(const QString &operation,
                                                         const TConvertTypeOptions &options) {
    // Always throws, naming the operation and the options' description; the switch-based creators
    // end in this call for None.
    throw EVelmora(QStringLiteral("TConvertSessionObjectFactory.") + operation +
                   QStringLiteral(" Error ConvertTypeOptions: ") + options.GetDescription());
}

std::unique_ptr<TSourceOptions>
TConvertSessionObjectFactory::NewSourceOptions(const QString &type) {
    return CreateByName<TSourceOptions>(GetSourceTypeClass(type, QStringLiteral("SourceOptions")),
                                        QStringLiteral("TSourceOptions"));
}

std::unique_ptr<TSourceSetChoiceOptions>
TConvertSessionObjectFactory::NewSourceSetChoiceOptions(const QString &type) {
    return CreateByName<TSourceSetChoiceOptions>(
        GetSourceTypeClass(type, QStringLiteral("SourceSetChoiceOptions")),
        QStringLiteral("TSourceSetChoiceOptions"));
}

std::unique_ptr<TDestOptions> TConvertSessionObjectFactory::NewDestOptions(const QString &type) {
    // "FileDestOptions" names the generic file destination; it is made by name like the rest.
    return CreateByName<TDestOptions>(GetDestTypeClass(type, QStringLiteral("DestOptions")),
                                      QStringLiteral("TDestOptions"));
}

std::unique_ptr<TDestSetContainOptions>
TConvertSessionObjectFactory::NewDestSetContainOptions(const QString &type) {
    return CreateByName<TDestSetContainOptions>(
        GetDestTypeClass(type, QStringLiteral("DestSetContainOptions")),
        QStringLiteral("TDestSetContainOptions"));
}

std::unique_ptr<TSourceSetOptions>
TConvertSessionObjectFactory::NewSourceSetOptions(const TConvertTypeOptions &options) {
    // OneToOne keeps the full source type. The N cases pass the item type ("TableSet" gives
    // "Table") together with a tag for N to 1 or N to N.
    switch (options.Classify()) {
    case TConvertClass::OneToOne:
        return std::make_unique<T1ItemSourceSetOptions>(*this, options.SourceType);
    case TConvertClass::NToOne:
        return std::make_unique<TNItemSourceSetOptions>(*this, ItemType(options.SourceType),
                                                        QStringLiteral("SetTypeNTo1"));
    case TConvertClass::NToN:
        return std::make_unique<TNItemSourceSetOptions>(*this, ItemType(options.SourceType),
                                                        QStringLiteral("SetTypeNToN"));
    case TConvertClass::None:
        break;
    }
    ThrowConvertTypeError(QStringLiteral("NewSourceSetOptions"), options);
}

std::unique_ptr<TDestSetOptions>
TConvertSessionObjectFactory::NewDestSetOptions(const TConvertTypeOptions &options) {
    // N to 1 has a single destination, so it shares the one-item destination options with 1 to 1.
    switch (options.Classify()) {
    case TConvertClass::OneToOne:
    case TConvertClass::NToOne:
        return std::make_unique<T1ItemDestSetOptions>(*this, options.DestType);
    case TConvertClass::NToN:
        return std::make_unique<TNItemDestSetOptions>(*this, ItemType(options.DestType));
    case TConvertClass::None:
        break;
    }
    ThrowConvertTypeError(QStringLiteral("NewDestSetOptions"), options);
}

std::unique_ptr<TItemMapOptions>
TConvertSessionObjectFactory::NewItemMapOptions(const TConvertTypeOptions &options) {
    switch (options.Classify()) {
    case TConvertClass::OneToOne:
        return std::make_unique<T1To1ItemMapOptions>();
    case TConvertClass::NToOne:
        return std::make_unique<TNTo1ItemMapOptions>();
    case TConvertClass::NToN:
        // Only the N-to-N map is given the factory and the convert type options.
        return std::make_unique<TNToNItemMapOptions>(*this, options);
    case TConvertClass::None:
        break;
    }
    ThrowConvertTypeError(QStringLiteral("NewItemMapOptions"), options);
}

// Wizard parts. The special class names stand for generic wrappers that the wizard registers
// under their own names.
std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceUIPackage(const QString &type) {
    return createPart(GetSourceTypeClass(type, QStringLiteral("SourceUIPackage")));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewSourceController(const QString &type) {
    return createPart(GetSourceTypeClass(type, QStringLiteral("SourceController")));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewSourceSetChoiceUIPackage(const QString &type) {
    return createPart(GetSourceTypeClass(type, QStringLiteral("SourceSetChoiceUIPackage")));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewSourceSetChoiceController(const QString &type) {
    return createPart(GetSourceTypeClass(type, QStringLiteral("SourceSetChoiceController")));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestUIPackage(const QString &type) {
    return createPart(GetDestTypeClass(type, QStringLiteral("DestUIPackage")));
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewDestController(const QString &type) {
    return createPart(GetDestTypeClass(type, QStringLiteral("DestController")));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewDestSetContainUIPackage(const QString &type) {
    return createPart(GetDestTypeClass(type, QStringLiteral("DestSetContainUIPackage")));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewDestSetContainController(const QString &type) {
    return createPart(GetDestTypeClass(type, QStringLiteral("DestSetContainController")));
}

namespace {
// The class name for each convert class (1To1, NTo1, NToN); empty entries are errors.
struct ClassRow {
    const char *oneToOne;
    const char *nToOne;
    const char *nToN;
};

// Returns null only for None; every row in this file fills all three entries.
const char *pick(const ClassRow &row, TConvertClass cls) {
    switch (cls) {
    case TConvertClass::OneToOne:
        return row.oneToOne;
    case TConvertClass::NToOne:
        return row.nToOne;
    case TConvertClass::NToN:
        return row.nToN;
    case TConvertClass::None:
        break;
    }
    return nullptr;
}
} // namespace

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewSourceAreaUIPackage(const TConvertTypeOptions &options) {
    const TConvertClass cls = options.Classify();
    // Only the one-to-one source area depends on the type; both N classes share one set package,
    // and None throws before that.
    if (cls == TConvertClass::OneToOne)
        return NewSourceUIPackage(options.SourceType);
    if (cls == TConvertClass::None)
        ThrowConvertTypeError(QStringLiteral("NewSourceAreaUIPackage"), options);
    return createPart(QStringLiteral("NItemSourceSetUIPackage"));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewDestAreaUIPackage(const TConvertTypeOptions &options) {
    const TConvertClass cls = options.Classify();
    // Both classes with a single destination use the destination type's own package.
    if (cls == TConvertClass::OneToOne || cls == TConvertClass::NToOne)
        return NewDestUIPackage(options.DestType);
    if (cls == TConvertClass::None)
        ThrowConvertTypeError(QStringLiteral("NewDestAreaUIPackage"), options);
    return createPart(QStringLiteral("NItemDestSetUIPackage"));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewSourceSetController(const TConvertTypeOptions &options) {
    static const ClassRow row{"1ItemSourceSetController", "NItemSourceSetController",
                              "NItemSourceSetController"};
    // N to 1 and N to N share the N-item source controller.
    const char *name = pick(row, options.Classify());
    if (!name)
        ThrowConvertTypeError(QStringLiteral("NewSourceSetController"), options);
    return createPart(QString::fromLatin1(name));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewDestSetController(const TConvertTypeOptions &options) {
    static const ClassRow row{"1ItemDestSetController", "1ItemDestSetController",
                              "NItemDestSetController"};
    // N to 1 uses the one-item destination controller, as NewDestSetOptions does.
    const char *name = pick(row, options.Classify());
    if (!name)
        ThrowConvertTypeError(QStringLiteral("NewDestSetController"), options);
    return createPart(QString::fromLatin1(name));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewExecuteUIPackage(const TConvertTypeOptions &options) {
    static const ClassRow row{"ConvertExecuteUIPackage", "NItemConvertExecuteUIPackage",
                              "NItemConvertExecuteUIPackage"};
    // One to one gets the single-item execute package; both N classes get the N-item one.
    const char *name = pick(row, options.Classify());
    if (!name)
        ThrowConvertTypeError(QStringLiteral("NewExecuteUIPackage"), options);
    return createPart(QString::fromLatin1(name));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewExcuteController(const TConvertTypeOptions &options) {
    static const ClassRow row{"ConvertSessionExecuteController",
                              "NItemConvertSessionExecuteController",
                              "NItemConvertSessionExecuteController"};
    const char *name = pick(row, options.Classify());
    if (!name)
        ThrowConvertTypeError(QStringLiteral("NewExcuteController"), options);
    return createPart(QString::fromLatin1(name));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewItemMapUIPackage(const TConvertTypeOptions &options) {
    static const ClassRow row{"NullItemMapUIPackage", "NullItemMapUIPackage", "ItemMapUIPackage"};
    // Only N to N gets ItemMapUIPackage; the other two classes get NullItemMapUIPackage.
    const char *name = pick(row, options.Classify());
    if (!name)
        ThrowConvertTypeError(QStringLiteral("NewItemMapUIPackage"), options);
    return createPart(QString::fromLatin1(name));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewItemMapController(const TConvertTypeOptions &options) {
    static const ClassRow row{"NullItemMapController", "NullItemMapController",
                              "NToNItemMapController"};
    const char *name = pick(row, options.Classify());
    // Unlike the creators around it, None gives null here instead of an error, so callers must
    // accept a missing controller.
    if (!name)
        return nullptr;
    return createPart(QString::fromLatin1(name));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewConvertUIPackage(const TConvertTypeOptions &options) {
    static const ClassRow row{"ConvertUIPackage", "ConvertUIPackage", "BatchConvertUIPackage"};
    // N to N gets BatchConvertUIPackage; the other two classes share ConvertUIPackage.
    const char *name = pick(row, options.Classify());
    if (!name)
        ThrowConvertTypeError(QStringLiteral("NewConvertUIPackage"), options);
    return createPart(QString::fromLatin1(name));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewPreviewUIPackage(const TConvertTypeOptions &options) {
    // Compared exactly: only "Table" gets the grid preview, while "TableSet" and file types get
    // PartUIPackage.
    return createPart(options.DestType == QLatin1String("Table")
                          ? QStringLiteral("GridPreviewUIPackage")
                          : QStringLiteral("PartUIPackage"));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewPreviewController(const TConvertTypeOptions &options) {
    return createPart(options.DestType == QLatin1String("Table")
                          ? QStringLiteral("GridPreviewController")
                          : QStringLiteral("NullPreviewController"));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewFieldMapUIPackage(const TConvertTypeOptions &options) {
    // Only these two set destinations get PartUIPackage; every other destination gets
    // FieldMapUIPackage.
    const bool set = options.DestType == QLatin1String("TableSet") ||
                     options.DestType == QLatin1String("MongoCollectionSet");
    return createPart(set ? QStringLiteral("PartUIPackage") : QStringLiteral("FieldMapUIPackage"));
}

std::unique_ptr<TObject>
TConvertSessionObjectFactory::NewFieldMapController(const TConvertTypeOptions &options) {
    // The base accepts only set destinations; TTessaroSessionObjectFactory adds "Table", and any
    // other destination throws.
    if (options.DestType == QLatin1String("TableSet") ||
        options.DestType == QLatin1String("MongoCollectionSet"))
        return createPart(QStringLiteral("NullFieldMapController"));
    ThrowConvertTypeError(QStringLiteral("NewFieldMapController"), options);
}

std::unique_ptr<TObject> TConvertSessionObjectFactory::NewViewConfiguration() {
    return createPart(QStringLiteral("ConvertSessionViewConfiguration"));
}

QString TConvertSessionObjectFactory::DialogClass(const QString &itemType,
                                                  const QString &dialogKind) const {
    // "Convert" depends on whether the item type contains "Set", "Summary" always gives
    // SimpleSummaryDlg, and any other kind throws.
    if (dialogKind == QLatin1String("Convert"))
        return IsSetType(itemType) ? QStringLiteral("OutputAllDlg") : QStringLiteral("OutputDlg");
    if (dialogKind == QLatin1String("Summary"))
        return QStringLiteral("SimpleSummaryDlg");
    throw EVelmora(QStringLiteral("Error ItemType/DlgType: ") + itemType + QLatin1Char('/') +
                   dialogKind);
}

QObject *TConvertSessionObjectFactory::NewDialog(const QString &itemType, const QString &dialogKind,
                                                 QObject *owner) {
    // DialogClass is virtual, so a subclass's table is consulted first; owner is passed to
    // TRttiUtil::CreateComponent.
    return TRttiUtil::CreateComponent(QualifiedClassName(DialogClass(itemType, dialogKind)), owner);
}

// The product's factory.

TTessaroSessionObjectFactory::TTessaroSessionObjectFactory() {
    // Called here rather than in the base constructor, so the hooks Initialize runs are the
    // overrides below.
    Initialize();
}

void TTessaroSessionObjectFactory::RegisterExtensions() {
    // Extensions are written with their dot, which is how ConvertTypeOfExtension and IsSessionFile
    // compare them.
    RegisterExtension(QStringLiteral(".uld"), QStringLiteral("TableToTable"));
    RegisterExtension(QStringLiteral(".ulq"), QStringLiteral("QueryToTable"));
    RegisterExtension(QStringLiteral(".uls"), QStringLiteral("TableSetToTable"));
    RegisterExtension(QStringLiteral(".ula"), QStringLiteral("TableSetToTableSet"));
}

void TTessaroSessionObjectFactory::RegisterSessionFileSettings() {
    // All four convert types use the main section "Load". Each setting gives the recent-list key,
    // the filter, the extension without its dot and the section, in that order.
    const QString load = QStringLiteral("Load");
    RegisterSessionFileSetting(QStringLiteral("TableToTable"),
                               {QStringLiteral("TableSessions"),
                                QStringLiteral("Import From Table Session(*.uld)|*.uld"),
                                QStringLiteral("uld"), load});
    RegisterSessionFileSetting(QStringLiteral("QueryToTable"),
                               {QStringLiteral("QuerySessions"),
                                QStringLiteral("Import From Query Session(*.ulq)|*.ulq"),
                                QStringLiteral("ulq"), load});
    RegisterSessionFileSetting(QStringLiteral("TableSetToTableSet"),
                               {QStringLiteral("AllSessions"),
                                QStringLiteral("Batch Table Import Session(*.ula)|*.ula"),
                                QStringLiteral("ula"), load});
    RegisterSessionFileSetting(
        QStringLiteral("TableSetToTable"),
        {QStringLiteral("SimilarTablesSessions"),
         QStringLiteral("Similar Tables To 1 Table Import Session(*.uls)|*.uls"),
         QStringLiteral("uls"), load});
}

void TTessaroSessionObjectFactory::RegisterClasses() {
    // The options classes of the table below become reachable by name with them.
    RegisterSessionOptionClasses();
    struct Row {
        bool source;
        const char *type;
        const char *part;
        const char *cls;
    };
    // Each row registers one class name under a side, a type and a part. The "_Origin" types have
    // their own UI packages and controllers but the same options classes as "Table" and "Query".
    // Set choice and set contain parts exist only for "Table", so asking for them with "Query"
    // throws.
    static const Row rows[] = {
        {true, "Table_Origin", "SourceUIPackage", "TableSourceUIPackage"},
        {true, "Table_Origin", "SourceOptions", "TableSourceOptions"},
        {true, "Table_Origin", "SourceController", "TableSourceController"},
        {true, "Query_Origin", "SourceUIPackage", "QuerySourceUIPackage"},
        {true, "Query_Origin", "SourceOptions", "QuerySourceOptions"},
        {true, "Query_Origin", "SourceController", "QuerySourceController"},
        {true, "Table", "SourceUIPackage", "ShowDataSourceUIPackage"},
        {true, "Table", "SourceOptions", "TableSourceOptions"},
        {true, "Table", "SourceController", "ShowDataSourceController"},
        {true, "Query", "SourceUIPackage", "ShowDataSourceUIPackage"},
        {true, "Query", "SourceOptions", "QuerySourceOptions"},
        {true, "Query", "SourceController", "ShowDataSourceController"},
        {true, "Table", "SourceSetChoiceUIPackage", "SchemaChoiceUIPackage"},
        {true, "Table", "SourceSetChoiceOptions", "SchemaChoiceOptions"},
        {true, "Table", "SourceSetChoiceController", "SchemaChoiceController"},
        {false, "Table", "DestUIPackage", "TableDestUIPackage"},
        {false, "Table", "DestOptions", "TableDestOptions"},
        {false, "Table", "DestController", "TableDestController"},
        {false, "Table", "DestSetContainUIPackage", "SchemaContainUIPackage"},
        {false, "Table", "DestSetContainOptions", "SchemaContainOptions"},
        {false, "Table", "DestSetContainController", "SchemaContainController"},
    };
    for (const Row &row : rows) {
        const QString type = QString::fromLatin1(row.type);
        const QString part = QString::fromLatin1(row.part);
        const QString cls = QString::fromLatin1(row.cls);
        // The flag picks the source or the destination registry. Type and part spellings must
        // match what the New... methods ask for.
        if (row.source)
            RegisterSourceClass(type, part, cls);
        else
            RegisterDestClass(type, part, cls);
    }
}

namespace {
// Never returns, so each check below ends its method when the type is wrong.
[[noreturn]] void tessaroError(const QString &operation, const QString &side, const QString &type) {
    throw EVelmora(QStringLiteral("TTessaroSessionObjectFactory.") + operation +
                   QStringLiteral(" Error ") + side + QStringLiteral(": ") + type);
}
const QString kTableSet = QStringLiteral("TableSet");
} // namespace

std::unique_ptr<TItemMapSourceColumnOptions>
TTessaroSessionObjectFactory::NewItemMapSourceColumnOptions(const QString &sourceType) {
    // Only the exact type "TableSet" has column options; "tableset" or "TableSetX" throw.
    if (sourceType != kTableSet)
        tessaroError(QStringLiteral("NewItemMapSourceColumnOptions"), QStringLiteral("SourceType"),
                     sourceType);
    return std::make_unique<TTableItemMapSourceColumnOptions>();
}

std::unique_ptr<TItemMapDestColumnOptions>
TTessaroSessionObjectFactory::NewItemMapDestColumnOptions(const QString &destType) {
    if (destType != kTableSet)
        tessaroError(QStringLiteral("NewItemMapDestColumnOptions"), QStringLiteral("DestType"),
                     destType);
    return std::make_unique<TTableItemMapDestColumnOptions>();
}

std::unique_ptr<TObject>
TTessaroSessionObjectFactory::NewItemMapSourceColumnController(const QString &sourceType) {
    // The same exact "TableSet" check as the options methods, applied here to the column
    // controllers.
    if (sourceType != kTableSet)
        tessaroError(QStringLiteral("NewItemMapSourceColumnController"),
                     QStringLiteral("SourceType"), sourceType);
    return createPart(QStringLiteral("TableItemMapSourceColumnController"));
}

std::unique_ptr<TObject>
TTessaroSessionObjectFactory::NewItemMapDestColumnController(const QString &destType) {
    if (destType != kTableSet)
        tessaroError(QStringLiteral("NewItemMapDestColumnController"), QStringLiteral("DestType"),
                     destType);
    return createPart(QStringLiteral("TableItemMapDestColumnController"));
}

std::unique_ptr<TObject>
TTessaroSessionObjectFactory::NewItemMapFiledsConfigColumnController(const QString &destType) {
    if (destType != kTableSet)
        tessaroError(QStringLiteral("NewItemMapFiledsConfigColumnController"),
                     QStringLiteral("DestType"), destType);
    return createPart(QStringLiteral("TableItemMapFiledsConfigColumnController"));
}

std::unique_ptr<TObject>
TTessaroSessionObjectFactory::NewFieldMapController(const TConvertTypeOptions &options) {
    // "Table" destinations get their field map controller here; anything else goes to the base,
    // which accepts only set destinations.
    if (options.DestType == QLatin1String("Table"))
        return createPart(QStringLiteral("TableFieldMapController"));
    return TConvertSessionObjectFactory::NewFieldMapController(options);
}

QString TTessaroSessionObjectFactory::DialogClass(const QString &itemType,
                                                  const QString &dialogKind) const {
    // Rows are matched on dialog kind and item type, both exactly, and the first matching row
    // wins. Example: ("Table", "Summary") gives PreviewSummaryDlg, while ("TableSet", "Convert")
    // matches no row and the base gives OutputAllDlg.
    static const char *const rows[][3] = {{"Source", "Table", "OpenTableDlg"},
                                          {"Source", "Query", "OpenQueryDlg"},
                                          {"SourceSet", "TableSet", "SelectSourceDBSchemaDlg"},
                                          {"DestSet", "TableSet", "SelectDestDBSchemaDlg"},
                                          {"Dest", "Table", "SetTableDlg"},
                                          {"Summary", "Table", "PreviewSummaryDlg"}};
    for (const auto &row : rows)
        if (dialogKind == QLatin1String(row[0]) && itemType == QLatin1String(row[1]))
            return QString::fromLatin1(row[2]);
    return TConvertSessionObjectFactory::DialogClass(itemType, dialogKind);
}

} // namespace velmora
