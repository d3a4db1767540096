// mssql-standin: a SQL Server stand-in for tests and demos, speaking TDS on 127.0.0.1.
#include "Engine.h"
#include "tds/PacketIo.h"
#include "tds/Server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

standin::tds::Server *g_server = nullptr;
constexpr long kDefaultPollMicros = 150;

void onSignal(int) {
    if (g_server)
        g_server->stop();
}

[[noreturn]] void usage(const char *why) {
    std::fprintf(stderr,
                 "mssql-standin: %s\n"
                 "usage: mssql-standin --port N --user U --password P --database D "
                 "[--data FILE] [--version TEXT] [--poll-us N]\n"
                 "  --poll-us N  microseconds a connection polls for the next request before\n"
                 "               it sleeps (default %ld; 0: never polls)\n",
                 why, kDefaultPollMicros);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv) {
    standin::EngineConfig config;
    config.defaultDatabase = "master";
    long port = -1;
    long pollMicros = kDefaultPollMicros;
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        if (i + 1 >= argc)
            usage(("missing value for " + opt).c_str());
        const char *val = argv[++i];
        if (opt == "--port") {
            char *end = nullptr;
            port = std::strtol(val, &end, 10);
            if (*end || port < 0 || port > 65535)
                usage("bad --port");
        } else if (opt == "--user") {
            config.user = val;
        } else if (opt == "--password") {
            config.password = val;
        } else if (opt == "--database") {
            config.defaultDatabase = val;
        } else if (opt == "--data") {
            config.dataFile = val;
        } else if (opt == "--version") {
            config.versionText = val;
        } else if (opt == "--poll-us") {
            char *end = nullptr;
            long us = std::strtol(val, &end, 10);
            if (*end || us < 0 || us > 100000)
                usage("bad --poll-us");
            pollMicros = us;
        } else {
            usage(("unknown option " + opt).c_str());
        }
    }
    if (port < 0 || config.user.empty())
        usage("--port and --user are required");

    try {
        standin::tds::PacketReader::setPollTime(std::chrono::microseconds(pollMicros));
        auto engine = standin::createEngine(config);
        standin::tds::Server server(*engine);
        uint16_t bound = server.listen(static_cast<uint16_t>(port));
        g_server = &server;
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
        std::signal(SIGPIPE, SIG_IGN);
        std::printf("mssql-standin listening on 127.0.0.1:%u\n", unsigned(bound));
        std::fflush(stdout);
        server.run();
        g_server = nullptr;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "mssql-standin: %s\n", e.what());
        return 1;
    }
    return 0;
}
