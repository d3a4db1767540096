// A file writer over a byte stream in one of the session encodings, with its byte-order mark.
#pragma once

#include "FileWriter.h"

#include <QByteArray>
#include <memory>

class QFile;

namespace velmora {

class TFlatFileWriter : public TFileWriter {
public:
    TFlatFileWriter();
    ~TFlatFileWriter() override;

    // Creates the folder when missing, keeps an existing file as FileName + ".bak" (replacing
    // an older ".bak"), creates the file anew and writes the encoding's byte-order mark.
    // Throws EInOutError when any step fails; an existing file is never emptied in place.
    void OpenFile();
    // Throws EInOutError when the file is not open or the bytes cannot be written.
    void WriteText(const QString &text);
    void CloseFile();
    bool IsOpen() const { return m_stream != nullptr; }

    void AfterWork() override { CloseFile(); }

    // The bytes of text in an encoding: "ANSI" → Windows-1252 with '?' for what it lacks;
    // a name containing "UTF-8" → UTF-8; "Unicode Big Endian" → UTF-16BE; any other name →
    // UTF-16LE.
    static QByteArray EncodeText(const QString &text, const QString &encoding);
    // EF BB BF for "UTF-8 + BOM", FF FE for "Unicode", FE FF for "Unicode Big Endian", else none.
    static QByteArray ByteOrderMark(const QString &encoding);
    static QByteArray ToWindows1252(const QString &text);

private:
    std::unique_ptr<QFile> m_stream;
};

} // namespace velmora
