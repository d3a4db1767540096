// libFuzzer target: arbitrary bytes as a session file. Loading must either give a session or
// fail with an EVelmora that names the file; a loaded session must save and reload equal.
#include "session/ConvertSession.h"
#include "session/SessionObjectFactory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace velmora;

namespace {
TTessaroSessionObjectFactory &factory() {
    static TTessaroSessionObjectFactory f;
    return f;
}

QTemporaryDir &folder() {
    static QTemporaryDir dir;
    return dir;
}

[[noreturn]] void fail(const char *what, const QString &detail) {
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *const extensions[] = {".uld", ".ulq", ".uls", ".ula", ".dat"};
    const char *extension = extensions[size ? data[0] % 5 : 0];
    const QString path = folder().filePath(QStringLiteral("in") + QLatin1String(extension));
    const QString copy = folder().filePath(QStringLiteral("out") + QLatin1String(extension));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    std::unique_ptr<TConvertSession> session;
    try {
        session = factory().LoadSession(path);
    } catch (const EVelmora &e) {
        if (!e.message().contains(path))
            fail("error without the file name", e.message());
        return 0;
    }
    QFile::remove(copy);
    try {
        session->SaveToFile(copy);
    } catch (const EVelmora &) {
        return 0; // a value that cannot be written (a line break) is refused, not corrupted
    }
    auto reloaded = factory().NewSession(session->ConvertTypeOptions().Copy());
    try {
        reloaded->Load(copy);
    } catch (const EVelmora &e) {
        fail("saved session does not load", e.message());
    }
    if (!reloaded->Equals(*session))
        fail("saved session reloads different", copy);
    return 0;
}
