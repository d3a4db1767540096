/*
 * Builds a conversion session's six options objects through the factory and keeps them in one
 * owning list. The list's order is the order in which they are saved, loaded and compared. Typed
 * raw pointers give direct access to each object. Load reads every object from the file, then
 * checks that the file's convert type matches the one the objects were built for. If it does not,
 * it restores the old type and throws. ConfigOne is called per item: it selects the item and
 * republishes pointers into these objects for the engine's convert item.
 */
#include "ConvertSession.h"

#include "ConvertTypeOptions.h"
#include "SessionObjectFactory.h"
#include "base/log/Log.h"
#include "dest/ConvertMiscOptions.h"
#include "dest/DestSetOptions.h"
#include "map/ItemMapOptions.h"
#include "source/ConvertRowsSelectOptions.h"
#include "source/SourceSetOptions.h"

#include <QFile>
#include <QFileInfo>

namespace velmora {

TConvertSession::TConvertSession(TConvertSessionObjectFactory &factory,
                                 std::unique_ptr<TConvertTypeOptions> options)
    : m_factory(factory) {
    auto sourceSet = factory.NewSourceSetOptions(*options);
    auto destSet = factory.NewDestSetOptions(*options);
    auto itemMap = factory.NewItemMapOptions(*options);
    auto rowsSelect = std::make_unique<TConvertRowsSelectOptions>();
    auto misc = std::make_unique<TConvertMiscOptions>();
    // The item map keeps plain pointers to the two sets. These stay valid after the moves below,
    // because moving a unique_ptr does not move the object it points to.
    itemMap->SetSourceSet(sourceSet.get());
    itemMap->SetDestSet(destSet.get());

    m_convertType = options.get();
    m_sourceSet = sourceSet.get();
    m_destSet = destSet.get();
    m_itemMap = itemMap.get();
    m_rowsSelect = rowsSelect.get();
    m_misc = misc.get();
    // This push order fixes the order of sections written by SaveToFile, of loads in Load and of
    // the index-by-index comparison in Equals.
    m_models.push_back(std::move(options));
    m_models.push_back(std::move(sourceSet));
    m_models.push_back(std::move(destSet));
    m_models.push_back(std::move(itemMap));
    m_models.push_back(std::move(rowsSelect));
    m_models.push_back(std::move(misc));
}

TConvertSession::~TConvertSession() = default;

void TConvertSession::SaveToFile(const QString &fileName) {
    if (SectionName.isEmpty())
        SectionName = QStringLiteral("Convert");
    // The ini file works on the absolute path, so a relative name is resolved against the current
    // directory here.
    TIniFile ini(QFileInfo(fileName).absoluteFilePath());
    for (const auto &model : m_models)
        model->SaveToIni(ini, SectionName);
    ini.UpdateFile();
}

void TConvertSession::Load(const QString &fileName) {
    const QString path = QFileInfo(fileName).absoluteFilePath();
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Can not open session file \"%1\": %2")
                                  .arg(fileName, file.errorString()));
    }
    // FileName and the recent list are set before parsing, so they keep the new name even when the
    // convert-type check below throws.
    FileName = fileName;
    AddToRecentList(fileName);
    if (SectionName.isEmpty())
        SectionName = QStringLiteral("Convert");

    // This is a value snapshot of the session's own convert type. It is the fallback for a file
    // that names none, and the state restored on a mismatch.
    const TConvertTypeOptions expected = *m_convertType;
    TMyIniFile ini(path);
    for (const auto &model : m_models) {
        model->LoadFromIni(ini, SectionName);
        model->AfterLoad();
    }
    // With no ConvertType key, the type is looked up from the extension with a leading dot;
    // "run.abc" asks the factory for ".abc".
    if (m_convertType->ConvertType.isEmpty())
        m_convertType->ConvertType =
            m_factory.ConvertTypeOfExtension(QLatin1Char('.') + QFileInfo(fileName).suffix());
    // A file that names no convert type at all is read as one of the session's type.
    if (m_convertType->ConvertType.isEmpty())
        *m_convertType = expected;
    // Fills SourceType and DestType from ConvertType where the file left them empty, so the
    // three-field comparison below sees complete values.
    m_convertType->CompleteTypes();
    // The options objects were made for the session's types: a file of another convert type
    // cannot be read into them.
    if (m_convertType->ConvertType != expected.ConvertType ||
        m_convertType->SourceType != expected.SourceType ||
        m_convertType->DestType != expected.DestType) {
        // The file's description is taken before the session's type is restored, so the message
        // can name both.
        const QString found = m_convertType->GetDescription();
        *m_convertType = expected;
        throw EVelmora(QStringLiteral("Session file \"%1\" holds another convert type (%2) than "
                                      "the session (%3).")
                           .arg(fileName, found, expected.GetDescription()));
    }
}

bool TConvertSession::Equals(const TTaskSession &other) const {
    // A session of another class, or one with a different number of options objects, is never
    // equal.
    const auto *o = dynamic_cast<const TConvertSession *>(&other);
    if (!o || o->m_models.size() != m_models.size())
        return false;
    for (size_t i = 0; i < m_models.size(); ++i) {
        // Dynamic types are compared first, so each object's Equals is handed an object of its own
        // class.
        if (typeid(*m_models[i]) != typeid(*o->m_models[i]))
            return false;
        if (!m_models[i]->Equals(*o->m_models[i]))
            return false;
    }
    return true;
}

bool TConvertSession::IsBlank() const {
    // Blank means not tied to a file and either no destination chosen or no items to convert.
    return FileName.isEmpty() && (m_destSet->GetSetDescription().isEmpty() || ItemCount() == 0);
}

std::unique_ptr<TTaskSession> TConvertSession::Clone() const {
    // Only a copy of the convert type reaches the factory, so the new session does not receive
    // this session's other settings.
    return m_factory.NewSession(m_convertType->Copy());
}

QString TConvertSession::GetDescription() const {
    return QStringLiteral("From : ") + m_sourceSet->GetSetDescription() + QStringLiteral("\r\n") +
           QStringLiteral("To : ") + m_destSet->GetSetDescription();
}

int TConvertSession::ItemCount() const {
    return m_itemMap->ItemCount();
}

void TConvertSession::ConfigOne(int index) {
    m_itemMap->SelectItem(index);
    for (const auto &model : m_models)
        TLog::GlobalLogger()->debug(model->GetDescription());
    // True for two or more items; a single item, or none, gives false.
    m_item.IsMultiItem = ItemCount() > 1;
    m_item.ConvertTypeOptions = m_convertType;
    // These pointers point into objects owned by this session and are valid only while it lives.
    m_item.SourceOptions = &m_sourceSet->SourceOptions();
    m_item.DestOptions = &m_destSet->DestOptions();
    m_item.RowsSelectOptions = m_rowsSelect;
    m_item.MiscOptions = m_misc;
    const QString dataFile = m_item.SourceOptions->DataFileName();
    // An empty data file name is skipped. Otherwise the names must match exactly as text to be
    // rejected.
    if (!dataFile.isEmpty() && dataFile == m_misc->LogFile)
        throw EVelmora(QStringLiteral("Log File can not set to Source Data File."));
}

void TConvertSession::AfterConvertOne(int index) {
    m_itemMap->AfterConvertOne(index);
}

QString TConvertSession::CurrentSourceName() const {
    return m_sourceSet->SourceOptions().GetItemName();
}

QString TConvertSession::CurrentDestName() const {
    return m_destSet->DestOptions().GetItemName();
}

bool TConvertSession::CanConvertData() const {
    return m_destSet->DestOptions().CanWriteData();
}

} // namespace velmora
