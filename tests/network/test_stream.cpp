// A TCP connection's path in and out: framing what arrives, and what the socket takes later.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "NetworkTestSupport.h"
#include "network/Network_Engine.h"

using namespace NetTest;
using Network::SessionEvent;
using Network::SocketAddress;
using Network::Vek_Session;

namespace {

TEST(StreamBuffer, CutsAStreamBackIntoWholeMessages)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Network::StreamBuffer buffer;
    std::vector<unsigned char*> out;

    // Three in one read, in order.
    std::vector<unsigned char> bytes;
    for (const char* text : {"one", "two", "three"}) {
        auto m = Framed(1, text);
        bytes.insert(bytes.end(), m.begin(), m.end());
    }
    // Then the first half of a fourth.
    auto fourth = Framed(2, "fourth message");
    bytes.insert(bytes.end(), fourth.begin(), fourth.begin() + 5);
    ASSERT_EQ(write(pair[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_TRUE(buffer.Receive(pair[1], out));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(PayloadOf(out[0]), "one");
    EXPECT_EQ(PayloadOf(out[2]), "three");
    for (unsigned char* m : out)
        delete[] m;
    out.clear();

    // The rest arrives: one whole message.
    ASSERT_EQ(write(pair[0], fourth.data() + 5, fourth.size() - 5), static_cast<ssize_t>(fourth.size() - 5));
    ASSERT_TRUE(buffer.Receive(pair[1], out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(PayloadOf(out[0]), "fourth message");
    delete[] out[0];
    out.clear();
    EXPECT_EQ(buffer.GetHeldCount(), 0u);

    // A peer that closes is reported.
    close(pair[0]);
    EXPECT_FALSE(buffer.Receive(pair[1], out));
    close(pair[1]);
}

TEST(StreamBuffer, AHeaderNoMessageCanHaveEndsTheStream)
{
    const uint32_t lengths[] = {0, 7, Network::MaxMessageSize + 1, 0xFFFFFFFFu};
    for (uint32_t length : lengths) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        auto good = Framed(1, "ok");
        const Network::MessageHeader bad{3, length};
        std::vector<unsigned char> bytes(good);
        bytes.insert(bytes.end(), reinterpret_cast<const unsigned char*>(&bad),
                     reinterpret_cast<const unsigned char*>(&bad) + 8);
        ASSERT_EQ(write(pair[0], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        Network::StreamBuffer buffer;
        std::vector<unsigned char*> out;
        EXPECT_FALSE(buffer.Receive(pair[1], out)) << length;
        // What came before the broken header is still delivered.
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(PayloadOf(out[0]), "ok");
        delete[] out[0];
        close(pair[0]);
        close(pair[1]);
    }
}

} // namespace
