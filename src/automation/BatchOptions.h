// What a batch file (a shell script on Unix, a .bat on Windows) needs: the session it runs, the
// log file of that run and where the file goes; with the logons stored into the session file.
#pragma once

#include <QString>

namespace velmora {

class TDBLogonOption;

// The value as one shell word: in single quotes, an embedded quote written as '\''.
QString ShellQuote(const QString &value);

// The logon parameter text with the value of every password parameter shown as six asterisks.
// The password is taken from the logon option, so a quote or blank inside it cannot end the
// masking early and let a part of it show.
QString MaskPassword(const QString &text, const QString &password);

// "sh" on Unix, "bat" on Windows.
QString BatchFileExtension();

class TBatchOptions {
public:
    virtual ~TBatchOptions() = default;

    QString ParamName = QStringLiteral("session");
    QString SessionFileName;
    QString LogFileName;
    QString BatchFileName;
    // The program the batch file starts; the running executable unless set.
    QString Executable;
    // The message of the last failed Check.
    QString CheckMessage;

    // Log and batch file names from a session file: its extension replaced by ".log" and by
    // the batch file's. False with message set when a derived name would be the session file
    // itself (a session saved as *.log or *.sh), which writing would overwrite.
    static bool DeriveNames(const QString &sessionFile, QString &logFile, QString &batchFile,
                            QString &message);

    // False with CheckMessage at the first missing or clashing name.
    virtual bool Check();
    // Writes the batch file, replacing an existing one. Throws EInOutError.
    virtual void Write() const;
    // The batch file's content.
    QByteArray BatchFileText() const;

protected:
    QString ExecutablePath() const;
};

// A batch file whose session file carries the two logons ("SourceDB", "TargetDB"), so the
// unattended run can log on by itself.
class TLogonBatchOptions : public TBatchOptions {
public:
    TDBLogonOption *SourceLogonOption = nullptr;
    TDBLogonOption *DestLogonOption = nullptr;

    // The logon options' own checks first, then the names.
    bool Check() override;
    // The logon sections into the session file (made owner-only, it holds the passwords),
    // then the batch file. Throws EInOutError.
    void Write() const override;
};

} // namespace velmora
