// The tunnel against the test sshd, forwarding to the test MariaDB.
#include "db/ssh/SSHConnection.h"
#include "PortLock.h"
#include "TestServers.h"
#include "base/DataFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <ifaddrs.h>
#include <latch>
#include <libssh/libssh.h>
#include <mysql.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace velmora;

namespace {

// A socket listening on 127.0.0.1:port, closed on destruction; fd < 0 when the port is taken.
struct Listener {
    // Port 0 lets the kernel pick a free port, which unusedPort reads back; the backlog of 4 is
    // enough for the single probe connections the tests make.
    explicit Listener(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // As the tunnel binds: a port left in TIME_WAIT by an earlier test is free, one with
        // a listener is not.
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // On a failed bind or listen the socket is closed and fd set to -1, so callers test fd to
        // learn whether the port was free.
        if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 || ::listen(fd, 4) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Listener() {
        if (fd >= 0)
            ::close(fd);
    }
    // Copying is deleted because the destructor closes fd, and two copies would close the same
    // descriptor twice.
    Listener(const Listener &) = delete;
    int fd = -1;
};

// Whether a TCP connection to ip:port is accepted.
bool canConnect(in_addr_t ip, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = ip;
    // A blocking connect: true once the kernel completes the handshake, which a listening socket
    // does even before accept, so this tests only that something listens; the socket is closed at
    // once.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0;
    ::close(fd);
    return ok;
}

int unusedPort() {
    // The listener is closed when l leaves scope, so the caller gets a port that was free a moment
    // ago and now has nothing listening; connecting to it is refused.
    Listener l(0);
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    ::getsockname(l.fd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

// Deleter so every MysqlPtr, including the failed one returned on error, is closed with
// mysql_close.
struct MysqlCloser {
    void operator()(MYSQL *m) const { mysql_close(m); }
};
using MysqlPtr = std::unique_ptr<MYSQL, MysqlCloser>;

// A MariaDB connection to 127.0.0.1:port as the test account; null with error set on failure.
MysqlPtr connectMysql(int port, QString *error = nullptr) {
    const test::ServerAddress db = test::mysql();
    MysqlPtr m(mysql_init(nullptr));
    // 20-second connect and read timeouts make a stalled tunnel fail the test instead of hanging
    // it.
    const unsigned int timeout = 20;
    mysql_options(m.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(m.get(), MYSQL_OPT_READ_TIMEOUT, &timeout);
    if (!mysql_real_connect(m.get(), "127.0.0.1", db.user.toUtf8(), db.password.toUtf8(),
                            db.database.toUtf8(), unsigned(port), nullptr, 0)) {
        if (error)
            *error = QString::fromUtf8(mysql_error(m.get()));
        return nullptr;
    }
    return m;
}

// The rows of a query, each column as bytes; throws with MariaDB's message on failure.
std::vector<std::vector<QByteArray>> query(MYSQL *m, const QByteArray &sql) {
    // The explicit size lets statements carry any bytes; errors surface as std::runtime_error with
    // MariaDB's text.
    if (mysql_real_query(m, sql.constData(), sql.size()) != 0)
        throw std::runtime_error(mysql_error(m));
    std::vector<std::vector<QByteArray>> rows;
    // Statements without a result set, such as DROP or INSERT, give a null result and an empty row
    // list.
    MYSQL_RES *res = mysql_store_result(m);
    if (!res)
        return rows;
    const unsigned int n = mysql_num_fields(res);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        // The lengths keep binary values with zero bytes intact; a NULL column has length 0 and
        // becomes an empty array.
        const unsigned long *lengths = mysql_fetch_lengths(res);
        auto &out = rows.emplace_back();
        for (unsigned int i = 0; i < n; ++i)
            out.emplace_back(row[i], qsizetype(lengths[i]));
    }
    mysql_free_result(res);
    return rows;
}

// The SHA256 hash of the public key in libssh's text form; both libssh buffers are freed before
// returning, and the tests compare this with what the tunnel reports and stores.
QString fingerprint(ssh_key key) {
    unsigned char *hash = nullptr;
    size_t len = 0;
    ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &len);
    char *text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, len);
    const QString result = QString::fromLatin1(text);
    ssh_string_free_char(text);
    ssh_clean_pubkey_hash(&hash);
    return result;
}

class SSHTunnelTest : public ::testing::Test {
protected:
    // Each test needs both servers; the temporary directory gives it a known_hosts path that does
    // not exist yet, so the store starts empty.
    void SetUp() override {
        m_ssh = test::ssh();
        ASSERT_TRUE(m_ssh.valid()) << "the sshd of the test servers is not running";
        ASSERT_TRUE(test::mysql().valid()) << "the MariaDB of the test servers is not running";
        ASSERT_TRUE(m_dir.isValid());
        m_knownHosts = m_dir.filePath("known_hosts");
    }

