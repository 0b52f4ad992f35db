// A member's messages that the host relays to many: large data messages to everybody, and a flood
// of small ones. Every reader stays and hears everything whole and in order, the host's memory
// stays bounded and its frames are not held, and everybody else's messages keep flowing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NetworkSessionFixture.h"

using namespace NetTest;
using Plaxen::VekNet;

namespace {

// The data of a message with a given value: a table of a prime length read from where the value
// says, so that messages differ and a stream that lost, repeated or mixed bytes shows. Whole runs
// are written and compared at once: the readers keep their pace under any sanitizer.
class Pattern {
public:
    Pattern()
    {
        for (std::size_t i = 0; i < m_table.size(); ++i)
            m_table[i] = static_cast<unsigned char>((i % Period) * 131u + ((i % Period) >> 9));
    }
    void Copy(int32_t value, uint64_t index, unsigned char* out, std::size_t count) const
    {
        for (std::size_t run = 0; count > 0; out += run, index += run, count -= run) {
            run = std::min(count, Period);
            std::memcpy(out, m_table.data() + Start(value, index), run);
        }
    }
    bool Matches(int32_t value, uint64_t index, const unsigned char* bytes, std::size_t count) const
    {
        for (std::size_t run = 0; count > 0; bytes += run, index += run, count -= run) {
            run = std::min(count, Period);
            if (std::memcmp(bytes, m_table.data() + Start(value, index), run) != 0)
                return false;
        }
        return true;
    }

private:
    static constexpr std::size_t Period = 65521;
    static std::size_t Start(int32_t value, uint64_t index)
    {
        return static_cast<std::size_t>((index + static_cast<uint32_t>(value) * 7919u) % Period);
    }
    // Twice the period: a run of up to a period from any start lies within it.
    std::array<unsigned char, 2 * Period> m_table;
};

const Pattern g_pattern;

// A member joined by hand that checks what it reads as it comes and keeps only what it found: the
// bytes of a data message are compared with the pattern its value gives them. It sends data
// messages of that pattern to everybody as fast as its connection takes them, and small texts.
class Member : public HandMadePeer {
public:
    struct Data {
        uint32_t sender;
        int32_t value;
        uint32_t count;
        bool intact;
    };
    struct Text {
        uint32_t sender;
        std::string text;
        double atMs;
    };

    using HandMadePeer::HandMadePeer;
    void SetNumber(uint32_t number) { m_number = number; }
    uint32_t GetNumber() const { return m_number; }

    // Reads what has arrived, up to `limit` bytes; false once the connection ended.
    bool Take(std::size_t limit = SIZE_MAX)
    {
        unsigned char buffer[64 * 1024];
        while (m_open && limit > 0) {
            const ssize_t count = recv(m_socket, buffer, std::min(sizeof(buffer), limit), MSG_DONTWAIT);
            if (count > 0) {
                Parse(buffer, static_cast<std::size_t>(count));
                limit -= static_cast<std::size_t>(count);
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
                m_open = false;
            } else if (errno != EINTR) {
                break;
            }
        }
        return m_open;
    }
    bool IsOpen() const { return m_open; }
    const std::vector<Data>& GetData() const { return m_data; }
    const std::vector<Text>& GetTexts() const { return m_texts; }

