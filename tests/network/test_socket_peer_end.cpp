// A peer's end as a session meets it while answering the peer: an answer to a peer that has gone
// fails, but what the peer sent before its end still reaches the owner, whole and in order, and
// only then the end. The owner cannot know the peer went: the end lies behind messages it has not
// taken yet.
#include <gtest/gtest.h>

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

// Limits under which a peer that takes nothing of a large message is never dropped for it: the
// tests meet the peer's end, which on a starved machine may come only after the limits would
// have dropped it (maxUnsentAgeMs): then it is lost with what the peer sent.
void SparePeersThatTakeNothing(Vek_Session& session)
{
    Network::SessionLimits limits = session.GetLimits();
    limits.maxUnsentBytes = 64u << 20;
    limits.maxUnsentAgeMs = 3600e3;
    limits.stallWindowMs = 3600e3;
    session.SetLimits(limits);
}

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
        if (c.answerWaits) {
            answerer.firstAnswer.assign(8u << 20, 'A');
            SparePeersThatTakeNothing(answerer.session);
        }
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

// Every way a stream's sending can end, met by every way it can be read: the stream still brings
// what the peer sent, in order, then its end is reported and its record and socket are gone. The
// owner reads a stream without WatchRead itself, an own socket or the connections of its own
// listening socket; the session's Stop ends whatever it has not read.
TEST(PeerEnd, EveryStreamEndsOnceWhatItsPeerSentHasBeenRead)
{
    enum class Read { Watched, Polled, Stopped };
    // How our sending ends: a caller's Send, the session thread's flush of a message the peer had
    // not taken, a queued send; or it does not, and only the peer's end is met.
    enum class Sending { Write, Flush, Queued, Goes };
    const struct {
        const char* name;
        bool ownSocket;
        Read read;
        Sending sending;
        // The peer resets, or ends in order (an answer then draws the reset).
        bool resets;
    } cases[] = {
        {"own socket polled, write, reset", true, Read::Polled, Sending::Write, true},
        {"own socket polled, write, orderly end", true, Read::Polled, Sending::Write, false},
        {"own socket polled, flush, reset", true, Read::Polled, Sending::Flush, true},
        {"own socket polled, queued send, reset", true, Read::Polled, Sending::Queued, true},
        {"own socket polled, orderly end", true, Read::Polled, Sending::Goes, false},
        {"own socket polled, reset", true, Read::Polled, Sending::Goes, true},
        {"own socket polled, write, stopped", true, Read::Stopped, Sending::Write, true},
        {"connection polled, write, reset", false, Read::Polled, Sending::Write, true},
        {"connection polled, flush, reset", false, Read::Polled, Sending::Flush, true},
        {"connection polled, queued send, reset", false, Read::Polled, Sending::Queued, true},
        {"connection polled, write, stopped", false, Read::Stopped, Sending::Write, true},
        {"connection watched, flush, reset", false, Read::Watched, Sending::Flush, true},
        {"connection watched, queued send, reset", false, Read::Watched, Sending::Queued, true},
    };
    constexpr uint32_t Count = 64;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session owner;
        ASSERT_TRUE(owner.started);
        // A watched stream is read no further than the owner takes: the end waits behind the rest.
        Network::SessionLimits limits = owner.session->GetLimits();
        limits.maxUndeliveredEvents = 8;
        owner.session->SetLimits(limits);
        if (c.sending == Sending::Flush)
            SparePeersThatTakeNothing(*owner.session);
        const uint32_t flags = (c.read == Read::Watched ? uint32_t{Network::WatchRead} : 0u) |
                               (c.sending == Sending::Queued ? uint32_t{Network::QueueSends} : 0u);
        PeerStream stream(owner, c.ownSocket, c.sending == Sending::Flush ? 4096 : 0, flags);
        SocketAddress local;
        if (c.ownSocket) {
            ASSERT_TRUE(owner.session->GetLocalAddress(stream.id, local));
        }
        auto found = [&] {
            return c.ownSocket ? owner.session->HasSocket(stream.id)
                               : owner.session->HasConnection(stream.id, stream.peer);
        };
        auto takes = [&] {
            return owner.session->TakesMessages(stream.id, c.ownSocket ? nullptr : &stream.peer);
        };

        if (c.sending == Sending::Flush) {
            // Far more than the peer's kernel takes: the rest waits for the session thread.
            const std::vector<unsigned char> large = Numbered(99, 0, 8u << 20);
            ASSERT_TRUE(stream.Send(owner, large));
            ASSERT_GT(owner.session->GetUnsentBytes(stream.id, c.ownSocket ? nullptr : &stream.peer), 0u);
        }
        std::vector<unsigned char> burst;
        for (uint32_t n = 0; n < Count; ++n) {
            const std::vector<unsigned char> message = Numbered(n, n, 12);
            burst.insert(burst.end(), message.begin(), message.end());
        }
        ASSERT_TRUE(stream.raw->Send(burst));
        ASSERT_TRUE(PollUntil([&] { return KernelHeld(stream.raw->GetHandle()) == 0; }));
        if (c.read == Read::Watched) {
            ASSERT_TRUE(PollUntil([&] { return owner.session->GetQueuedEventCount() >= 8; }));
        }
        if (c.resets)
            stream.raw->Reset();
        else
            stream.raw->Close();

        // Our sending ends; the stream is still there, with what the peer sent.
        if (c.sending == Sending::Write) {
            // An orderly end takes an answer; the reset it draws fails the next.
            uint32_t answers = 0;
            EXPECT_TRUE(PollUntil([&] { return !stream.Send(owner, Numbered(98, answers++, 12)); }));
        } else if (c.sending == Sending::Queued) {
            EXPECT_TRUE(stream.Send(owner, Numbered(98, 0, 12)));
        }
        if (c.sending != Sending::Goes) {
            EXPECT_TRUE(PollUntil([&] { return !takes(); }));
            EXPECT_TRUE(found());
        }

        std::vector<uint32_t> numbers;
        std::size_t takenAtEnd = 0;
        bool ended = false;
        if (c.read == Read::Stopped) {
            EXPECT_TRUE(owner.session->Stop());
            ended = stream.Ended(owner);
        } else if (c.read == Read::Polled) {
            const int polledId = stream.id;
            PollUntil([&] {
                std::vector<SessionEvent> events;
                owner.session->Receive(polledId, events, 10);
                for (const SessionEvent& event : events)
                    numbers.push_back(event.messageType);
                Vek_Session::FreeEvents(events);
                int dispatched = 0, remaining = 0;
                owner.session->PumpEvents(0, 0, dispatched, remaining);
                if (!ended && stream.Ended(owner)) {
                    ended = true;
                    takenAtEnd = numbers.size();
                }
                return ended;
            }, {}, 10000);
            // Nothing follows the end.
            std::vector<SessionEvent> events;
            EXPECT_FALSE(owner.session->Receive(polledId, events, 0));
            EXPECT_TRUE(events.empty());
            Vek_Session::FreeEvents(events);
        } else {
            owner.Pump([&] { return stream.Ended(owner); });
            for (const Recorded& r : owner.recorder.Events()) {
                if (r.socketId != stream.id)
                    continue;
                if (r.kind == stream.closedKind && !ended) {
                    ended = true;
                    takenAtEnd = numbers.size();
                } else if (r.kind == Network::DataReceived) {
                    numbers.push_back(r.type);
                }
            }
        }

        EXPECT_TRUE(ended);
        EXPECT_FALSE(found());
        if (c.ownSocket) {
            EXPECT_EQ(DescriptorOf(local, SOCK_STREAM), -1) << "the socket is still open";
        }
        if (c.read == Read::Stopped)
            continue;
        EXPECT_EQ(takenAtEnd, Count);
        EXPECT_EQ(numbers.size(), Count);
        bool inOrder = true;
        for (uint32_t n = 0; n < numbers.size(); ++n)
            inOrder = inOrder && numbers[n] == n;
        EXPECT_TRUE(inOrder);
    }
}

