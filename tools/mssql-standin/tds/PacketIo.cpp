/*
 * Turns a socket's byte stream into TDS messages and back. PacketReader keeps a 64 KiB receive
 * buffer in which m_pos..m_end is unread data and m_left is the payload the current packet still
 * owes. The inline read and u8 fast paths in the header take bytes in place and fall back to
 * readSlow, which crosses packet boundaries through nextPacket. beginMessage must come before a
 * message is read, and it discards whatever the previous handler left unread. PacketWriter builds
 * packets in m_buf with a header slot per packet, fills each header in closePacket and sends
 * batches in flush, so the calls must run begin, then writes, then end.
 */
#include "PacketIo.h"

#include "Protocol.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace standin::tds {

namespace {
constexpr size_t HeaderSize = 8;
constexpr size_t ReadBufferSize = 64 * 1024;
constexpr size_t WriteFlushThreshold = 64 * 1024;
} // namespace

PacketReader::PacketReader(int fd) : m_fd(fd), m_buf(ReadBufferSize) {}

bool PacketReader::fill(bool mayBlock) {
    // When everything has been consumed, the buffer rewinds to the start. When unread data reaches
    // the buffer's end, the tail moves to the front so recv has room. Otherwise new bytes go after
    // m_end, even if consumed bytes lie in front.
    if (m_pos == m_end) {
        m_pos = m_end = 0;
    } else if (m_end == m_buf.size()) {
        std::memmove(m_buf.data(), m_buf.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    for (;;) {
        ssize_t n =
            ::recv(m_fd, m_buf.data() + m_end, m_buf.size() - m_end, mayBlock ? 0 : MSG_DONTWAIT);
        if (n > 0) {
            m_end += static_cast<size_t>(n);
            return true;
        }
        // A zero-byte recv is an orderly close by the peer, and m_closed lets awaitData stop
        // polling.
        if (n == 0) {
            m_closed = true;
            return false;
        }
        if (errno == EINTR)
            continue;
        // A non-blocking attempt that found nothing returns false without marking the connection
        // closed; any other error counts as a close.
        if (!mayBlock && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        m_closed = true;
        return false;
    }
}

std::chrono::microseconds PacketReader::s_pollTime{0};

void PacketReader::setPollTime(std::chrono::microseconds t) {
    s_pollTime = t;
}

// Waking a sleeping thread costs more than a small request does on small machines, so a client
// that sends its next request at once is served sooner when the socket is polled for a short
// while. Polling goes on only while the client's requests keep arriving within that time.
bool PacketReader::awaitData() {
    if (s_pollTime.count() <= 0)
        return fill(true);
    auto start = std::chrono::steady_clock::now();
    // While polling, non-blocking reads repeat until data arrives, the peer closes or the poll
    // time is spent, and only then does the thread block.
    if (m_polling) {
        do {
            if (fill(false))
                return true;
            if (m_closed)
                return false;
        } while (std::chrono::steady_clock::now() - start < s_pollTime);
        m_polling = false;
    }
    bool ok = fill(true);
    // Polling stays on for the next call only if this blocking wait took less than the poll time.
    // With 50 µs, a request that arrives after 20 µs turns it on, and one that arrives after 5 ms
    // leaves it off.
    m_polling = std::chrono::steady_clock::now() - start < s_pollTime;
    return ok;
}

void PacketReader::nextPacket() {
    while (m_end - m_pos < HeaderSize) {
        if (!fill(true))
            throw ProtocolError("connection closed inside a message");
    }
    const auto *h = reinterpret_cast<const uint8_t *>(m_buf.data() + m_pos);
    // The big-endian length in header bytes 2–3 counts the 8-byte header too, so a length of 8 is
    // an empty packet and 4096 carries 4088 payload bytes.
    size_t length = (size_t(h[2]) << 8) | h[3];
    if (length < HeaderSize)
        throw ProtocolError("bad packet length");
    m_type = h[0];
    m_status = h[1];
    m_last = (h[1] & StatusEom) != 0;
    m_left = length - HeaderSize;
    m_pos += HeaderSize;
}

bool PacketReader::beginMessage() {
    // Discard what the previous handler did not consume.
    if (m_left || !m_last)
        skipMessage();
    // An empty buffer means no new message has begun, so a close there is an orderly end and
    // returns false; a close after part of a header is an error.
    while (m_end - m_pos < HeaderSize) {
        if (!(m_end == m_pos ? awaitData() : fill(true))) {
            if (m_end == m_pos)
                return false;
            throw ProtocolError("connection closed inside a packet header");
        }
    }
    nextPacket();
    return true;
}

bool PacketReader::atEnd() {
    // Steps over packets with no payload, so a message whose last packets are empty still reports
    // its end.
    while (m_left == 0) {
        if (m_last)
            return true;
        nextPacket();
    }
    return false;
}

void PacketReader::readSlow(void *dst, size_t n) {
    auto *out = static_cast<char *>(dst);
    while (n > 0) {
        if (m_left == 0) {
            if (m_last)
                throw ProtocolError("message shorter than its content says");
            nextPacket();
            continue;
        }
        if (m_pos == m_end && !fill(true))
            throw ProtocolError("connection closed inside a message");
        // Takes the smallest of what is wanted, what the packet still holds and what is buffered.
        // A null dst only advances, which is how skip works.
        size_t take = std::min({n, m_left, m_end - m_pos});
        if (out) {
            std::memcpy(out, m_buf.data() + m_pos, take);
            out += take;
        }
        m_pos += take;
        m_left -= take;
        n -= take;
    }
}

void PacketReader::skip(size_t n) {
    read(nullptr, n);
}

void PacketReader::skipMessage() {
    for (;;) {
        while (m_left > 0) {
            if (m_pos == m_end && !fill(true))
                throw ProtocolError("connection closed inside a message");
            size_t take = std::min(m_left, m_end - m_pos);
            m_pos += take;
            m_left -= take;
        }
        if (m_last)
            return;
        nextPacket();
    }
}

uint64_t PacketReader::u64() {
    uint64_t lo = u32();
    uint64_t hi = u32();
    return lo | (hi << 32);
}

uint16_t PacketReader::u16be() {
    uint8_t b[2];
    read(b, 2);
    return uint16_t((b[0] << 8) | b[1]);
}

void PacketReader::append(std::string &out, size_t n) {
    // Grows with the data actually received, so that a length field cannot make us allocate
    // more than the client sends.
    constexpr size_t Step = 1 << 20;
    // For a 3 MiB n, out grows three times by 1 MiB, and each step is read before the next one
    // grows it, so a short message throws after at most one unfilled MiB.
    while (n > 0) {
        size_t take = std::min(n, Step);
        size_t old = out.size();
        out.resize(old + take);
        read(out.data() + old, take);
        n -= take;
    }
}

void PacketReader::appendRest(std::string &out) {
    while (!atEnd()) {
        if (m_pos == m_end && !fill(true))
            throw ProtocolError("connection closed inside a message");
        size_t take = std::min(m_left, m_end - m_pos);
        out.append(m_buf.data() + m_pos, take);
        m_pos += take;
        m_left -= take;
    }
}

uint8_t PacketReader::peekU8() {
    if (atEnd())
        throw ProtocolError("message shorter than its content says");
    if (m_pos == m_end && !fill(true))
        throw ProtocolError("connection closed inside a message");
    return static_cast<uint8_t>(m_buf[m_pos]);
}

bool PacketReader::pollAttention() {
    // Only between messages: inside one, the buffered bytes are its own payload.
    if (m_left != 0 || !m_last)
        return false;
    // With fewer than a header's bytes buffered, it checks the socket with a zero timeout and
    // takes only what has already arrived.
    if (m_end - m_pos < HeaderSize) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN))
            return false;
        fill(false);
        if (m_end - m_pos < HeaderSize)
            return false;
    }
    // Byte 0 of the buffered header is the packet type. An attention message is read through and
    // dropped, so the next beginMessage starts after it.
    if (static_cast<uint8_t>(m_buf[m_pos]) != PktAttention)
        return false;
    nextPacket();
    skipMessage();
    return true;
}

