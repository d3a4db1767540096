/*
 * Registers the reader, writer, session executor and log outputer classes under qualified names so
 * they can be created from those names. It also installs the outputer creator for unattended runs,
 * which builds a console outputer and gives it the log file name.
 */
#include "EngineClassInit.h"

#include "base/RttiUtil.h"
#include "engine/convert/SessionExecutor.h"
#include "engine/output/ConsoleConvertOutputer.h"
#include "engine/output/LogConvertOutputer.h"
#include "engine/read/UniDBReader.h"
#include "engine/write/MsSqlWriter.h"
#include "session/SessionObjectFactory.h"

namespace velmora {

void RegisterEngineClasses() {
    TRttiUtil::RegisterClass<TUniDBReader>(QualifiedClassName("UniDBReader"));
    TRttiUtil::RegisterClass<TMsSqlWriter>(QualifiedClassName("MsSqlWriter"));
    TRttiUtil::RegisterClass<TMysqlWriter>(QualifiedClassName("MysqlWriter"));
    TRttiUtil::RegisterClass<TConvertSessionExecutor>(
        QualifiedClassName("ConvertSessionExecutor"));
    TRttiUtil::RegisterClass<TLogConvertOutputer>(QualifiedClassName("LogConvertOutputer"));
    // The unattended run shows its progress on standard output and keeps its run log in the
    // command line's log file.
    TConvertSessionObjectFactory::SetOutputerCreator(
        [](const QString &, const QString &logFileName) -> std::unique_ptr<TObject> {
            // The creator ignores its first argument and uses only the log file name.
            auto outputer = std::make_unique<TConsoleConvertOutputer>();
            outputer->SetLogFile(logFileName);
            return outputer;
        });
}

} // namespace velmora
