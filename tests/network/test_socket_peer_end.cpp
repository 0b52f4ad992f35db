// A peer's end as a session meets it while answering the peer: an answer to a peer that has gone
// fails, but what the peer sent before its end still reaches the owner, whole and in order, and
// only then the end. The owner cannot know the peer went: the end lies behind messages it has not
// taken yet.
#include <gtest/gtest.h>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetworkTestSupport.h"
#include "network/Network_Engine.h"

using namespace NetTest;
using Network::SessionEvent;
using Network::SocketAddress;
using Network::Vek_Session;

namespace {

// The peer's burst: tiny messages, each numbered by its type.
constexpr uint32_t BurstCount = 6000;

std::vector<unsigned char> Burst()
{
    std::vector<unsigned char> bytes;
    for (uint32_t n = 0; n < BurstCount; ++n) {
        const std::vector<unsigned char> message = Numbered(n, n, 12);
        bytes.insert(bytes.end(), message.begin(), message.end());
    }
    return bytes;
}

// The receiving session and its owner, who takes a few events at a time and answers every message
// from the peer as a game would.
struct Answerer {
    static bool Handler(SessionEvent* event)
    {
        auto* self = static_cast<Answerer*>(event->session->GetUserData());
        if (!self || event->socketId != self->id)
            return true;
        if (event->kind == Network::DataReceived && !self->ended) {
            self->numbers.push_back(event->messageType);
            const std::vector<unsigned char>& answer = self->numbers.size() == 1 ? self->firstAnswer : self->answer;
            if (self->session.Send(self->id, 99, answer.data(), static_cast<uint32_t>(answer.size()), self->peer,
                                   nullptr))
                ++self->answered;
            else
                ++self->refused;
        } else if (event->kind == Network::SendResult && event->failed) {
            ++self->refused;
        } else if (event->kind == self->closedKind) {
            self->ended = true;
            self->endedAfter = self->numbers.size();
        } else if (event->kind == Network::DataReceived) {
            self->afterEnd = true;
        }
        return true;
    }