    // Data messages of `count` bytes with these values, written by Write.
    void QueueData(const std::vector<int32_t>& values, uint32_t count)
    {
        m_outgoing = values;
        m_outgoingCount = count;
    }
    bool HasDataToWrite() const { return m_next < m_outgoing.size(); }
    // Writes what the connection takes now of the queued data messages.
    void Write()
    {
        unsigned char chunk[64 * 1024];
        const uint64_t length = 8u + 20u + m_outgoingCount;
        while (HasDataToWrite()) {
            const int32_t value = m_outgoing[m_next];
            const uint32_t fixed[6] = {Plaxen::MessageData, static_cast<uint32_t>(length), m_number, 1,
                                       static_cast<uint32_t>(value), m_outgoingCount};
            std::size_t size = 0;
            for (uint64_t at = m_written; at < length && size < sizeof(chunk);) {
                if (at < sizeof(fixed)) {
                    chunk[size++] = reinterpret_cast<const unsigned char*>(fixed)[at++];
                } else if (at < sizeof(fixed) + m_outgoingCount) {
                    const std::size_t run = static_cast<std::size_t>(
                        std::min<uint64_t>(sizeof(chunk) - size, sizeof(fixed) + m_outgoingCount - at));
                    g_pattern.Copy(value, at - sizeof(fixed), chunk + size, run);
                    size += run;
                    at += run;
                } else {
                    chunk[size++] = 0;
                    ++at;
                }
            }
            const ssize_t sent = SendSome(chunk, size);
            if (sent <= 0)
                return;
            m_written += static_cast<uint64_t>(sent);
            if (m_written == length) {
                m_written = 0;
                ++m_next;
            }
        }
    }
    // A text to everybody in the name of the player with that number, header included.
    static std::vector<unsigned char> TextToEverybody(uint32_t number, const std::string& text)
    {
        std::vector<unsigned char> message(8 + 8);
        const uint32_t everybody = 1;
        std::memcpy(message.data() + 8, &number, 4);
        std::memcpy(message.data() + 12, &everybody, 4);
        message.insert(message.end(), text.begin(), text.end());
        message.push_back(0);
        const uint32_t header[2] = {Plaxen::MessageText, static_cast<uint32_t>(message.size())};
        std::memcpy(message.data(), header, 8);
        return message;
    }
    void SendText(const std::string& text) { Send(TextToEverybody(m_number, text)); }

private:
    // Messages up to this size are read whole; larger ones as they come.
    static constexpr uint32_t SmallMessage = 64 * 1024;

    void Parse(const unsigned char* bytes, std::size_t count)
    {
        while (count > 0) {
            if (m_at < 8) {
                const std::size_t take = std::min<std::size_t>(8 - m_at, count);
                std::memcpy(m_header + m_at, bytes, take);
                m_at += take;
                bytes += take;
                count -= take;
                if (m_at == 8) {
                    std::memcpy(&m_type, m_header, 4);
                    std::memcpy(&m_length, m_header + 4, 4);
                    m_part.clear();
                    m_largeIntact = true;
                    if (m_length < 8) {
                        m_open = false; // a broken stream: nothing after it can be read
                        return;
                    }
                    if (m_length == 8)
                        Finish();
                }
                continue;
            }
            const std::size_t take = static_cast<std::size_t>(std::min<uint64_t>(m_length - m_at, count));
            // A small message is kept whole, a large data message's fixed part only.
            const bool large = m_length > SmallMessage + 8;
            const uint64_t keep = !large ? m_length : m_type == Plaxen::MessageData ? 8 + 16 : 8;
            if (m_at < keep)
                m_part.insert(m_part.end(), bytes, bytes + std::min<uint64_t>(take, keep - m_at));
            if (large && m_type == Plaxen::MessageData)
                CheckPattern(bytes, take);
            m_at += take;
            bytes += take;
            count -= take;
            if (m_at == m_length)
                Finish();
        }
    }
    // The large data message's bytes at the current position, once its fixed part is known.
    void CheckPattern(const unsigned char* bytes, std::size_t count)
    {
        if (m_part.size() < 16)
            return;
        uint32_t dataCount = 0;
        int32_t value = 0;
        std::memcpy(&value, m_part.data() + 8, 4);
        std::memcpy(&dataCount, m_part.data() + 12, 4);
        // The part of these bytes that is data: from position 24 of the message on.
        const uint64_t from = std::max<uint64_t>(m_at, 24), to = std::min<uint64_t>(m_at + count, 24u + dataCount);
        if (from < to &&
            !g_pattern.Matches(value, from - 24, bytes + (from - m_at), static_cast<std::size_t>(to - from)))
            m_largeIntact = false;
    }
    void Finish()
    {
        const bool whole = m_length <= SmallMessage + 8;
        if (m_type == Plaxen::MessageText && whole && m_part.size() >= 9) {
            uint32_t sender = 0;
            std::memcpy(&sender, m_part.data(), 4);
            const auto* text = reinterpret_cast<const char*>(m_part.data() + 8);
            m_texts.push_back({sender, std::string(text, strnlen(text, m_part.size() - 8)), NowMs()});
        } else if (m_type == Plaxen::MessageData && m_part.size() >= 16) {
            uint32_t sender = 0, dataCount = 0;
            int32_t value = 0;
            std::memcpy(&sender, m_part.data(), 4);
            std::memcpy(&value, m_part.data() + 8, 4);
            std::memcpy(&dataCount, m_part.data() + 12, 4);
            bool intact = m_length == 8u + 20u + dataCount;
            if (whole)
                intact = intact && g_pattern.Matches(value, 0, m_part.data() + 16, dataCount);
            else
                intact = intact && m_largeIntact;
            m_data.push_back({sender, value, dataCount, intact});
        }
        m_at = 0;
        m_part.clear();
    }