PacketWriter::PacketWriter(int fd) : m_fd(fd) {
    m_buf.reserve(WriteFlushThreshold + 32768);
}

void PacketWriter::setPacketSize(size_t size) {
    m_packetSize = size;
}

// Reserves a whole packet, header included, at the end of m_buf; closePacket later writes the
// header and trims the unused tail.
void PacketWriter::startPacket() {
    m_pktStart = m_buf.size();
    m_buf.resize(m_pktStart + m_packetSize);
    m_cur = m_pktStart + HeaderSize;
    m_limit = m_pktStart + m_packetSize;
}

void PacketWriter::begin(uint8_t type) {
    m_type = type;
    m_packetId = 1;
    m_inMessage = true;
    m_buf.clear();
    startPacket();
}

void PacketWriter::closePacket(bool eom) {
    size_t len = m_cur - m_pktStart;
    auto *h = reinterpret_cast<uint8_t *>(m_buf.data() + m_pktStart);
    h[0] = m_type;
    h[1] = eom ? StatusEom : 0;
    h[2] = uint8_t(len >> 8);
    h[3] = uint8_t(len);
    h[4] = h[5] = 0;
    // The id is one byte, so after packet 255 it wraps to 0.
    h[6] = m_packetId++;
    h[7] = 0;
    m_buf.resize(m_cur);
}

