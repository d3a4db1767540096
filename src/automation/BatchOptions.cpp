/*
 * Builds the files for a scheduled run: the log and batch file names derived from a session file,
 * checks on them, and the batch or shell script that starts this program with session and logfile
 * parameters. TLogonBatchOptions first writes the logon options into the session file's SourceDB
 * and TargetDB sections, keeping that file owner-only, then writes the script. Check must pass
 * before Write is called.
 */
#include "BatchOptions.h"

#include "base/Exception.h"
#include "db/DBLogonOption.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace velmora {

namespace {

// Read and write for the owner only (0600 on Unix).
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString absolute(const QString &path) {
    return QFileInfo(path).absoluteFilePath();
}

bool samePath(const QString &a, const QString &b) {
#ifdef Q_OS_WIN
    return absolute(a).compare(absolute(b), Qt::CaseInsensitive) == 0;
#else
    return absolute(a) == absolute(b);
#endif
}

// Creates the file owner-only when it is missing and makes an existing one owner-only, before
// anything secret is written into it.
void makeOwnerOnly(const QString &fileName) {
#ifdef Q_OS_WIN
    // Windows permissions are not changed.
    Q_UNUSED(fileName);
#else
    QFile file(fileName);
    if (!file.exists()) {
        // NewOnly fails rather than opening a file that appeared after the exists check.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly))
            throw EInOutError(
                QStringLiteral("Cannot create file \"%1\": %2").arg(fileName, file.errorString()));
        file.close();
    }
    if (!file.setPermissions(kOwnerOnly))
        throw EInOutError(QStringLiteral("Cannot make file \"%1\" private: %2")
                              .arg(fileName, file.errorString()));
#endif
}

} // namespace

QString ShellQuote(const QString &value) {
    QString quoted = value;
    // For example, it's becomes 'it'\''s': the quote ends, an escaped quote follows, and the quote
    // reopens.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString MaskPassword(const QString &text, const QString &password) {
    // Only the exact text password="<password>" is replaced. For example, password="abc" becomes
    // password="******".
    const QString shown = QStringLiteral("password=\"") + password + QLatin1Char('"');
    QString result = text;
    result.replace(shown, QStringLiteral("password=\"******\""));
    return result;
}

QString BatchFileExtension() {
#ifdef Q_OS_WIN
    return QStringLiteral("bat");
#else
    return QStringLiteral("sh");
#endif
}

bool TBatchOptions::DeriveNames(const QString &sessionFile, QString &logFile, QString &batchFile,
                                QString &message) {
    // Only the file name's own extension is replaced: a folder such as "x.uld" stays as it is.
    const QFileInfo info(sessionFile);
    // For example, "/data/x.uld/orders.uld" gives "/data/x.uld/orders.log" and ".sh" on Unix,
    // while "orders" without a suffix gives "orders.log".
    const QString suffix = info.suffix();
    QString base = sessionFile;
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    logFile = base + QStringLiteral(".log");
    batchFile = base + QLatin1Char('.') + BatchFileExtension();
    // A session named "a.log" would give itself as the log file, so the names are refused.
    if (samePath(logFile, sessionFile) || samePath(batchFile, sessionFile)) {
        message = QStringLiteral("The log or batch file name made from \"%1\" is the session "
                                 "file itself; please enter other names.")
                      .arg(sessionFile);
        logFile.clear();
        batchFile.clear();
        return false;
    }
    return true;
}

bool TBatchOptions::Check() {
    CheckMessage.clear();
    // The first failing check sets the message.
    if (SessionFileName.trimmed().isEmpty())
        CheckMessage = QStringLiteral("Please enter sessoin file name.");
    else if (LogFileName.trimmed().isEmpty())
        CheckMessage = QStringLiteral("Please enter log file name.");
    else if (BatchFileName.trimmed().isEmpty())
        CheckMessage = QStringLiteral("Please enter batch file name.");
    else if (samePath(LogFileName, SessionFileName) || samePath(BatchFileName, SessionFileName))
        CheckMessage = QStringLiteral("The log file and the batch file must not be the session "
                                      "file.");
    else if (samePath(LogFileName, BatchFileName))
        CheckMessage = QStringLiteral("The log file and the batch file must differ.");
    return CheckMessage.isEmpty();
}

QString TBatchOptions::ExecutablePath() const {
    if (!Executable.isEmpty())
        return Executable;
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QByteArray TBatchOptions::BatchFileText() const {
    // Absolute paths let the script run from any working folder.
    const QString session = absolute(SessionFileName), log = absolute(LogFileName);
#ifdef Q_OS_WIN
    const QString line = QLatin1Char('"') + ExecutablePath() + QStringLiteral("\"  ") + ParamName +
                         QStringLiteral("=\"") + session + QStringLiteral("\" logfile=\"") + log +
                         QStringLiteral("\"\r\n");
    return line.toLocal8Bit();
#else
    // One command line, every value one quoted word, so blanks, quotes, "$" and backticks in a
    // name stay part of it.
    const QString text = QStringLiteral("#!/bin/sh\nexec ") + ShellQuote(ExecutablePath()) +
                         QLatin1Char(' ') + ShellQuote(ParamName + QLatin1Char('=') + session) +
                         QLatin1Char(' ') + ShellQuote(QStringLiteral("logfile=") + log) +
                         QLatin1Char('\n');
    return text.toUtf8();
#endif
}

void TBatchOptions::Write() const {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old script in place.
    QSaveFile file(BatchFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(BatchFileText()) < 0 || !file.commit())
        throw EInOutError(
            QStringLiteral("Cannot write file \"%1\": %2").arg(BatchFileName, file.errorString()));
#ifndef Q_OS_WIN
    // Owner read, write and execute (0700), so the script can be run directly.
    if (!QFile::setPermissions(BatchFileName, kOwnerOnly | QFileDevice::ExeOwner))
        throw EInOutError(QStringLiteral("Cannot make file \"%1\" executable.").arg(BatchFileName));
#endif
}

bool TLogonBatchOptions::Check() {
    CheckMessage.clear();
    // Logon options are checked before the file names, and the first invalid option's message is
    // used.
    for (TDBLogonOption *option : {SourceLogonOption, DestLogonOption}) {
        if (option && !option->Validate()) {
            CheckMessage = option->ValidateMessage();
            return false;
        }
    }
    return TBatchOptions::Check();
}

void TLogonBatchOptions::Write() const {
    if (SourceLogonOption || DestLogonOption) {
        // Made owner-only before the passwords are written, and again after both saves, so the
        // file ends owner-only whatever the saves did to it.
        makeOwnerOnly(SessionFileName);
        if (SourceLogonOption)
            SourceLogonOption->SaveToIni(SessionFileName, QStringLiteral("SourceDB"));
        if (DestLogonOption)
            DestLogonOption->SaveToIni(SessionFileName, QStringLiteral("TargetDB"));
        makeOwnerOnly(SessionFileName);
    }
    TBatchOptions::Write();
}

} // namespace velmora