    // The test sshd's address and password; tests copy this and change Port or Password to provoke
    // failures.
    TSSHConnectionOption option() const {
        TSSHConnectionOption o;
        o.Host = m_ssh.host;
        o.Port = m_ssh.port;
        o.UserName = m_ssh.user;
        o.Password = m_ssh.password;
        return o;
    }

    // A tunnel to the test MariaDB whose store is this test's own; it accepts unknown keys
    // unless given another answer.
    std::unique_ptr<TSSHConnection> tunnel(TSSHHostKeyConfirm confirm = [](auto &, auto &) {
        return true;
    }) {
        auto t = std::make_unique<TSSHConnection>();
        t->SetOption(option());
        t->SetDestPort(test::mysql().port);
        t->SetKnownHostsFile(m_knownHosts);
        t->SetHostKeyConfirm(std::move(confirm));
        return t;
    }

    // The "ssh-ed25519 AAAA..." text of the server's host key.
    static QByteArray serverKeyLine() {
        QFile f(test::serverSetting("SSH_HOSTKEY"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        // simplified collapses the whitespace, so the first two fields are the key type and base64
        // body, dropping any trailing comment; fewer than two fields gives an empty array.
        const QList<QByteArray> parts = f.readAll().simplified().split(' ');
        return parts.size() >= 2 ? parts[0] + ' ' + parts[1] : QByteArray();
    }

    QString serverFingerprint() const {
        ssh_key key = nullptr;
        // The same key file as serverKeyLine; an import failure gives an empty fingerprint.
        ssh_pki_import_pubkey_file(test::serverSetting("SSH_HOSTKEY").toLocal8Bit(), &key);
        const QString fp = key ? fingerprint(key) : QString();
        ssh_key_free(key);
        return fp;
    }

    void writeStore(const QByteArray &keyLine) const {
        QFile f(m_knownHosts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // WriteOnly truncates, so the store holds exactly one entry: the tunnel's EntryName for
        // host and port, then the key line.
        f.write(TSSHKnownHosts::EntryName(m_ssh.host, m_ssh.port).toUtf8() + ' ' + keyLine + '\n');
    }

    QByteArray readStore() const {
        QFile f(m_knownHosts);
        // An absent file reads as empty, so a before/after comparison also works when the store
        // was never written.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared first, so the cross-process lock is taken before the other members exist and
    // released last, covering the whole test.
    PortLock m_lock;
    QTemporaryDir m_dir;
    test::ServerAddress m_ssh;
    QString m_knownHosts;
};

TEST_F(SSHTunnelTest, ReadsTableThroughTunnelAndStopsOnClose) {
    QString error;
    MysqlPtr direct = connectMysql(test::mysql().port, &error);
    ASSERT_TRUE(direct) << error.toStdString();
    // The process id in the table name keeps test runs in separate processes from sharing a table;
    // DROP IF EXISTS clears one left by an aborted run.
    const QByteArray table = "ssh_tunnel_" + QByteArray::number(::getpid());
    query(direct.get(), "DROP TABLE IF EXISTS " + table);
    query(direct.get(), "CREATE TABLE " + table +
                            " (id INT PRIMARY KEY, name VARCHAR(20), "
                            "payload LONGBLOB)");
    // A payload far above the SSH window makes the forwarder wait for window adjusts.
    query(direct.get(), "INSERT INTO " + table +
                            " VALUES (1, 'one', NULL), (2, 'two', NULL), "
                            "(3, 'three', REPEAT('0123456789abcdef', 262144))");

    auto t = tunnel();
    // Open returns the local port it listens on, which LocalPort must report too.
    const int port = t->Open();
    EXPECT_EQ(port, t->LocalPort());
    EXPECT_TRUE(t->Connected());

    MysqlPtr m = connectMysql(port, &error);
    ASSERT_TRUE(m) << error.toStdString();
    const auto rows = query(m.get(), "SELECT id, name, payload FROM " + table + " ORDER BY id");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][1], "two");
    // 262144 copies of 16 bytes is 4,194,304 bytes, all of which must arrive through the tunnel
    // unchanged.
    EXPECT_EQ(rows[2][2], QByteArray("0123456789abcdef").repeated(262144));
    // Large data the other way: a statement of several megabytes.
    const QByteArray big(3 * 1024 * 1024, 'x');
    // 3 * 1024 * 1024 = 3145728, which MariaDB returns as text.
    EXPECT_EQ(query(m.get(), "SELECT LENGTH('" + big + "')")[0][0], "3145728");

    // Closing must cut the client connection already forwarded (the next query throws) and stop
    // listening on the port.
    t->Close();
    EXPECT_FALSE(t->Connected());
    EXPECT_THROW(query(m.get(), "SELECT 1"), std::runtime_error);
    EXPECT_FALSE(canConnect(htonl(INADDR_LOOPBACK), port));
    // The direct connection never went through the tunnel, so it still works for the cleanup.
    query(direct.get(), "DROP TABLE " + table);
}

TEST_F(SSHTunnelTest, ManyConnectionsAtOnce) {
    auto t = tunnel();
    const int port = t->Open();
    // Eight clients, each with its own thread and MariaDB connection through one tunnel.
    constexpr int Count = 8;
    std::latch allConnected(Count);
    std::vector<QString> failures(Count);
    std::vector<std::thread> threads;
    for (int i = 0; i < Count; ++i) {
        threads.emplace_back([&, i] {
            // Each thread using the MariaDB client library is initialised here and ended at the
            // bottom, after its connection is closed.
            mysql_thread_init();
            QString error;
            MysqlPtr m = connectMysql(port, &error);
            // Counted down before checking the result, so a failed connection cannot leave the
            // other threads waiting forever.
            allConnected.count_down();
            if (!m) {
                failures[i] = error;
            } else {
                allConnected.wait(); // every connection is open through the tunnel at once
                try {
                    // A different letter per thread ('A' to 'H'), so data delivered to the wrong
                    // connection shows up as "wrong data".
                    const QByteArray letter(1, char('A' + i));
                    for (int round = 0; round < 3; ++round) {
                        const auto rows =
                            query(m.get(), "SELECT REPEAT('" + letter + "', 200000), SLEEP(0.05)");
                        if (rows.at(0).at(0) != letter.repeated(200000))
                            failures[i] = "wrong data";
                    }
                } catch (const std::exception &e) {
                    failures[i] = e.what();
                }
                m.reset();
            }
            mysql_thread_end();
        });
    }
    for (auto &th : threads)
        th.join();
    // Each thread writes only its own slot, and the slots are read only after all joins.
    for (int i = 0; i < Count; ++i)
        EXPECT_TRUE(failures[i].isEmpty())
            << "connection " << i << ": " << failures[i].toStdString();
    EXPECT_TRUE(t->Connected());
    // An empty LastForwardError shows none of the forwarded connections reported an error.
    EXPECT_TRUE(t->LastForwardError().isEmpty()) << t->LastForwardError().toStdString();
}

// CPU time of the whole process (all threads), in seconds.
double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // The microsecond parts may sum past one second; dividing the sum by 1e6 carries them
    // correctly.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A second sshd like the test one that checks every second that the client still answers
// and drops it after one unanswered check. Its checks arrive while no connection is forwarded,
// so only the tunnel's own loop can answer them.
TEST_F(SSHTunnelTest, IdleTunnelAnswersKeepalivesAndNoticesALostServer) {
    // The private sshd reuses the test sshd's config from the host key's folder, keeping its host
    // key and accounts.
    const QString dir = QFileInfo(test::serverSetting("SSH_HOSTKEY")).absolutePath();
    QFile base(dir + "/sshd_config");
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    const int port = unusedPort();
    QByteArray config;
    for (const QByteArray &line : base.readAll().split('\n')) {
        if (line.startsWith("Port ") || line.startsWith("PidFile "))
            continue;
        config += line + '\n';
    }
    // Its own free port and pid file replace the dropped lines; ClientAliveInterval 1 with
    // ClientAliveCountMax 1 makes the server drop a client that misses one check.
    config += "Port " + QByteArray::number(port) + "\nPidFile " +
              m_dir.filePath("sshd.pid").toUtf8() +
              "\nClientAliveInterval 1\n"
              "ClientAliveCountMax 1\n";
    QFile cfg(m_dir.filePath("sshd_config"));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write(config);
    cfg.close();
    QProcess sshd;
    sshd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -D keeps sshd in the foreground so QProcess owns it, and -e sends its log to the forwarded
    // stderr.
    sshd.start("/usr/sbin/sshd", {"-D", "-e", "-f", cfg.fileName()});
    ASSERT_TRUE(sshd.waitForStarted());
    // Waits up to 100 × 50 ms = 5 s for the new sshd to accept connections.
    for (int i = 0; i < 100 && !canConnect(htonl(INADDR_LOOPBACK), port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    auto t = tunnel();
    TSSHConnectionOption o = option();
    o.Port = port;
    t->SetOption(o);
    const int local = t->Open();
    const double cpu0 = cpuSeconds();
    // 3.5 s covers about three keepalive checks with nothing forwarded; under 0.5 s of CPU means
    // the loop waits rather than polls, and staying connected means the checks were answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_LT(cpuSeconds() - cpu0, 0.5) << "the forwarding thread spins on unread SSH traffic";
    EXPECT_TRUE(t->Connected()) << t->LastForwardError().toStdString();
    QString error;
    // The tunnel must still forward new connections after idling.
    MysqlPtr m = connectMysql(local, &error);
    EXPECT_TRUE(m) << error.toStdString();
    m.reset();

    // Ending the server's session process loses the SSH connection: the tunnel notices, says
    // why, and stops accepting.
    const auto pid = QString::number(sshd.processId());
    // The children of sshd's main thread are its per-connection session processes; killing them
    // drops the tunnel's SSH connection while the listening sshd keeps running.
    QFile children("/proc/" + pid + "/task/" + pid + "/children");
    ASSERT_TRUE(children.open(QIODevice::ReadOnly));
    for (const QByteArray &child : children.readAll().simplified().split(' '))
        if (!child.isEmpty())
            ::kill(child.toInt(), SIGTERM);
    // Up to 5 s for the tunnel to notice the loss.
    for (int i = 0; i < 100 && t->Connected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(t->Connected());
    EXPECT_FALSE(t->LastForwardError().isEmpty());
    EXPECT_FALSE(canConnect(htonl(INADDR_LOOPBACK), local));
    // The tunnel is destroyed before the sshd it was connected to is stopped.
    t.reset();
    sshd.terminate();
    sshd.waitForFinished();
}

TEST_F(SSHTunnelTest, LocalPortCountsUpFrom4217ByBinding) {
    {
        // The probe only checks that no other program holds 4217; it closes at the end of the
        // block.
        Listener probe(TSSHConnection::FirstLocalPort);
        ASSERT_GE(probe.fd, 0) << "port 4217 is taken by another program";
    }
    auto t = tunnel();
    // Before any Open, LocalPort reports the first candidate, 4217.
    EXPECT_EQ(t->LocalPort(), 4217);
    {
        Listener busy(4217);
        // With 4217 held by busy, Open moves on to 4218, and a query through it proves it
        // forwards.
        EXPECT_EQ(t->Open(), 4218);
        QString error;
        MysqlPtr m = connectMysql(4218, &error);
        ASSERT_TRUE(m) << error.toStdString();
        EXPECT_EQ(query(m.get(), "SELECT 42")[0][0], "42");
        // Closed while busy still holds 4217, so the next Open below finds 4217 free.
        t->Close();
    }
    // The port only ever counts up during the tunnel's life.
    EXPECT_EQ(t->Open(), 4218);
    t->Close();

    std::vector<std::unique_ptr<Listener>> busy;
    // Occupies every candidate from 4217 to 4217 + LocalPortTries - 1.
    for (int p = 4217; p < 4217 + TSSHConnection::LocalPortTries; ++p)
        busy.push_back(std::make_unique<Listener>(p));
    auto t2 = tunnel();
    try {
        t2->Open();
        FAIL() << "opened with every candidate port taken";
    } catch (const ESSHError &e) {
        // The exact text of ESSHError when no candidate port could be bound.
        EXPECT_EQ(e.message(), "Can not use SSH tunneling: bing listen port error.");
    }
    EXPECT_FALSE(t2->Connected());
    // Port 4237, the 21st, is never tried.
    busy.clear();
    Listener only4237(4237);
    // Binding 4237 succeeds only if the tunnel left no listener there.
    EXPECT_GE(only4237.fd, 0);
}

TEST_F(SSHTunnelTest, ListenerIsNotReachableFromOtherAddresses) {
    auto t = tunnel();
    const int port = t->Open();
    EXPECT_TRUE(canConnect(htonl(INADDR_LOOPBACK), port));

    ifaddrs *list = nullptr;
    ASSERT_EQ(::getifaddrs(&list), 0);
    int checked = 0;
    for (ifaddrs *i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr_t ip = reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr;
        if ((ntohl(ip) >> 24) == 127)
            continue;
        EXPECT_FALSE(canConnect(ip, port)) << "reachable on " << inet_ntoa(in_addr{ip});
        ++checked;
    }
    ::freeifaddrs(list);
    // The skip comes after the loop, so any expectation that failed is still reported.
    if (checked == 0)
        GTEST_SKIP() << "this machine has no address besides loopback";
}

TEST_F(SSHTunnelTest, FirstLogonAsksOnceAndStoresTheKey) {
    int asked = 0;
    TSSHHostKeyInfo seen;
    QString text;
    // Counts the calls and keeps the last key and prompt, then accepts.
    auto confirm = [&](const TSSHHostKeyInfo &key, const QString &prompt) {
        ++asked;
        seen = key;
        text = prompt;
        return true;
    };
    auto first = tunnel(confirm);
    first->Open();
    first->Close();
    EXPECT_EQ(asked, 1);
    // The reported fingerprint must match one computed from the server's key file.
    EXPECT_EQ(seen.Fingerprint, serverFingerprint());
    EXPECT_EQ(seen.KeyType, "ssh-ed25519");
    // The whole prompt; the 256 bits is the key length of the ed25519 host key.
    EXPECT_EQ(text, "The authenticity of server can not be verified.\nFingerprint for the key "
                    "received from server: " +
                        serverFingerprint() +
                        ".\nKey length: 256 bits.\nAre you sure you want to continue connecting?");
    EXPECT_EQ(TSSHKnownHosts(m_knownHosts).StoredFingerprints(m_ssh.host, m_ssh.port),
              QStringList{serverFingerprint()});

    // A second tunnel over the same store finds the key and opens without asking, so the count
    // stays at 1.
    auto second = tunnel(confirm);
    second->Open();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(second->Connected());
}

TEST_F(SSHTunnelTest, DefaultStoreIsInTheDataFolder) {
    // A configuration folder of this test's own, so no real store is touched.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // DataFolder resolves under XDG_CONFIG_HOME, which the assertion below checks before the
    // tunnel writes anything.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toLocal8Bit());
    const QString file = DataFolder("Velmora") + "known_hosts";
    ASSERT_TRUE(file.startsWith(m_dir.path())) << file.toStdString();
    auto t = tunnel();
    // An empty path makes the tunnel use its default store.
    t->SetKnownHostsFile(QString());
    t->Open();
    // The default confirm accepts, so the server's key must now be stored in the default file.
    EXPECT_EQ(TSSHKnownHosts(file).StoredFingerprints(m_ssh.host, m_ssh.port),
              QStringList{serverFingerprint()});
    // Restores the environment for later tests in this process.
    qputenv("XDG_CONFIG_HOME", saved);
}

// One row of the host key table: what the store holds before, whether and how the callback
// answers, and the expected outcome.
struct HostKeyCase {
    const char *name;
    // Empty leaves no store file; ServerKey stores the server's own key; OtherKey stores a freshly
    // generated key under the server's entry.
    enum { Empty, ServerKey, OtherKey } store;
    // NoCallback passes an empty TSSHHostKeyConfirm, the unattended case; Accept and Cancel make
    // the callback return true or false.
    enum { NoCallback, Accept, Cancel } answer;
    // Whether Open must leave the tunnel connected.
    bool opens;
    // Whether the callback must be called exactly once (true) or never (false).
    bool asks;
    QStringList messageParts; // "$SERVER" and "$STORED" stand for the two fingerprints
};

// Lets gtest print a case by its name.
void PrintTo(const HostKeyCase &c, std::ostream *os) {
    *os << c.name;
}

// Inherits the fixture, so each case gets its own lock, temporary store and server checks.
class SSHHostKeyTest : public SSHTunnelTest, public ::testing::WithParamInterface<HostKeyCase> {};

TEST_P(SSHHostKeyTest, KeyCheck) {
    const HostKeyCase &c = GetParam();
    QString storedFingerprint;
    // The store is written before the tunnel exists, and storeBefore records it to detect changes
    // by a refused key.
    if (c.store == HostKeyCase::ServerKey) {
        writeStore(serverKeyLine());
    } else if (c.store == HostKeyCase::OtherKey) {
        ssh_key other = nullptr;
        ASSERT_EQ(ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &other), SSH_OK);
        char *b64 = nullptr;
        ssh_pki_export_pubkey_base64(other, &b64);
        writeStore(QByteArray("ssh-ed25519 ") + b64);
        storedFingerprint = fingerprint(other);
        ssh_string_free_char(b64);
        ssh_key_free(other);
    }
    const QByteArray storeBefore = readStore();

    int asked = 0;
    // Left empty for NoCallback, so the tunnel receives no callback at all.
    TSSHHostKeyConfirm confirm;
    if (c.answer != HostKeyCase::NoCallback)
        confirm = [&](const TSSHHostKeyInfo &, const QString &) {
            // Counts calls and answers as the case says.
            ++asked;
            return c.answer == HostKeyCase::Accept;
        };
    auto t = tunnel(confirm);
    QString message;
    try {
        // A refused Open throws ESSHError; message stays empty when it succeeds.
        t->Open();
    } catch (const ESSHError &e) {
        message = e.message();
    }
    EXPECT_EQ(t->Connected(), c.opens) << message.toStdString();
    EXPECT_EQ(asked, c.asks ? 1 : 0);
    // Each expected part must appear somewhere in the error message, after its placeholders are
    // filled in.
    for (QString part : c.messageParts) {
        part.replace("$SERVER", serverFingerprint()).replace("$STORED", storedFingerprint);
        // "$HOST" becomes "host:port", as in the store entries.
        part.replace("$HOST", QStringLiteral("%1:%2").arg(m_ssh.host).arg(m_ssh.port));
        EXPECT_TRUE(message.contains(part))
            << message.toStdString() << "\nlacks " << part.toStdString();
    }
    // Every refusal, including the empty-store ones, must leave the store byte for byte as before.
    if (!c.opens) {
        EXPECT_EQ(readStore(), storeBefore) << "a refused key changed the store";
    }
}

// In the last case the callback would accept, yet a key differing from the stored one is refused
// without asking, and the message names both fingerprints.
INSTANTIATE_TEST_SUITE_P(Cases, SSHHostKeyTest,
                         ::testing::Values(HostKeyCase{"KnownKeyOpensSilently",
                                                       HostKeyCase::ServerKey,
                                                       HostKeyCase::NoCallback,
                                                       true,
                                                       false,
                                                       {}},
                                           HostKeyCase{
                                               "UnattendedRefusesUnknownKey",
                                               HostKeyCase::Empty,
                                               HostKeyCase::NoCallback,
                                               false,
                                               false,
                                               {"$HOST", "$SERVER", "log on once interactively"}},
                                           HostKeyCase{"CancelRefusesUnknownKey",
                                                       HostKeyCase::Empty,
                                                       HostKeyCase::Cancel,
                                                       false,
                                                       true,
                                                       {"$HOST", "not accepted"}},
                                           HostKeyCase{"ChangedKeyIsRefusedNotAsked",
                                                       HostKeyCase::OtherKey,
                                                       HostKeyCase::Accept,
                                                       false,
                                                       false,
                                                       {"$HOST", "$STORED", "$SERVER"}}),
                         [](const auto &info) { return std::string(info.param.name); });

// One way Open can fail, and a part of the reason expected in its message.
struct FailureCase {
    const char *name;
    enum { WrongPassword, NoSSHServer, NothingAtDestination } kind;
    const char *messagePart; // from libssh or the SSH server
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.name;
}

class SSHFailureTest : public SSHTunnelTest, public ::testing::WithParamInterface<FailureCase> {};

// Storing the server's key first lets the key check pass, so the failure comes from the step the
// case breaks.
TEST_P(SSHFailureTest, OpenFailsWithTheReason) {
    const FailureCase &c = GetParam();
    writeStore(serverKeyLine());
    auto t = tunnel();
    TSSHConnectionOption o = option();
    // A wrong password fails at SSH authentication.
    if (c.kind == FailureCase::WrongPassword)
        o.Password = "not-the-password";
    // An unused port has no listener, so the TCP connection to the "SSH server" is refused.
    if (c.kind == FailureCase::NoSSHServer)
        o.Port = unusedPort();
    t->SetOption(o);
    // SSH logs on, but the server cannot reach the unused destination port, so the forwarding is
    // refused.
    if (c.kind == FailureCase::NothingAtDestination)
        t->SetDestPort(unusedPort());
    try {
        t->Open();
        FAIL() << "opened";
    } catch (const ESSHError &e) {
        // The expected part is matched without regard to case.
        EXPECT_TRUE(e.message().contains(c.messagePart, Qt::CaseInsensitive))
            << e.message().toStdString();
        // The wrong password must never be echoed in the error text.
        EXPECT_FALSE(e.message().contains("not-the-password"));
    }
    EXPECT_FALSE(t->Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SSHFailureTest,
    ::testing::Values(FailureCase{"WrongPassword", FailureCase::WrongPassword, "Access denied"},
                      FailureCase{"NoSSHServer", FailureCase::NoSSHServer, "Connection refused"},
                      FailureCase{"NothingAtDestination", FailureCase::NothingAtDestination,
                                  "Connection refused"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
