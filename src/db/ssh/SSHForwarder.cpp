#include "SSHForwarder.h"

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace velmora {

namespace {

// Per connection and direction, at most this much waits in memory; beyond it the sender is
// left unread, so TCP and the SSH window push back instead.
constexpr size_t MaxBuffered = 256 * 1024;
constexpr size_t ChunkSize = 32 * 1024;
constexpr int IdlePollMs = 100;

} // namespace

struct TSSHForwarder::Pipe {
    int fd = -1;
    sshlib::ChannelPtr channel;
    std::string toLocal;  // read from the channel, not yet sent to the local socket
    std::string toRemote; // read from the local socket, not yet written to the channel
    bool localEof = false;
    bool remoteEof = false;
    bool eofSent = false;
    bool localShut = false;
    bool done = false;

    ~Pipe() {
        channel.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

TSSHForwarder::TSSHForwarder(sshlib::SessionPtr session, int listener, QString destHost,
                             int destPort, int localPort)
    : m_session(std::move(session)), m_listener(listener), m_destHost(destHost.toUtf8()),
      m_destPort(destPort), m_localPort(localPort) {
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(m_listener);
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    m_thread = std::thread([this] { run(); });
}

TSSHForwarder::~TSSHForwarder() {
    m_stop = true;
    const char byte = 0;
    [[maybe_unused]] const auto n = ::write(m_wake[1], &byte, 1);
    if (m_thread.joinable())
        m_thread.join();
    m_pipes.clear();
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    m_session.reset();
}

QString TSSHForwarder::LastError() const {
    std::lock_guard lock(m_errorMutex);
    return m_lastError;
}

void TSSHForwarder::setError(const QString &text) {
    std::lock_guard lock(m_errorMutex);
    m_lastError = text;
}

void TSSHForwarder::run() {
    // Channel reads only process the session's packets while some channel asks for data. The
    // event handles whatever else arrives (keepalive requests, closes of finished channels),
    // which would otherwise go unanswered and keep the socket readable.
    const std::unique_ptr<ssh_event_struct, decltype(&ssh_event_free)> event(ssh_event_new(),
                                                                             &ssh_event_free);
    if (!event || ssh_event_add_session(event.get(), m_session.get()) != SSH_OK) {
        setError(QStringLiteral("Cannot watch the SSH connection"));
        m_alive = false;
        return;
    }
    // On the way out, whatever the reason: hand the session back, and stop listening so that
    // clients of a dead tunnel are refused at once instead of waiting.
    struct Leave {
        ssh_event e;
        ssh_session s;
        int listener;
        ~Leave() {
            ssh_event_remove_session(e, s);
            ::shutdown(listener, SHUT_RDWR);
        }
    } leave{event.get(), m_session.get(), m_listener};

    std::vector<pollfd> fds;
    while (!m_stop) {
        bool progress = false;
        for (auto &pipe : m_pipes)
            progress |= pump(*pipe);
        std::erase_if(m_pipes, [](const auto &p) { return p->done; });

        if (!ssh_is_connected(m_session.get())) {
            setError(sshlib::ErrorText(m_session.get(), QStringLiteral("SSH connection lost")));
            m_alive = false;
            m_pipes.clear();
            return;
        }

        fds.clear();
        fds.push_back({m_wake[0], POLLIN, 0});
        fds.push_back({m_listener, POLLIN, 0});
        fds.push_back({ssh_get_fd(m_session.get()), POLLIN, 0});
        for (const auto &pipe : m_pipes) {
            short events = 0;
            if (pipe->toRemote.empty() && !pipe->localEof)
                events |= POLLIN;
            if (!pipe->toLocal.empty())
                events |= POLLOUT;
            // An fd with no events would still report POLLHUP and spin the loop.
            fds.push_back({events ? pipe->fd : -1, events, 0});
        }
        if (::poll(fds.data(), fds.size(), progress ? 0 : IdlePollMs) < 0 && errno != EINTR) {
            setError(QStringLiteral("poll failed: %1").arg(errno));
            m_alive = false;
            return;
        }
        if (fds[2].revents != 0)
            ssh_event_dopoll(event.get(), 0);
        if (fds[1].revents & POLLIN)
            acceptConnections();
    }
}

void TSSHForwarder::acceptConnections() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t peerLen = sizeof(peer);
        const int fd = ::accept4(m_listener, reinterpret_cast<sockaddr *>(&peer), &peerLen,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN: nothing more waiting; other errors: the client went away already
        auto pipe = std::make_unique<Pipe>();
        pipe->fd = fd;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));

        pipe->channel.reset(ssh_channel_new(m_session.get()));
        if (!pipe->channel) {
            setError(sshlib::ErrorText(m_session.get(), QStringLiteral("Cannot create channel")));
            continue;
        }
        // The server connects to the destination as it names it: the SSH host itself.
        if (ssh_channel_open_forward(pipe->channel.get(), m_destHost.constData(), m_destPort,
                                     "127.0.0.1", ntohs(peer.sin_port)) != SSH_OK) {
            setError(sshlib::ErrorText(m_session.get(), QStringLiteral("Forward refused")));
            continue; // the pipe's destructor closes the local connection
        }
        m_pipes.push_back(std::move(pipe));
    }
}

