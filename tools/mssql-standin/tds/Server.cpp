/*
 * Runs the accept loop. run waits on the listening socket and a self-pipe together, and starts one
 * thread per client that drives a Connection over the shared Engine; stop ends the loop by writing
 * one byte to that pipe. Workers live in a std::list so that each thread can hold a reference to
 * its own entry while other entries are added and erased. m_mutex guards the list and each entry's
 * fd and finished flag. listen must succeed before run is called.
 */
#include "Server.h"

#include "Connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace standin::tds {

Server::Server(Engine &engine) : m_engine(engine) {
    int fds[2];
    // Non-blocking, so the drain at the end of run stops once the pipe is empty instead of
    // waiting.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    m_wakeRead = fds[0];
    m_wakeWrite = fds[1];
}

Server::~Server() {
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

uint16_t Server::listen(uint16_t port) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Loopback only; with port 0 the kernel picks a port, and getsockname reports it.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
        throw std::runtime_error("bind 127.0.0.1:" + std::to_string(port) + ": " +
                                 std::strerror(errno));
    if (::listen(m_listenFd, 64) != 0)
        throw std::runtime_error("listen: " + std::string(std::strerror(errno)));
    socklen_t len = sizeof addr;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len);
    return ntohs(addr.sin_port);
}

void Server::stop() {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(m_wakeWrite, &c, 1);
}

void Server::reapFinished() {
    std::lock_guard lock(m_mutex);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->finished) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::run() {
    for (;;) {
        pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (p[1].revents)
            break;
        if (!(p[0].revents & POLLIN))
            continue;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        reapFinished();
        std::lock_guard lock(m_mutex);
        Worker &w = m_workers.emplace_back();
        w.fd = fd;
        // The worker closes its socket only after the Connection is destroyed, and it sets fd to
        // -1 under the lock so the shutdown pass in run never touches a descriptor number that has
        // already been reused.
        w.thread = std::thread([this, &w, fd] {
            {
                Connection conn(fd, m_engine);
                conn.run();
            }
            std::lock_guard lock(m_mutex);
            ::close(w.fd);
            w.fd = -1;
            w.finished = true;
        });
    }
    ::close(m_listenFd);
    m_listenFd = -1;
    {
        std::lock_guard lock(m_mutex);
        for (Worker &w : m_workers) {
            // shutdown makes the workers' blocked reads return, so their threads end and can be
            // joined.
            if (w.fd >= 0)
                ::shutdown(w.fd, SHUT_RDWR);
        }
    }
    for (Worker &w : m_workers)
        w.thread.join();
    m_workers.clear();
    // Leave the pipe drained so that run() could be called again.
    char buf[16];
    while (::read(m_wakeRead, buf, sizeof buf) > 0) {
    }
}

} // namespace standin::tds
