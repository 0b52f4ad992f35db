#pragma once
// The socket engine's shared records. Sessions, sockets and their threads come with the
// networking work; the framework's network object is built on these records already.
#include <netinet/in.h>

#include <cstdint>

#include "core/Core_String.h"

namespace Network {

// An IPv4 address in the sockets API's 16-byte layout, with the text it was built from (or its
// dotted form). Equal when port and address are equal; family and text are ignored.
class SocketAddress {
public:
    SocketAddress();

    uint16_t GetPort() const { return ntohs(m_address.sin_port); }
    // The 4-byte address as stored (network byte order).
    uint32_t GetAddress() const { return m_address.sin_addr.s_addr; }
    // Byte n (1 to 4, in address order); any other n yields 0.
    uint8_t GetAddressByte(int n) const;
    const Core::String& GetText() const { return m_text; }
    // "192.168.0.7 : 3000".
    Core::String ToString() const;
    void UpdateText();

    // The 16 bytes as they travel in player and session records.
    static constexpr std::size_t ByteCount = 16;
    void GetBytes(unsigned char out[ByteCount]) const;
    void SetBytes(const unsigned char in[ByteCount]);
    const sockaddr_in& GetSocketAddress() const { return m_address; }
    void SetSocketAddress(const sockaddr_in& address) { m_address = address; }

    friend bool operator==(const SocketAddress& a, const SocketAddress& b)
    {
        return a.m_address.sin_port == b.m_address.sin_port && a.m_address.sin_addr.s_addr == b.m_address.sin_addr.s_addr;
    }

private:
    sockaddr_in m_address;
    Core::String m_text;
};

static_assert(sizeof(sockaddr_in) == SocketAddress::ByteCount, "the record layout is the 16-byte IPv4 form");

} // namespace Network
