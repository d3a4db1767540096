// Reading and writing TDS messages over a socket. A message is a sequence of packets; the
// reader presents a message's payload as one byte stream without holding the whole message,
// the writer cuts what it is given into packets of the negotiated size and sends them in large
// writes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace standin::tds {

// A malformed or truncated message, or a dropped connection.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PacketReader {
public:
    explicit PacketReader(int fd);

    // Waits for the next message. Returns false when the peer closed the connection.
    bool beginMessage();
    uint8_t type() const { return m_type; }
    uint8_t status() const { return m_status; }
    // True when the current message has no more payload.
    bool atEnd();

    // Bytes inside the packet already received are taken in place; the rest waits for more.
    void read(void *dst, size_t n) {
        if (n <= m_left && n <= m_end - m_pos) {
            if (dst && n)
                std::memcpy(dst, m_buf.data() + m_pos, n);
            m_pos += n;
            m_left -= n;
            return;
        }
        readSlow(dst, n);
    }
    void skip(size_t n);
    void skipMessage();
    uint8_t u8() {
        if (m_left >= 1 && m_end > m_pos) {
            --m_left;
            return static_cast<uint8_t>(m_buf[m_pos++]);
        }
        uint8_t v;
        readSlow(&v, 1);
        return v;
    }
    uint16_t u16() {
        uint8_t b[2];
        read(b, 2);
        return uint16_t(b[0] | (b[1] << 8));
    }
    uint32_t u32() {
        uint8_t b[4];
        read(b, 4);
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
               (uint32_t(b[3]) << 24);
    }
    uint64_t u64();
    uint16_t u16be();
    // Appends n bytes to out.
    void append(std::string &out, size_t n);
    // Appends the rest of the message to out.
    void appendRest(std::string &out);
    uint8_t peekU8();

    // Between messages, while a response is being sent: true when the client sent an attention
    // packet (which is then consumed). Never blocks.
    bool pollAttention();

    // How long a connection polls for the next request before it sleeps (0: never polls).
    static void setPollTime(std::chrono::microseconds t);

private:
    void readSlow(void *dst, size_t n);
    bool fill(bool mayBlock);
    // Waits for the first bytes of the next message.
    bool awaitData();
    void nextPacket();

    static std::chrono::microseconds s_pollTime;
    bool m_polling = true;
    bool m_closed = false;

    int m_fd;
    std::vector<char> m_buf;
    size_t m_pos = 0;
    size_t m_end = 0;
    size_t m_left = 0; // payload bytes of the current packet not yet consumed
    bool m_last = true;
    uint8_t m_type = 0;
    uint8_t m_status = 0;
};

class PacketWriter {
public:
    explicit PacketWriter(int fd);

    void setPacketSize(size_t size);
    size_t packetSize() const { return m_packetSize; }

    void begin(uint8_t type);
    // Sends the rest of the message, the last packet marked end-of-message.
    void end();
    bool inMessage() const { return m_inMessage; }

    void put(const void *data, size_t n);
    void u8(uint8_t v) {
        if (m_cur < m_limit)
            m_buf[m_cur++] = static_cast<char>(v);
        else
            put(&v, 1);
    }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void u16be(uint16_t v);
    void u32be(uint32_t v);
    // B_VARCHAR / US_VARCHAR: character count then UTF-16LE text (utf16 already encoded).
    void bvarchar(const std::u16string &utf16);
    void usvarchar(const std::u16string &utf16);
    void utf16(const std::u16string &s) { put(s.data(), s.size() * 2); }

private:
    void closePacket(bool eom);
    void startPacket();
    void flush();

    int m_fd;
    std::vector<char> m_buf;
    size_t m_packetSize = 4096;
    size_t m_pktStart = 0; // offset of the current packet's header in m_buf
    size_t m_cur = 0;      // write position
    size_t m_limit = 0;    // end of the current packet's room
    uint8_t m_type = 0;
    uint8_t m_packetId = 1;
    bool m_inMessage = false;
};

} // namespace standin::tds