bool TSSHForwarder::pump(Pipe &p) {
    bool progress = false;
    char buf[ChunkSize];
    ssh_channel ch = p.channel.get();

    // Server to local client.
    if (!p.remoteEof && p.toLocal.size() < MaxBuffered) {
        const auto room =
            static_cast<uint32_t>(std::min(sizeof(buf), MaxBuffered - p.toLocal.size()));
        const int n = ssh_channel_read_nonblocking(ch, buf, room, 0);
        if (n > 0) {
            p.toLocal.append(buf, size_t(n));
            progress = true;
        } else if (n == SSH_EOF ||
                   (n == 0 && (ssh_channel_is_eof(ch) || ssh_channel_is_closed(ch)))) {
            p.remoteEof = true;
            progress = true;
        } else if (n < 0) {
            p.done = true;
            return true;
        }
    }
    if (!p.toLocal.empty()) {
        const ssize_t sent = ::send(p.fd, p.toLocal.data(), p.toLocal.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            p.toLocal.erase(0, size_t(sent));
            progress = true;
        } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            p.done = true; // the local client is gone
            return true;
        }
    }
    if (p.remoteEof && p.toLocal.empty() && !p.localShut) {
        ::shutdown(p.fd, SHUT_WR);
        p.localShut = true;
    }

    // Local client to server.
    if (p.toRemote.empty() && !p.localEof) {
        const ssize_t n = ::recv(p.fd, buf, sizeof(buf), 0);
        if (n > 0) {
            p.toRemote.append(buf, size_t(n));
            progress = true;
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            p.localEof = true;
            progress = true;
        }
    }
    if (!p.toRemote.empty()) {
        if (ssh_channel_is_closed(ch)) {
            // Nobody reads on the far side any more.
            p.toRemote.clear();
        } else {
            // Writing no more than the window allows keeps the blocking session from waiting
            // here while other connections have data.
            const uint32_t window = ssh_channel_window_size(ch);
            const auto len = static_cast<uint32_t>(std::min<size_t>(p.toRemote.size(), window));
            if (len > 0) {
                const int written = ssh_channel_write(ch, p.toRemote.data(), len);
                if (written < 0) {
                    p.done = true;
                    return true;
                }
                p.toRemote.erase(0, size_t(written));
                progress = true;
            }
        }
    }
    if (p.localEof && p.toRemote.empty() && !p.eofSent) {
        if (!ssh_channel_is_closed(ch))
            ssh_channel_send_eof(ch);
        p.eofSent = true;
    }

    // Over when the server side has ended and everything it sent was delivered, and either the
    // client has ended too or the channel is closed so nothing the client sends could arrive.
    if (p.remoteEof && p.toLocal.empty() &&
        ((p.localEof && p.toRemote.empty()) || ssh_channel_is_closed(ch)))
        p.done = true;
    return progress;
}

} // namespace velmora
