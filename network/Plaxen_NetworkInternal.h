#pragma once
// What the network object's source files share and nobody else uses: the fixed numbers of its
// protocol and sockets, and the readers and writers of message payloads.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Plaxen::NetworkInternal {

// The group every network object has; messages for everybody name it by this number.
constexpr uint32_t AllPlayersNumber = 1;
// Socket ids of the network object's session.
constexpr int SocketDiscovery = 1;
constexpr int SocketServer = 2;
constexpr int SocketClient = 3;
constexpr int SocketHostDatagram = 4;
constexpr int SocketClientDatagram = 5;
// A player record's size without the name's bytes and zero.
constexpr uint32_t PlayerRecordFixed = 21;
// A session record's size before the session name.
constexpr uint32_t SessionRecordFixed = 29;

// Reads a received payload; every read checks what is left.
class PayloadReader {
public:
    PayloadReader(const unsigned char* data, uint32_t size) : m_data(data), m_size(data ? size : 0) {}
    bool Bytes(void* out, uint32_t count)
    {
        if (Remaining() < count)
            return false;
        if (count)
            std::memcpy(out, m_data + m_position, count);
        m_position += count;
        return true;
    }
    bool U32(uint32_t& value) { return Bytes(&value, 4); }
    bool I32(int32_t& value) { return Bytes(&value, 4); }
    // Text up to its zero byte, which must lie within the payload.
    bool Text(std::string& out)
    {
        const uint32_t left = Remaining();
        const void* zero = left ? std::memchr(m_data + m_position, 0, left) : nullptr;
        if (!zero)
            return false;
        const auto length = static_cast<uint32_t>(static_cast<const unsigned char*>(zero) - (m_data + m_position));
        out.assign(reinterpret_cast<const char*>(m_data + m_position), length);
        m_position += length + 1;
        return true;
    }
    bool Skip(uint32_t count)
    {
        if (Remaining() < count)
            return false;
        m_position += count;
        return true;
    }
    const unsigned char* Here() const { return m_data ? m_data + m_position : nullptr; }
    uint32_t Remaining() const { return m_size - m_position; }

private:
    const unsigned char* m_data;
    uint32_t m_size;
    uint32_t m_position = 0;
};

// Builds an outgoing payload.
class Payload {
public:
    void U32(uint32_t value) { Bytes(&value, 4); }
    void I32(int32_t value) { Bytes(&value, 4); }
    void U8(uint8_t value) { Bytes(&value, 1); }
    void Text(const std::string& text) { Bytes(text.c_str(), static_cast<uint32_t>(text.size()) + 1); }
    void Bytes(const void* data, uint32_t count)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        if (count)
            m_bytes.insert(m_bytes.end(), bytes, bytes + count);
    }
    const unsigned char* Data() const { return m_bytes.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
    std::vector<unsigned char>& Vector() { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
};

} // namespace Plaxen::NetworkInternal
