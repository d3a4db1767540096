// The forwarding thread of an open tunnel. It owns the SSH session, the listening socket and
// every forwarded connection: libssh sessions are not thread-safe, so after the logon nothing
// else touches the session until the thread has been joined.
#pragma once

#include "SSHLib.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

class TSSHForwarder {
public:
    // Takes the logged-on session and the listening socket and starts the thread. Each accepted
    // connection is forwarded with direct-tcpip to destHost:destPort as the server sees it.
    TSSHForwarder(sshlib::SessionPtr session, int listener, QString destHost, int destPort,
                  int localPort);
    // Stops and joins the thread, then closes every connection and the session.
    ~TSSHForwarder();
    TSSHForwarder(const TSSHForwarder &) = delete;
    TSSHForwarder &operator=(const TSSHForwarder &) = delete;

    bool Alive() const { return m_alive.load(); }
    QString LastError() const;

private:
    struct Pipe;

    void run();
    void acceptConnections();
    // Moves what it can in both directions; returns whether anything moved. Sets pipe.done when
    // the connection is over.
    bool pump(Pipe &pipe);
    void setError(const QString &text);

    sshlib::SessionPtr m_session;
    int m_listener;
    int m_wake[2] = {-1, -1};
    QByteArray m_destHost;
    int m_destPort;
    int m_localPort;
    // Declared after the session so that the channels are freed before it.
    std::vector<std::unique_ptr<Pipe>> m_pipes;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_alive{true};
    mutable std::mutex m_errorMutex;
    QString m_lastError;
    std::thread m_thread;
};

} // namespace velmora
