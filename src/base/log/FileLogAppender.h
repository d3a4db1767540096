// Appends one time-stamped line per message to a text file.
#pragma once

#include "LogAppender.h"

namespace velmora {

class TFileLogAppender : public TLogAppender {
public:
    explicit TFileLogAppender(QString fileName) : m_fileName(std::move(fileName)) {}

    // Opens the file (creating it), writes "[stamp] text\r\n" in the local 8-bit encoding and
    // closes it again, so the file may be read, moved or deleted between messages. An empty
    // file name writes nothing. Throws EInOutError when the file cannot be written.
    void Append(const QString &text) override;

    const QString &FileName() const { return m_fileName; }

private:
    QString m_fileName;
};

} // namespace velmora
