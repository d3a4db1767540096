// Helpers of the automation tests: small programs that record how they were called, and file
// reading.
#pragma once

#include <QString>
#include <QStringList>

namespace velmora::test {

// Writes an executable shell script at path with the given body after "#!/bin/sh".
QString writeScript(const QString &path, const QString &body);
// A program that writes each of its arguments on a line of its own into outFile.
QString argumentRecorder(const QString &dir, const QString &outFile);
QStringList readLines(const QString &file);
QByteArray readAll(const QString &file);

} // namespace velmora::test
