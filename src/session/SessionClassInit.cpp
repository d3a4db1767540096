/*
 * Registers the five options classes that source and destination parts are created from by name.
 * RegisterSessionClasses also installs the database-backed session data access.
 */
#include "SessionClassInit.h"

#include "DBSessionDataAccess.h"
#include "base/RttiUtil.h"
#include "dest/SchemaContainOptions.h"
#include "dest/TableDestOptions.h"
#include "source/QuerySourceOptions.h"
#include "source/SchemaChoiceOptions.h"
#include "source/TableSourceOptions.h"

namespace velmora {

void RegisterSessionOptionClasses() {
    TRttiUtil::RegisterClass<TTableSourceOptions>(QualifiedClassName("TableSourceOptions"));
    TRttiUtil::RegisterClass<TQuerySourceOptions>(QualifiedClassName("QuerySourceOptions"));
    TRttiUtil::RegisterClass<TSchemaChoiceOptions>(QualifiedClassName("SchemaChoiceOptions"));
    TRttiUtil::RegisterClass<TTableDestOptions>(QualifiedClassName("TableDestOptions"));
    TRttiUtil::RegisterClass<TSchemaContainOptions>(QualifiedClassName("SchemaContainOptions"));
}

void RegisterSessionClasses() {
    // InstallDBSessionDataAccess fills ConvertGlobalStore::DataAccess only when it is empty, so an
    // access set earlier, such as a test's, stays in place.
    RegisterSessionOptionClasses();
    InstallDBSessionDataAccess();
}

} // namespace velmora
