// The unattended run's processor: reads name=value parameters and logs to the "cmdline" logger.
#pragma once

#include <QStringList>
#include <memory>

namespace velmora {

class TLogger;
class TFileLogAppender;
class TSessionObjectFactory;

class TCmdLineProcessor {
public:
    TCmdLineProcessor();
    virtual ~TCmdLineProcessor();

    void SetSessionObjectFactory(TSessionObjectFactory *factory) { m_sessionObjectFactory = factory; }

    // The whole run: ParseParams, then Process; an exception is logged at error level on
    // "cmdline" and answers false.
    bool Execute();
    // False without parameters. Otherwise keeps them, reads "logfile" and attaches the
    // info-level file appender for it to "cmdline".
    virtual bool ParseParams();
    virtual bool Process() { return false; }

    // The trimmed value of the first parameter named name (compared ignoring case); empty when
    // absent.
    QString Param(const QString &name) const;
    bool HasParam(const QString &name) const;
    const QStringList &Params() const { return m_params; }
    const QString &LogFileName() const { return m_logFileName; }
    TLogger *Logger() const { return m_logger; }
    // 0: everything ran and every item succeeded; 1: a logon, a file or an item failed;
    // 2: the parameters name nothing to run.
    int ExitCode() const { return m_exitCode; }

protected:
    // The first parameter named name, or null.
    const QString *FindParam(const QString &name) const;
    void Fail() {
        if (m_exitCode == 0)
            m_exitCode = 1;
    }

    QStringList m_params;
    QString m_logFileName;
    TSessionObjectFactory *m_sessionObjectFactory = nullptr;
    TLogger *m_logger;
    std::unique_ptr<TFileLogAppender> m_logAppender;
    int m_exitCode = 0;
};

} // namespace velmora
