// Text forms of string lists used inside session-file values.
#pragma once

#include "base/settings/IniFile.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace velmora {

// Comma-delimited text: an item holding a comma, a double quote, a blank or a control
// character is written in double quotes (inner quotes doubled).
QString ToCommaText(const QStringList &items);
// Splits at commas and at unquoted blanks; quoted items keep their commas and blanks.
QStringList FromCommaText(const QString &text);

// Splits the trimmed text at every separator; an empty text gives an empty list.
QStringList SplitTrimmed(const QString &text, QChar separator);

// The platform's boolean text conversion: "True"/"False" (any case) or a number (non-zero is
// true). Throws EVelmora "'<text>' is not a valid boolean value" for anything else.
bool StrToBool(const QString &text);
// "-1" / "0", the flag form inside name=value lists.
inline QString FlagText(bool value) {
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

} // namespace velmora

namespace velmora {

// An ordered name=value list; names compare ignoring case, as in the session files.
using TNameValues = QList<QPair<QString, QString>>;
QString ValueOf(const TNameValues &list, const QString &name);
bool HasName(const TNameValues &list, const QString &name);
void SetValue(TNameValues &list, const QString &name, const QString &value);

} // namespace velmora

namespace velmora {

// The value as it must be written so that reading (which trims blanks and removes one pair of
// enclosing quotes) gives it back: wrapped in double quotes when it has outer blanks or starts
// and ends with the same quote character.
QString ProtectIniValue(const QString &value);
inline void WriteText(TIniFile &ini, const QString &section, const QString &key,
                      const QString &value) {
    ini.WriteString(section, key, ProtectIniValue(value));
}

} // namespace velmora
