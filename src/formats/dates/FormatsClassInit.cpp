/*
 * Registers the MySQL and SQL Server date-format parser classes with TRttiUtil under their
 * qualified names, so either can later be created from its name.
 */
#include "FormatsClassInit.h"

#include "base/RttiUtil.h"
#include "formats/dates/MsSqlDateFormatParser.h"
#include "formats/dates/MysqlDateFormatParser.h"

namespace velmora {

void RegisterFormatsClasses() {
    TRttiUtil::RegisterClass<TMysqlDateFormatParser>(
        QStringLiteral("UMysqlDateFormatParser.TMysqlDateFormatParser"));
    TRttiUtil::RegisterClass<TMsSqlDateFormatParser>(
        QStringLiteral("UMsSqlDateFormatParser.TMsSqlDateFormatParser"));
}

} // namespace velmora
