// The stand-in's listener: accepts TDS clients on 127.0.0.1 and serves each connection on its
// own thread with its own Session of the shared Engine.
#pragma once

#include "../Engine.h"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace standin::tds {

class Server {
public:
    explicit Server(Engine &engine);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Binds and listens on 127.0.0.1:port (0 picks a free port). Returns the bound port;
    // throws std::runtime_error on failure.
    uint16_t listen(uint16_t port);
    // Accepts clients until stop() is called, then closes every connection and joins threads.
    void run();
    // Async-signal-safe: only writes to a pipe.
    void stop();

private:
    struct Worker {
        int fd = -1;
        std::thread thread;
        bool finished = false;
    };
    void reapFinished();

    Engine &m_engine;
    int m_listenFd = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::mutex m_mutex;
    std::list<Worker> m_workers;
};

} // namespace standin::tds
