#include "network/Network_Engine.h"

#include <arpa/inet.h>

#include <cstring>

namespace Network {

SocketAddress::SocketAddress()
{
    std::memset(&m_address, 0, sizeof(m_address));
    m_address.sin_family = AF_INET;
}

uint8_t SocketAddress::GetAddressByte(int n) const
{
    if (n < 1 || n > 4)
        return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&m_address.sin_addr.s_addr);
    return bytes[n - 1];
}

Core::String SocketAddress::ToString() const { return m_text + " : " + Core::ToString(GetPort()); }

void SocketAddress::UpdateText()
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &m_address.sin_addr, text, sizeof(text));
    m_text = text;
}

void SocketAddress::GetBytes(unsigned char out[ByteCount]) const { std::memcpy(out, &m_address, ByteCount); }

void SocketAddress::SetBytes(const unsigned char in[ByteCount]) { std::memcpy(&m_address, in, ByteCount); }

} // namespace Network