    Answerer()
    {
        EXPECT_TRUE(session.Start("answerer", "", false, &Handler, 0, false, 0, 0, 1));
        session.SetUserData(this);
    }
    ~Answerer() { session.Stop(); }
    // Takes a few events, then lets a millisecond go by: slower than the peer sends.
    void TakeSome()
    {
        for (int i = 0; i < 16; ++i) {
            int dispatched = 0, remaining = 0;
            session.PumpEvents(0, 0, dispatched, remaining);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int id = 2;
    int closedKind = Network::ConnectionClosed;
    SocketAddress peer;
    std::vector<unsigned char> firstAnswer = std::vector<unsigned char>(2, 'k');
    std::vector<unsigned char> answer = std::vector<unsigned char>(2, 'k');
    std::vector<uint32_t> numbers;
    std::size_t answered = 0;
    std::size_t refused = 0;
    bool ended = false;
    std::size_t endedAfter = 0;
    bool afterEnd = false;
    Vek_Session session;
};

// How the peer ends.
enum class End {
    // A plain socket: everything its kernel held was taken, then it closes; with answerWaits, once
    // the first answer (too large for the kernels) has begun to arrive.
    Closes,
    // A plain socket ends its sending, and closes once an answer arrives, unread.
    HalfClosesThenCloses,
    // A session's stream: a close, a waiting close, the session's Stop.
    SessionCloses,
    SessionClosesWaiting,
    SessionStops,
};

bool Readable(int handle)
{
    pollfd p{handle, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// Bytes the socket's kernel holds that its peer has not acknowledged yet.
int KernelHeld(int handle)
{
    int held = 0;
    return ioctl(handle, SIOCOUTQ, &held) == 0 ? held : -1;
}

TEST(PeerEnd, WhatAPeerSentBeforeItWentReachesTheOwnerThoughAnAnswerFailed)
{
    const struct {
        const char* name;
        End end;
        bool answererOwnsSocket;
        bool answerWaits;
        // The answers go out from the session thread (QueueSends).
        bool queued;
    } cases[] = {
        {"peer closes, connection", End::Closes, false, false, false},
        {"peer closes while an answer waits, own socket", End::Closes, true, true, false},
        {"peer closes, answers queued, own socket", End::Closes, true, false, true},
        {"peer half-closes, own socket", End::HalfClosesThenCloses, true, false, false},
        {"peer's session closes, connection", End::SessionCloses, false, false, false},
        {"peer's session closes waiting, own socket", End::SessionClosesWaiting, true, false, false},
        {"peer's session stops, connection", End::SessionStops, false, false, false},
        {"peer's session stops, own socket", End::SessionStops, true, false, false},
    };
    const std::vector<unsigned char> burst = Burst();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answerer answerer;
        if (c.answerWaits)
            answerer.firstAnswer.assign(8u << 20, 'A');
        const bool plain = c.end == End::Closes || c.end == End::HalfClosesThenCloses;

        // The stream between them: the answerer's own socket 7 connected to the peer's listener, or
        // a connection on the answerer's server (socket 2).
        std::unique_ptr<RawListener> listener;
        std::unique_ptr<RawPeer> raw;
        std::unique_ptr<Session> sender;
        int senderId = 7;
        SocketAddress senderTo;
        if (plain)
            listener = std::make_unique<RawListener>(c.answerWaits ? 4096 : 0);
        else
            sender = std::make_unique<Session>();
        if (c.answererOwnsSocket) {
            SocketAddress server;
            if (plain) {
                server = listener->GetAddress();
            } else {
                ASSERT_TRUE(sender->session->StartServer(Loopback(), 4));
                ASSERT_TRUE(sender->session->GetLocalAddress(2, server));
            }
            const uint32_t flags = Network::WatchRead | (c.queued ? uint32_t{Network::QueueSends} : 0u);
            ASSERT_NE(answerer.session.OpenSocket(7, Network::SocketStream, SocketAddress(), flags, 0), nullptr);
            ASSERT_TRUE(answerer.session.Connect(7, server));
            answerer.id = 7;
            answerer.closedKind = Network::SocketClosed;
            answerer.peer = server;
            if (plain) {
                raw = std::make_unique<RawPeer>(listener->Accept());
            } else {
                ASSERT_TRUE(answerer.session.GetLocalAddress(7, senderTo));
                ASSERT_TRUE(sender->Pump([&] { return sender->session->HasConnection(2, senderTo); }));
                senderId = 2;
            }
        } else {
            SocketAddress server;
            ASSERT_TRUE(answerer.session.StartServer(Loopback(), 4));
            ASSERT_TRUE(answerer.session.GetLocalAddress(2, server));
            if (plain) {
                raw = std::make_unique<RawPeer>(server);
                answerer.peer = raw->GetAddress();
            } else {
                ASSERT_NE(sender->session->OpenSocket(7, Network::SocketStream, SocketAddress(), Network::WatchRead, 0),
                          nullptr);
                ASSERT_TRUE(sender->session->Connect(7, server));
                ASSERT_TRUE(sender->session->GetLocalAddress(7, answerer.peer));
                senderTo = server;
            }
            ASSERT_TRUE(PumpUntil(&answerer.session, [&] { return answerer.session.HasConnection(2, answerer.peer); }));
        }

        // The peer sends its burst and ends.
        std::thread closing;
        if (plain) {
            ASSERT_TRUE(raw->Send(burst));
            if (c.end == End::HalfClosesThenCloses) {
                ASSERT_EQ(shutdown(raw->GetHandle(), SHUT_WR), 0);
            }
            // Everything it sent is with the answerer's kernel.
            ASSERT_TRUE(PollUntil([&] { return KernelHeld(raw->GetHandle()) == 0; }, {}, 20000));
            if (c.end == End::Closes && !c.answerWaits)
                raw->Close();
        } else {
            for (uint32_t n = 0; n < BurstCount; ++n) {
                ASSERT_TRUE(sender->session->Send(senderId, n, &n, 4, senderTo, nullptr)) << n;
            }
            closing = std::thread([&, end = c.end, id = senderId, to = senderTo] {
                if (end == End::SessionStops)
                    sender->session->Stop();
                else if (id == 2)
                    sender->session->CloseConnection(id, to, end == End::SessionClosesWaiting);
                else
                    sender->session->CloseSocket(id, end == End::SessionClosesWaiting);
            });
        }

        // The answerer's owner takes what came, answering each, until it hears of the end.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!answerer.ended && std::chrono::steady_clock::now() < deadline) {
            answerer.TakeSome();
            // A plain peer that waits for an answer closes without reading it: a reset.
            if (raw && raw->GetHandle() >= 0 && (c.answerWaits || c.end == End::HalfClosesThenCloses) &&
                Readable(raw->GetHandle()))
                raw->Close();
        }
        if (closing.joinable())
            closing.join();
        EXPECT_TRUE(answerer.ended);
        EXPECT_GT(answerer.refused, 0u) << "no answer failed: the peer's end was never met";
        EXPECT_EQ(answerer.numbers.size(), BurstCount) << answerer.answered << " answers accepted, "
                                                       << answerer.refused << " failed";
        EXPECT_EQ(answerer.endedAfter, BurstCount);
        EXPECT_FALSE(answerer.afterEnd);
        bool inOrder = true;
        for (uint32_t n = 0; n < answerer.numbers.size(); ++n)
            inOrder = inOrder && answerer.numbers[n] == n;
        EXPECT_TRUE(inOrder);
    }
}

} // namespace
