// Serialises the tunnel tests across processes: they all take local ports from 4217 up, and
// some need those ports free or busy on purpose.
#pragma once

#include <QDir>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class PortLock {
public:
    PortLock() {
        m_fd = ::open((QDir::tempPath() + "/velmora-ssh-tunnel-tests.lock").toLocal8Bit(),
                      O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~PortLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PortLock(const PortLock &) = delete;
    PortLock &operator=(const PortLock &) = delete;

private:
    int m_fd = -1;
};