void PacketWriter::flush() {
    size_t off = 0;
    while (off < m_buf.size()) {
        // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
        ssize_t n = ::send(m_fd, m_buf.data() + off, m_buf.size() - off, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_buf.clear();
            throw ProtocolError("connection closed while sending");
        }
        off += static_cast<size_t>(n);
    }
    m_buf.clear();
}

void PacketWriter::put(const void *data, size_t n) {
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        if (m_cur == m_limit) {
            closePacket(false);
            // Closed packets pile up until at least 64 KiB are held, so a long response goes out
            // in large sends. With 4096-byte packets, the 16th closed packet triggers a flush.
            if (m_buf.size() >= WriteFlushThreshold)
                flush();
            startPacket();
        }
        // For example, 10000 bytes written into fresh 4096-byte packets fill 4088, 4088 and 1824
        // payload bytes.
        size_t take = std::min(n, m_limit - m_cur);
        std::memcpy(m_buf.data() + m_cur, p, take);
        m_cur += take;
        p += take;
        n -= take;
    }
}

void PacketWriter::end() {
    closePacket(true);
    flush();
    m_inMessage = false;
}

void PacketWriter::u16(uint16_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    put(b, 2);
}

void PacketWriter::u32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    put(b, 4);
}

void PacketWriter::u64(uint64_t v) {
    u32(uint32_t(v));
    u32(uint32_t(v >> 32));
}

void PacketWriter::u16be(uint16_t v) {
    uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    put(b, 2);
}

void PacketWriter::u32be(uint32_t v) {
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    put(b, 4);
}

void PacketWriter::bvarchar(const std::u16string &s) {
    // Strings longer than 255 UTF-16 units are cut to 255, and the byte count is twice the unit
    // count.
    u8(uint8_t(std::min<size_t>(s.size(), 255)));
    put(s.data(), std::min<size_t>(s.size(), 255) * 2);
}

void PacketWriter::usvarchar(const std::u16string &s) {
    u16(uint16_t(std::min<size_t>(s.size(), 65535)));
    put(s.data(), std::min<size_t>(s.size(), 65535) * 2);
}

} // namespace standin::tds
