#include "SourceSetOptions.h"

#include "session/SessionObjectFactory.h"

#include <QFile>

namespace velmora {

TSourceSetOptions::TSourceSetOptions(TConvertSessionObjectFactory &factory, QString itemType)
    : m_itemType(std::move(itemType)), m_source(factory.NewSourceOptions(m_itemType)) {}

void T1ItemSourceSetOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    m_source->SaveToIni(ini, section);
}

void T1ItemSourceSetOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    m_source->LoadFromIni(ini, section);
}

bool T1ItemSourceSetOptions::Equals(const TDataConvertModel &other) const {
    return m_source->Equals(SameClass<T1ItemSourceSetOptions>(other).SourceOptions());
}

TNItemSourceSetOptions::TNItemSourceSetOptions(TConvertSessionObjectFactory &factory,
                                               const QString &itemType, QString setType)
    : TSourceSetOptions(factory, itemType), m_setType(std::move(setType)),
      m_choice(factory.NewSourceSetChoiceOptions(QStringLiteral("Table"))) {
    m_source->SetType = m_setType;
}

void TNItemSourceSetOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    m_choice->SaveToIni(ini, section);
    m_source->SaveToIni(ini, section);
    // The per-item source options write "SourceSchema" and "ShowViews" too; the chosen schema
    // must hold, not whatever schema the current item was last pointed at.
    m_choice->SaveToIni(ini, section);
}

void TNItemSourceSetOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    m_choice->LoadFromIni(ini, section);
    bool loadSource = !IsNToN();
    if (!loadSource) {
        // Older many-to-many files carry no column selection: keep the defaults then.
        QFile file(ini.FileName());
        loadSource = file.open(QIODevice::ReadOnly) &&
                     DecodeTextFile(file.readAll()).contains(QLatin1String("MapColumns="));
    }
    if (loadSource)
        m_source->LoadFromIni(ini, section);
    m_choice->ApplySchema(*m_source);
    const QStringList items = m_choice->ChosenItems();
    if (!items.isEmpty())
        m_choice->ApplyItem(*m_source, 0);
    // A chosen table dropped since the session was saved must not stop the session from
    // loading: the wizard names the missing tables and keeps the others.
    try {
        m_source->LoadColumns();
    } catch (const std::exception &) {
        m_source->AllColumnNames.clear();
        m_source->PreviewRows.clear();
    }
}

bool TNItemSourceSetOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TNItemSourceSetOptions>(other);
    return m_choice->Equals(*o.m_choice) && m_source->Equals(*o.m_source);
}

void TNItemSourceSetOptions::SelectItem(int index) {
    // A column selection belongs to the table it was made for: another table starts with all
    // of its own columns (its field map, when it has one, is applied by the item map).
    const QString before = m_source->GetItemName();
    m_choice->ApplyItem(*m_source, index);
    if (IsNToN() && (!m_source->MapColumns || m_source->GetItemName() != before))
        m_source->ClearColumns();
    m_source->LoadColumns();
}

bool TNItemSourceSetOptions::SelectItemByName(const QString &name) {
    const int index = int(m_choice->ChosenItems().indexOf(name));
    if (index < 0)
        return false;
    SelectItem(index);
    return true;
}

} // namespace velmora
