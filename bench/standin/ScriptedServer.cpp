// The stand-in's protocol layer over the scripted test engine, which does no SQL work: serving
// the benchmark through it measures what the protocol layer and the client cost on their own.
#include "ScriptedEngine.h"
#include "tds/Server.h"

#include <csignal>
#include <cstdio>

namespace {
standin::tds::Server *g_server = nullptr;
void onSignal(int) {
    if (g_server)
        g_server->stop();
}
} // namespace

int main() {
    standin::test::ScriptedEngine engine; // login: tester / S3cret!pw
    standin::tds::Server server(engine);
    uint16_t port = server.listen(0);
    g_server = &server;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("mssql-standin listening on 127.0.0.1:%u\n", unsigned(port));
    std::fflush(stdout);
    server.run();
    return 0;
}
