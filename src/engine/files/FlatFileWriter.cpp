/*
 * Turns text into bytes for the writer's Encoding and owns at most one open QFile. OpenFile moves
 * an existing file aside to ".bak", creates a new one and writes the byte-order mark. WriteText
 * encodes each piece and needs OpenFile to have run first. CloseFile flushes and drops the handle;
 * AfterWork calls it.
 */
#include "FlatFileWriter.h"

#include "base/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

namespace velmora {

namespace {

// The whole name must match, ignoring case.
bool isEncoding(const QString &encoding, const char *name) {
    return encoding.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Windows-1252 bytes 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Messages take the form: what "file": why.
EInOutError fileError(const QString &what, const QString &fileName, const QString &why) {
    return EInOutError(QStringLiteral("%1 \"%2\": %3").arg(what, fileName, why));
}

} // namespace

TFlatFileWriter::TFlatFileWriter() = default;
TFlatFileWriter::~TFlatFileWriter() = default;

QByteArray TFlatFileWriter::ToWindows1252(const QString &text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A surrogate pair is one character beyond the code page, so both code units are consumed
        // and give a single '?'.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i; // one character outside the code page: one '?'
            out.append('?');
            continue;
        }
        // Code units below 0x80 and from 0xA0 to 0xFF are written as their own byte value.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.append(char(c));
            continue;
        }
        // Other units are looked up in the table, where index k stands for byte 0x80 + k. Zero
        // entries never match. Anything not found, a lone surrogate included, stays '?'.
        char byte = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] != 0 && kCp1252High[k] == c)
                byte = char(0x80 + k);
        out.append(byte);
    }
    return out;
}

QByteArray TFlatFileWriter::EncodeText(const QString &text, const QString &encoding) {
    if (isEncoding(encoding, "ANSI"))
        return ToWindows1252(text);
    // "ANSI" is checked first. Any name containing "UTF-8" lands here, "UTF-8 + BOM" as well,
    // since the mark comes from ByteOrderMark and not from here.
    if (encoding.contains(QLatin1String("UTF-8"), Qt::CaseInsensitive))
        return text.toUtf8();
    // Only the exact name "Unicode Big Endian" gives big-endian. Every other name, unknown ones
    // included, gives little-endian.
    QStringEncoder encoder(isEncoding(encoding, "Unicode Big Endian") ? QStringConverter::Utf16BE
                                                                      : QStringConverter::Utf16LE);
    return encoder.encode(text);
}

QByteArray TFlatFileWriter::ByteOrderMark(const QString &encoding) {
    if (isEncoding(encoding, "UTF-8 + BOM"))
        return QByteArray("\xEF\xBB\xBF", 3);
    if (isEncoding(encoding, "Unicode"))
        return QByteArray("\xFF\xFE", 2);
    if (isEncoding(encoding, "Unicode Big Endian"))
        return QByteArray("\xFE\xFF", 2);
    return QByteArray();
}

void TFlatFileWriter::OpenFile() {
    // Closing the earlier file first may throw when its pending data cannot be flushed.
    CloseFile();
    const QString &name = FileName();
    // A name of only blanks is refused too.
    if (name.trimmed().isEmpty())
        throw EInOutError(QStringLiteral("No file name to write to"));
    const QFileInfo info(name);
    if (info.isDir())
        throw fileError(QStringLiteral("Cannot write"), name, QStringLiteral("it is a folder"));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath()))
        throw fileError(QStringLiteral("Cannot create the folder of"), name,
                        QStringLiteral("mkpath failed"));
    // The old file is renamed instead of truncated, so its content survives a failed run. An older
    // ".bak" is removed first because QFile::rename does not overwrite an existing target.
    if (info.exists()) {
        const QString bak = name + QStringLiteral(".bak");
        if (QFile::exists(bak) && !QFile::remove(bak))
            throw fileError(QStringLiteral("Cannot remove"), bak, QStringLiteral("remove failed"));
        QFile old(name);
        if (!old.rename(bak))
            throw fileError(QStringLiteral("Cannot rename"), name, old.errorString());
    }
    auto file = std::make_unique<QFile>(name);
    // NewOnly makes the open fail when a file appears at the name again, so an existing file is
    // never emptied.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw fileError(QStringLiteral("Cannot create"), name, file->errorString());
    // The file is stored only after a successful open, so IsOpen stays false when creating it
    // fails.
    m_stream = std::move(file);
    // The mark is written once, before any text. It is empty for "ANSI", "UTF-8" and unknown
    // names.
    const QByteArray bom = ByteOrderMark(Encoding());
    if (!bom.isEmpty()) {
        if (m_stream->write(bom) != bom.size())
            throw fileError(QStringLiteral("Cannot write"), name, m_stream->errorString());
    }
}

void TFlatFileWriter::WriteText(const QString &text) {
    if (!m_stream)
        throw EInOutError(QStringLiteral("The file \"%1\" is not open").arg(FileName()));
    const QByteArray bytes = EncodeText(text, Encoding());
    // A short write counts as a failure.
    if (m_stream->write(bytes) != bytes.size())
        throw fileError(QStringLiteral("Cannot write"), m_stream->fileName(),
                        m_stream->errorString());
}

void TFlatFileWriter::CloseFile() {
    if (!m_stream)
        return;
    // The pointer is moved out first, so the writer counts as closed even when the flush error
    // below throws; a second CloseFile then returns at once.
    std::unique_ptr<QFile> file = std::move(m_stream);
    const bool flushed = file->flush();
    file->close();
    if (!flushed)
        throw fileError(QStringLiteral("Cannot write"), file->fileName(), file->errorString());
}

} // namespace velmora
