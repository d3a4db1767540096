// Sessions of each convert type filled with non-default values, and small file helpers.
#pragma once

#include "session/ConvertSession.h"
#include "session/SessionObjectFactory.h"

#include "QtPrinters.h"

#include <QString>
#include <memory>
#include <ostream>

namespace velmora::test {

TTessaroSessionObjectFactory &Factory();
std::unique_ptr<TConvertSession> NewSession(const QString &convertType);
// A session of the convert type with a non-default value in every option.
std::unique_ptr<TConvertSession> FilledSession(const QString &convertType);

QString ReadText(const QString &path);
void WriteText(const QString &path, const QByteArray &content);
// The key names of a section, in file order.
QStringList KeysOf(const QString &path, const QString &section);

} // namespace velmora::test
