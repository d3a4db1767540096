// Small value and text utilities shared by readers, writers and progress output.
#pragma once

#include "uni/FieldTypes.h"

#include <QDateTime>
#include <QString>

namespace velmora {

class TField;
class TUniConnection;

// The value as text by the field's kind: ftDate "yyyy-mm-dd", ftTime "hh:nn:ss", ftDateTime
// "yyyy-mm-dd hh:nn:ss", ftTimeStamp with ".fraction", ftTimeStampOffset with " hh:mm" zone;
// every other kind its platform text. Null gives an empty text.
QString FieldValueAsText(const TField &field);
QString FieldValueAsText(TFieldType type, const QVariant &value);

bool IsBlobType(TFieldType type); // ftVarBytes, ftBlob, ftGraphic, ftOraBlob
bool IsClobType(TFieldType type); // ftMemo, ftFmtMemo, ftOraClob, ftWideMemo
bool IsLobType(TFieldType type);
bool IsDateTimeType(TFieldType type);
bool IsNumericType(TFieldType type);

// Exactly "null" or "(null)".
bool IsNullText(const QString &text);
// Empty, "-", "--", or "N/A" in any case.
bool IsNoValueText(const QString &text);
// Contains "varchar", "(" and ")".
bool IsSizedVarchar(const QString &typeText);

// "p_" + the field name with unsafe characters replaced, cut to 28, + "_0".
QString FieldNameToParamName(const QString &fieldName);
// The next numbered variant of name within maxLength characters using digitCount characters
// for "_" + number (parameter names use 30 and 4).
QString UniqueNumberedName(const QString &name, int maxLength, int digitCount);

// user@server:port:database of an open or configured connection.
QString ConnectionDescription(const TUniConnection &connection);
// Closes and reopens a "DBF" connection; other providers are left alone.
void ReconnectIfNeeded(TUniConnection &connection);
// Whether the server still answers: the dialect's clock query on a fresh query (the connection's
// state where the dialect has none). Empty when it answered, else the driver's message.
QString ProbeConnection(TUniConnection &connection);
// After a failed call on connection: throws EConnectionLost with the failed call's message when
// the probe fails too; returns when the server still answers.
void CheckConnectionAfterFailure(TUniConnection *connection, const QString &failure);

// "hh:mm:ss.zzz" with milliseconds, else "hh:mm:ss" with the seconds rounded.
QString ElapsedTimeText(qint64 milliseconds, bool withMilliseconds);
// Estimated remaining milliseconds after done of total took elapsed; 0 when unknown.
double RemainingTime(qint64 done, qint64 total, double elapsed);
// Replaces #yyyy#, #mm#, #dd#, #hh#, #mi#, #ss# (any case) with parts of now.
QString ReplaceDatePlaceholders(const QString &text, const QDateTime &now);

} // namespace velmora

namespace velmora {
// The statement with the literals of IDENTIFIED BY / PASSWORD= / PASSWORD(...) replaced by
// '***', for logging statements that may carry a password.
QString MaskPasswords(const QString &sql);
} // namespace velmora
