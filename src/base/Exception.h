// Exceptions that carry the literal message a user or a log sees.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace velmora {

// A failure that stops the current work; message() is shown or logged as it stands.
class EVelmora : public std::exception {
public:
    explicit EVelmora(QString message);
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Ends the current operation without any message (the silent abort of start-up).
class EAbort : public EVelmora {
public:
    EAbort() : EVelmora(QString()) {}
};

// Reading or writing a file failed.
class EInOutError : public EVelmora {
public:
    using EVelmora::EVelmora;
};

// The text of any exception, for logging at the boundaries where everything is caught.
QString exceptionMessage(const std::exception &e);

} // namespace velmora
