/*
 * Texts printed by main for --help or -h and for --version when that is the only argument. The
 * help describes the behaviour of the command-line processors elsewhere in this program.
 */
#include "CmdLineHelp.h"

namespace velmora {

QString VersionText() {
    // Compile-time literal concatenation, so VELMORA_VERSION_TEXT must expand to a string literal.
    return QStringLiteral("Velmora " VELMORA_VERSION_TEXT);
}

// The help's rules match the processor code. Case-insensitive names and "the first of two equal
// names counts" come from FindParam. Any parameter name containing "server" or "database" switches
// both sides to parameter logon. The order workspace, then session, then source_sql, dest_sql and
// sql is the order Process tries them, and only the first one given runs. The exit codes 0, 1 and
// 2 are those set by Fail and by Process when nothing is named. The sql fallback to the
// destination is RunSqlFile's "check" mode.
QString CmdLineHelpText() {
    return QStringLiteral(
        "Usage: velmora name=value ...   (no parameter: the windowed program)\n"
        "       velmora --help | --version\n"
        "\n"
        "Runs saved conversions or SQL scripts without a window. Names ignore case; quote a\n"
        "value that holds blanks; the first of two equal names counts.\n"
        "\n"
        "  session=FILE          session file to run; its SourceDB and TargetDB sections give\n"
        "                        the logons when no logon parameter is given\n"
        "  workspace=FILE        text file with one session file per line, run in order\n"
        "  source_sql=FILE       SQL script run on the MySQL source\n"
        "  dest_sql=FILE         SQL script run on the SQL Server destination\n"
        "  sql=FILE              SQL script run on the source (the destination without one)\n"
        "  logfile=FILE          log of the run; absent: no log file\n"
        "  mysql_server=HOST     MySQL host (server= applies to both sides)\n"
        "  mysql_port=N          MySQL port (port=)\n"
        "  mysql_database=NAME   MySQL database (database=)\n"
        "  mysql_username=USER   MySQL user (username=)\n"
        "  mysql_password=TEXT   MySQL password (password=); without it, the environment\n"
        "                        variable VELMORA_MYSQL_PASSWORD\n"
        "  mysql_unicode=true    Unicode connection (unicode=)\n"
        "  mssql_server=HOST     SQL Server host (server=)\n"
        "  mssql_port=N          SQL Server port (port=)\n"
        "  mssql_database=NAME   SQL Server database (database=)\n"
        "  mssql_username=USER   SQL Server login (username=)\n"
        "  mssql_password=TEXT   SQL Server password (password=); without it, the environment\n"
        "                        variable VELMORA_MSSQL_PASSWORD\n"
        "  mssql_auth=KIND       \"SQL Server Authentication\" or \"Windows Authentication\"\n"
        "\n"
        "A password on the command line can be seen by every local user; prefer the\n"
        "environment variables.\n"
        "\n"
        "Exit code: 0 when every session ran and every item succeeded; 1 when a logon, a\n"
        "session file, a script or an item failed (or was converted only in part); 2 when\n"
        "the parameters name nothing to run.\n"
        "\n"
        "Example:\n"
        "  VELMORA_MYSQL_PASSWORD=... VELMORA_MSSQL_PASSWORD=... velmora session=orders.uld \\\n"
        "      mysql_server=db1 mysql_username=reader mysql_database=shop \\\n"
        "      mssql_server=sql1 mssql_username=loader mssql_database=shop \\\n"
        "      \"mssql_auth=SQL Server Authentication\" logfile=orders.log\n");
}

} // namespace velmora
