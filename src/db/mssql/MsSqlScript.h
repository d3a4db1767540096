// Text-level rules of T-SQL that the SQL Server provider applies before anything reaches the
// driver: script splitting and ":name" parameter markers.
#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

// Splits a script into statements: "GO" lines end a batch (an optional count repeats it), and
// inside a batch ";" ends a statement (and stays with it) unless it stands in a BEGIN...END block,
// before ELSE, or in the body of CREATE/ALTER PROCEDURE, FUNCTION or TRIGGER. Quoted text,
// [names] and comments are kept as they are. Empty statements are dropped.
QStringList SplitMsSqlScript(const QString &script);

// Replaces each ":name" outside quotes, [names] and comments with "?" and appends the name to
// markers, once per occurrence. "::" stays as it is (T-SQL's static member syntax).
QString TranslateMsSqlParams(const QString &sql, QStringList &markers);

// The parts of "INSERT [INTO] target [(columns)] VALUES (tuple)" that array execution repeats:
// head is everything up to and including VALUES, tuple the parenthesised row with its
// parentheses. False for any other statement (INSERT ... SELECT, OUTPUT, DEFAULT VALUES,
// several rows already, a subquery in the row, anything after the row but ";").
bool SplitMsSqlInsertValues(const QString &sql, QString &head, QString &tuple);

} // namespace velmora
