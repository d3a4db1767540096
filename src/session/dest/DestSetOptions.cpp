/*
 * Models the destination side of a session. The one-item form wraps a single destination options
 * object and hands the ini work to it. The many-item form saves only its container (schema and
 * import type). Its per-item destination is pointed at a new table by SelectDestItem for each
 * source item.
 */
#include "DestSetOptions.h"

#include "TableDestOptions.h"
#include "session/SessionObjectFactory.h"

namespace velmora {

// m_itemType is declared before m_dest, so it is set first and can be passed to the factory.
TDestSetOptions::TDestSetOptions(TConvertSessionObjectFactory &factory, QString itemType)
    : m_itemType(std::move(itemType)), m_dest(factory.NewDestOptions(m_itemType)) {}

void T1ItemDestSetOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    m_dest->SaveToIni(ini, section);
}

void T1ItemDestSetOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    m_dest->LoadFromIni(ini, section);
}

bool T1ItemDestSetOptions::Equals(const TDataConvertModel &other) const {
    return m_dest->Equals(SameClass<T1ItemDestSetOptions>(other).DestOptions());
}

TNItemDestSetOptions::TNItemDestSetOptions(TConvertSessionObjectFactory &factory,
                                           const QString &itemType)
    : TDestSetOptions(factory, itemType),
      m_contain(factory.NewDestSetContainOptions(QStringLiteral("Table"))) {}

void TNItemDestSetOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    m_contain->SaveToIni(ini, section);
}

void TNItemDestSetOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    m_contain->LoadFromIni(ini, section);
}

bool TNItemDestSetOptions::Equals(const TDataConvertModel &other) const {
    return m_contain->Equals(SameClass<TNItemDestSetOptions>(other).ContainOptions());
}

void TNItemDestSetOptions::SelectDestItem(const QString &destName) {
    // Only a table destination can be pointed at a container table; any other kind throws a cast
    // error.
    auto *table = dynamic_cast<TTableDestOptions *>(m_dest.get());
    if (!table)
        throw TRttiUtil::CastError(m_dest->ClassName(), QStringLiteral("TTableDestOptions"),
                                   m_dest->ClassName());
    // Schema, name and mode are set before ClearFields and AfterLoad, so AfterLoad reads the new
    // table's fields. Example: "sales/2020" targets "sales_2020" in the container's schema.
    // "Struct Only" is not one of WriteModes and is saved as "Replace".
    table->SetSchemaName(m_contain->ContainerName());
    table->TableOptions().TableName = TDestSetContainOptions::DestItemName(destName);
    table->TableOptions().WriteMode = m_contain->ImportType();
    table->ClearFields();
    table->AfterLoad();
}

} // namespace velmora