    uint32_t m_number = 0;
    bool m_open = true;
    // The message being read: its header, how much of it was read, and its first bytes.
    unsigned char m_header[8] = {};
    uint64_t m_at = 0;
    uint32_t m_type = 0;
    uint32_t m_length = 0;
    std::vector<unsigned char> m_part;
    bool m_largeIntact = true;
    std::vector<Data> m_data;
    std::vector<Text> m_texts;
    // The data messages to write, the next one and how much of it is written.
    std::vector<int32_t> m_outgoing;
    uint32_t m_outgoingCount = 0;
    std::size_t m_next = 0;
    uint64_t m_written = 0;
};

class Relays : public NetworkSession {
protected:
    // A member joined by hand and known to the host; receiveBuffer as for RawPeer.
    std::unique_ptr<Member> Joined(VekNet& host, const std::string& name, int receiveBuffer = 0)
    {
        auto member = std::make_unique<Member>(host.GetHostAddress(), receiveBuffer);
        EXPECT_TRUE(member->Join("secret", name, member->GetLocal()));
        EXPECT_TRUE(RunUntil([&] { return host.FindPlayerByName(name) != nullptr; }));
        if (Plaxen::VekPlayer* player = host.FindPlayerByName(name))
            member->SetNumber(player->GetID());
        return member;
    }
};

TEST_F(Relays, LargeMessagesToEverybodyReachEveryReaderWhole)
{
    constexpr uint32_t MessageBytes = 6 * 1024 * 1024;
    const std::vector<int32_t> values = {1, 2, 3, 4};
    // The readers take 256 KB every 5 ms or less: slower than the host sends.
    constexpr std::size_t ReadBytesPerTurn = 256 * 1024;
    constexpr double StalledAgeMs = 2000.0;
    const struct {
        const char* name;
        bool stalled; // one more member, who reads nothing
    } cases[] = {
        {"every member reads", false},
        {"a member stops reading", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = Host("secret", 8);
        const uint32_t hostNumber = host.GetLocalPlayer()->GetID();
        std::unique_ptr<Member> sender = Joined(host, "Sender");
        std::vector<std::unique_ptr<Member>> readers;
        for (const char* name : {"Ann", "Bob", "Cid"})
            readers.push_back(Joined(host, name));
        // Ann also sends small texts to everybody meanwhile.
        Member& chatty = *readers[0];
        std::unique_ptr<Member> stalled;
        if (c.stalled) {
            stalled = Joined(host, "Stalled", 4096);
            Network::SessionLimits limits;
            limits.maxUnsentAgeMs = StalledAgeMs;
            host.GetSession()->SetLimits(limits);
        }
        const std::size_t heapBefore = HeapInUse();

        // The members' side: the sender writes its messages as its connection takes them and
        // reads what comes back; the readers read at their pace.
        std::atomic<bool> stop{false};
        std::atomic<bool> stamping{true};
        std::atomic<std::size_t> complete{0};
        // The fewest texts any reader has from the host, and from Ann (but Ann herself).
        std::atomic<std::size_t> leastFromHost{0};
        std::atomic<std::size_t> leastFromChatty{0};
        std::atomic<std::size_t> chattySent{0};
        Stamps chattyStamps;
        std::thread members([&] {
            sender->QueueData(values, MessageBytes);
            double nextStamp = NowMs();
            while (!stop) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                sender->Take(4 * ReadBytesPerTurn);
                sender->Write();
                std::size_t done = 0, fromHost = SIZE_MAX, fromChatty = SIZE_MAX;
                for (const auto& reader : readers) {
                    reader->Take(ReadBytesPerTurn);
                    std::size_t fromSender = 0;
                    for (const Member::Data& data : reader->GetData())
                        fromSender += data.sender == sender->GetNumber() ? 1 : 0;
                    done += fromSender == values.size() ? 1 : 0;
                    std::size_t host = 0, ann = 0;
                    for (const Member::Text& text : reader->GetTexts()) {
                        host += text.sender == hostNumber ? 1 : 0;
                        ann += text.sender == chatty.GetNumber() ? 1 : 0;
                    }
                    fromHost = std::min(fromHost, host);
                    if (reader.get() != &chatty)
                        fromChatty = std::min(fromChatty, ann);
                }
                complete = done;
                leastFromHost = fromHost;
                leastFromChatty = fromChatty;
                if (stamping && NowMs() >= nextStamp) {
                    chatty.SendText(chattyStamps.Next());
                    chattySent = chattyStamps.Sent();
                    nextStamp = NowMs() + 20.0;
                }
            }
        });

        // The host's frames, each with a text of its own to everybody.
        Stamps hostStamps;
        double longestFrameMs = 0.0;
        std::size_t heapPeak = heapBefore;
        const double end = NowMs() + 60000.0;
        while (complete < readers.size() && NowMs() < end) {
            const double start = NowMs();
            host.SendTextMessage(true, hostStamps.Next(), false);
            host.Update(0.005f);
            longestFrameMs = std::max(longestFrameMs, NowMs() - start);
            heapPeak = std::max(heapPeak, HeapInUse());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // What was sent meanwhile arrives too, and a member that reads nothing is dropped by the
        // engine's limits.
        stamping = false;
        EXPECT_TRUE(RunUntil(
            [&] {
                return leastFromHost >= hostStamps.Sent() && leastFromChatty >= chattySent &&
                       !host.FindPlayerByName("Stalled");
            },
            20000));
        stop = true;
        members.join();

        // The readers stay.
        EXPECT_EQ(host.GetSessionPlayersNumber(), 5u);
        EXPECT_EQ(host.FindPlayerByName("Stalled"), nullptr);
        for (const auto& reader : readers) {
            SCOPED_TRACE(reader->GetNumber());
            EXPECT_TRUE(reader->IsOpen());
            std::vector<int32_t> heard;
            for (const Member::Data& data : reader->GetData())
                if (data.sender == sender->GetNumber()) {
                    heard.push_back(data.value);
                    EXPECT_EQ(data.count, MessageBytes);
                    EXPECT_TRUE(data.intact);
                }
            EXPECT_EQ(heard, values);
            // The host's own texts and Ann's kept flowing; neither waits for a member that stopped
            // reading.
            Stamps fromHost = hostStamps;
            Stamps fromChatty = chattyStamps;
            for (const Member::Text& text : reader->GetTexts()) {
                if (text.sender == hostNumber)
                    fromHost.Arrived(text.text, text.atMs);
                else if (text.sender == chatty.GetNumber())
                    fromChatty.Arrived(text.text, text.atMs);
            }
            for (const Stamps* stamps : {&fromHost, &fromChatty}) {
                if (stamps == &fromChatty && reader.get() == &chatty)
                    continue; // Ann's own texts come back to her too, but she is not asked
                EXPECT_TRUE(stamps->AllArrived());
                EXPECT_TRUE(stamps->InOrder());
                EXPECT_LT(stamps->LongestWaitMs(), HeldUpMs);
            }
        }
        // The host's game heard them too.
        std::vector<int32_t> hostHeard;
        for (const Told& told : LogOf(host).OfType(7))
            if (told.player == "Sender" && told.size == MessageBytes)
                hostHeard.push_back(told.value);
        EXPECT_EQ(hostHeard, values);
        EXPECT_LT(longestFrameMs, WaitedMs);
        // Per receiver the host keeps about two copies of one message (the engine's send buffer
        // and what the socket has not taken), and a few of the sender's (the one being read, the
        // one held, one read behind it), with room to spare: never a copy of every message for
        // every receiver.
        const std::size_t receivers = readers.size() + (c.stalled ? 2 : 1); // the sender hears its own
        EXPECT_LT(heapPeak - heapBefore, (2 * receivers + 5) * MessageBytes)
            << (heapPeak - heapBefore) / (1024 * 1024) << " MB";
    }
}


// Members of a game at their own pace, with default limits on every side: one sends data and a
// text to everybody every round as a game sends what it has, another a text, and one more member
// reads nothing, or only a trickle. Its pace costs only itself: the sender stays a member,
// everybody else hears everything, in order and in time, and the slow member is dropped.
TEST_F(Relays, OneMembersPaceCostsOnlyThatMember)
{
    constexpr uint32_t DataBytes = 60 * 1000;
    constexpr int DataPerRound = 8;
    constexpr double RoundMs = 200.0;
    const struct {
        const char* name;
        std::size_t trickleBytes; // taken every trickleEveryMs; 0: it reads nothing
        double trickleEveryMs;
        double runMs;
    } cases[] = {
        {"a member that reads nothing", 0, 0.0, 30000.0},
        // Enough for the engine to see it take what it is sent, far too little to keep up.
        {"a member that reads a trickle", 70 * 1000, 1000.0, 12000.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        VekNet& host = Host("secret", 8);
        VekNet& sender = Client();
        VekNet& chatty = Client();
        VekNet& listener = Client();
        ASSERT_TRUE(Join(sender, host, "Sender"));
        ASSERT_TRUE(Join(chatty, host, "Chatty"));
        ASSERT_TRUE(Join(listener, host, "Listener"));
        std::unique_ptr<Member> slow = Joined(host, "Slow");
        ASSERT_TRUE(RunUntil([&] {
            return sender.GetSessionPlayersNumber() == 5 && chatty.GetSessionPlayersNumber() == 5 &&
                   listener.GetSessionPlayersNumber() == 5;
        }));
        for (VekNet* net : {&host, &chatty, &listener})
            LogOf(*net).keepData = false;

        // The texts of the sender and of the chatty member, as the listener hears them.
        std::map<std::string, Stamps> texts{{"Sender", {}}, {"Chatty", {}}};
        std::size_t seen = 0;
        auto look = [&] {
            const std::vector<Told>& told = LogOf(listener).told;
            for (; seen < told.size(); ++seen)
                if (told[seen].type == 6 && texts.count(told[seen].player))
                    texts[told[seen].player].Arrived(told[seen].text, NowMs());
        };
        const std::vector<unsigned char> data(DataBytes, 0x6B);
        const std::size_t heapBefore = HeapInUse();
        std::size_t heapPeak = heapBefore;
        int32_t dataSent = 0;
        int rounds = 0;
        double senderLeftMs = -1.0, slowDroppedMs = -1.0;
        const double start = NowMs();
        double nextRound = start, nextTrickle = start;
        for (double now = start; now < start + c.runMs; now = NowMs()) {
            if (now >= nextRound) {
                ++rounds;
                for (int i = 0; i < DataPerRound; ++i)
                    dataSent += sender.SendDataMessage(true, dataSent, DataBytes, data.data(), false) ? 1 : 0;
                sender.SendTextMessage(true, texts["Sender"].Next(), false);
                chatty.SendTextMessage(true, texts["Chatty"].Next(), false);
                nextRound += RoundMs;
            }
            if (c.trickleBytes && now >= nextTrickle) {
                slow->Take(c.trickleBytes);
                nextTrickle += c.trickleEveryMs;
            }
            for (auto& net : nets)
                net->Update(0.005f);
            look();
            heapPeak = std::max(heapPeak, HeapInUse());
            if (senderLeftMs < 0.0 && (!sender.IsConnected() || !host.FindPlayerByName("Sender")))
                senderLeftMs = NowMs() - start;
            if (slowDroppedMs < 0.0 && !host.FindPlayerByName("Slow"))
                slowDroppedMs = NowMs() - start;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The sender's data in the order sent, as a member heard it.
        auto heardData = [&](VekNet& member) {
            std::vector<int32_t> values;
            for (const Told& told : LogOf(member).OfType(7))
                if (told.player == "Sender" && told.size == DataBytes)
                    values.push_back(told.value);
            return values;
        };
        std::vector<int32_t> sent(static_cast<std::size_t>(dataSent));
        std::iota(sent.begin(), sent.end(), 0);
        RunUntil([&] {
            look();
            return texts["Sender"].AllArrived() && texts["Chatty"].AllArrived() && heardData(chatty) == sent &&
                   heardData(listener) == sent;
        });
        std::ostringstream out;
        out << std::fixed << std::setprecision(0) << "sender left at " << senderLeftMs << " ms, slow member dropped at "
            << slowDroppedMs << " ms, data " << heardData(listener).size() << " of " << rounds * DataPerRound
            << ", heap +" << (heapPeak - heapBefore) / 1024 << " KB";
        for (const auto& [name, stamps] : texts)
            out << ", " << name << " texts " << stamps.ArrivedCount() << " of " << stamps.Sent() << " (longest wait "
                << stamps.LongestWaitMs() << " ms)";
        const std::string figures = out.str();
        RecordProperty(c.name, figures);

        EXPECT_LT(senderLeftMs, 0.0) << figures;
        EXPECT_EQ(dataSent, rounds * DataPerRound);
        EXPECT_EQ(heardData(chatty), sent);
        EXPECT_EQ(heardData(listener), sent);
        for (const auto& [name, stamps] : texts) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(stamps.AllArrived()) << figures;
            EXPECT_TRUE(stamps.InOrder());
            EXPECT_LT(stamps.LongestWaitMs(), HeldUpMs);
        }
        EXPECT_GE(slowDroppedMs, 0.0);
        // At most a backlog's bound waits for the slow member before it goes.
        EXPECT_LT(heapPeak - heapBefore, 2 * VekNet::RelayBacklogBytes) << figures;
    }
}

// A member floods everybody with small texts while another's stamped texts go through the same
// relay.
TEST_F(Relays, AFloodOfSmallMessagesToEverybodyHoldsUpNobodyElse)
{
    VekNet& host = Host();
    VekNet& guest = Client();
    VekNet& other = Client();
    ASSERT_TRUE(Join(guest, host, "Guest"));
    ASSERT_TRUE(Join(other, host, "Other"));
    std::unique_ptr<Member> flooder = Joined(host, "Flooder");
    ASSERT_TRUE(RunUntil([&] { return other.GetSessionPlayersNumber() == 4; }));

    // The flooder sends 256-byte texts to everybody as fast as its connection takes them, and
    // reads what it is sent.
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> flooded{0};
    std::thread flood([&] {
        std::vector<unsigned char> batch;
        const std::vector<unsigned char> message =
            Member::TextToEverybody(flooder->GetNumber(), std::string(256 - 8 - 1, 'f')); // 256-byte payloads
        for (int i = 0; i < 64; ++i)
            batch.insert(batch.end(), message.begin(), message.end());
        Flood(*flooder, batch, stop, flooded);
    });

    Stamps stamps;
    double longestFrameMs = 0.0;
    const double end = NowMs() + 4000.0;
    while (NowMs() < end) {
        guest.SendTextMessage(true, stamps.Next(), false);
        const double start = NowMs();
        host.Update(0.005f);
        longestFrameMs = std::max(longestFrameMs, NowMs() - start);
        guest.Update(0.005f);
        other.Update(0.005f);
        stamps.Look(LogOf(other));
        // Frames at the game's pace: delivery takes a part of each.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    EXPECT_TRUE(RunUntil([&] {
        stamps.Look(LogOf(other));
        return stamps.AllArrived();
    }));
    stop = true;
    flood.join();
    std::size_t floodHeard = 0;
    for (const Told& told : LogOf(other).OfType(6))
        floodHeard += told.player == "Flooder" ? 1 : 0;
    EXPECT_TRUE(stamps.InOrder());
    EXPECT_LT(stamps.LongestWaitMs(), HeldUpMs);
    EXPECT_GT(floodHeard, 0u); // the flooder's texts are relayed too
    EXPECT_NE(host.FindPlayerByName("Flooder"), nullptr);
    EXPECT_LT(longestFrameMs, WaitedMs);
}

} // namespace
