/*
 * Writes small executable shell scripts and reads back the files they produce. argumentRecorder is
 * built on writeScript, and readLines on readAll.
 */
#include "AutomationTestSupport.h"

#include <QFile>

namespace velmora::test {

QString writeScript(const QString &path, const QString &body) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QString argumentRecorder(const QString &dir, const QString &outFile) {
    QString quoted = outFile;
    // Each ' becomes '\'' so the path stays one single-quoted word, for example it's gives
    // 'it'\''s'.
    quoted.replace("'", "'\\''");
    return writeScript(dir + "/record-args.sh",
                       "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + quoted + "'");
}

QByteArray readAll(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList readLines(const QString &file) {
    QString text = QString::fromUtf8(readAll(file));
    if (text.endsWith('\n'))
        text.chop(1);
    // An empty file gives an empty list, not a list with one empty line.
    return text.isEmpty() ? QStringList() : text.split('\n');
}

} // namespace velmora::test