// A connection its owner holds back (ReadPaced, no WatchRead) is still read a step at a time, and
// may so meet its peer's end before the owner reads it again: however the stream ends, what the
// peer sent before it reaches the owner whole and in order once it reads again, then the end; a
// stream the owner ends while holding it back delivers nothing more.
TEST(PeerEnd, AHeldBackConnectionDeliversWhatCameBeforeItsEnd)
{
    enum class End { PeerCloses, PeerResets, OwnerCloses, OwnerStops };
    constexpr uint32_t Large = 300 * 1000;
    const struct {
        const char* name;
        std::vector<uint32_t> sizes;
        End end;
    } cases[] = {
        {"small messages, peer closes", std::vector<uint32_t>(64, 12), End::PeerCloses},
        {"small messages, peer resets", std::vector<uint32_t>(64, 12), End::PeerResets},
        {"a large message and a small one, peer closes", {Large, 12}, End::PeerCloses},
        {"two large messages, peer resets", {Large, Large + 4}, End::PeerResets},
        {"a large message and a small one, owner closes", {Large, 12}, End::OwnerCloses},
        {"two large messages, owner stops", {Large, Large + 4}, End::OwnerStops},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session owner;
        ASSERT_TRUE(owner.started);
        // Held back from its accept on: no pass reads it before (a flag set later holds from the
        // session thread's next pass).
        PeerStream stream(owner, false, 0, Network::ReadPaced);
        uint32_t flags = 0;
        ASSERT_TRUE(owner.session->GetConnectionFlags(stream.id, stream.peer, flags));
        ASSERT_EQ(flags, uint32_t{Network::ReadPaced});
        const int taken = ConnectedTo(stream.peer);
        ASSERT_GE(taken, 0);
        std::vector<unsigned char> bytes;
        for (uint32_t n = 0; n < c.sizes.size(); ++n) {
            const std::vector<unsigned char> message = Numbered(n, n, c.sizes[n]);
            bytes.insert(bytes.end(), message.begin(), message.end());
        }
        ASSERT_TRUE(stream.raw->Send(bytes));
        // Held back, the connection is still read: everything leaves the owner's kernel.
        auto unread = [&] {
            int ready = 0;
            return ioctl(taken, FIONREAD, &ready) == 0 ? ready : -1;
        };
        ASSERT_TRUE(PollUntil([&] { return KernelHeld(stream.raw->GetHandle()) == 0 && unread() == 0; }, {}, 20000));
        switch (c.end) {
        case End::PeerCloses:
            stream.raw->Close();
            break;
        case End::PeerResets:
            stream.raw->Reset();
            break;
        case End::OwnerCloses:
            EXPECT_TRUE(owner.session->CloseConnection(stream.id, stream.peer, false));
            break;
        case End::OwnerStops:
            EXPECT_TRUE(owner.session->Stop());
            break;
        }
        // Steps go on meanwhile (one may meet the peer's end); nothing reaches the owner.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        auto delivered = [&] {
            std::vector<uint32_t> numbers;
            for (const Recorded& r : owner.recorder.OfKind(Network::DataReceived))
                if (r.socketId == stream.id)
                    numbers.push_back(r.type);
            return numbers;
        };
        if (c.end == End::OwnerStops) {
            EXPECT_TRUE(delivered().empty());
            continue;
        }
        int dispatched = 0, remaining = 0;
        owner.session->PumpEvents(0, 0, dispatched, remaining);
        EXPECT_TRUE(delivered().empty());
        if (c.end == End::OwnerCloses) {
            EXPECT_TRUE(owner.Pump([&] { return stream.Ended(owner); }));
            EXPECT_TRUE(delivered().empty());
            continue;
        }
        // Read again: what came before the end, in order, then the end.
        EXPECT_TRUE(owner.session->SetConnectionFlags(stream.id, stream.peer, Network::WatchRead));
        EXPECT_TRUE(owner.Pump([&] { return stream.Ended(owner); }));
        std::size_t beforeEnd = 0;
        for (const Recorded& r : owner.recorder.Events()) {
            if (r.socketId != stream.id)
                continue;
            if (r.kind == stream.closedKind)
                break;
            beforeEnd += r.kind == Network::DataReceived ? 1 : 0;
        }
        const std::vector<uint32_t> numbers = delivered();
        EXPECT_EQ(beforeEnd, c.sizes.size());
        ASSERT_EQ(numbers.size(), c.sizes.size());
        for (uint32_t n = 0; n < numbers.size(); ++n)
            EXPECT_EQ(numbers[n], n);
        EXPECT_FALSE(owner.session->HasConnection(stream.id, stream.peer));
    }
}

} // namespace
