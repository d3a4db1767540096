// Registration of the date-format parsers that are created by qualified name.
#pragma once

namespace velmora {

// Registers UMysqlDateFormatParser.TMysqlDateFormatParser and
// UMsSqlDateFormatParser.TMsSqlDateFormatParser; called once at start-up.
void RegisterFormatsClasses();

} // namespace velmora
