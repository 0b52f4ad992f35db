#pragma once
// Members joined by hand for the relay's tests: they check the data they read against a pattern
// as it comes, write data messages of that pattern as fast as their connection takes them, and
// keep what they were told in order; and the fixture that joins them.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "NetworkSessionFixture.h"

namespace NetTest {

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

inline const Pattern g_pattern;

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
    // A player the host said left, and how many data messages had come before.
    struct Left {
        uint32_t number;
        std::size_t dataBefore;
    };
    // What it heard, in order: players joining and leaving (the player's number), texts and data
    // (the sender's), objects made and removed (0).
    struct Heard {
        uint32_t type;
        uint32_t number;
    };
    // An object's state: the object's owner and number, its state's first bytes, and how much it
    // had heard before.
    struct State {
        uint32_t owner;
        uint32_t number;
        float first;
        std::size_t heardBefore;
    };

    using HandMadePeer::HandMadePeer;
    void SetNumber(uint32_t number) { m_number = number; }
    uint32_t GetNumber() const { return m_number; }
    // The group its data messages go to: everybody unless set.
    void SetGroup(uint32_t group) { m_group = group; }

    // Reads what has arrived, up to `limit` bytes; false once the connection ended.
    bool Take(std::size_t limit = SIZE_MAX)
    {
        unsigned char buffer[64 * 1024];
        while (m_open && limit > 0) {
            const ssize_t count = recv(m_socket, buffer, std::min(sizeof(buffer), limit), MSG_DONTWAIT);
            if (count > 0) {
                Parse(buffer, static_cast<std::size_t>(count));
                limit -= static_cast<std::size_t>(count);
                m_taken += static_cast<std::size_t>(count);
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
                m_open = false;
            } else if (errno != EINTR) {
                break;
            }
        }
        return m_open;
    }
    // Reads what a steady reader of that pace since startMs would have taken by now.
    bool TakeAtPace(double startMs, double bytesPerMs)
    {
        const auto due = static_cast<std::size_t>((NowMs() - startMs) * bytesPerMs);
        return due > m_taken ? Take(due - m_taken) : m_open;
    }
    bool IsOpen() const { return m_open; }
    std::size_t GetTaken() const { return m_taken; }
    const std::vector<Data>& GetData() const { return m_data; }
    const std::vector<Text>& GetTexts() const { return m_texts; }
    const std::vector<Left>& GetLeft() const { return m_left; }
    const std::vector<Heard>& GetHeard() const { return m_heard; }
    const std::vector<State>& GetStates() const { return m_states; }
    // The answers to its join requests.
    const std::vector<int32_t>& GetJoinReplies() const { return m_replies; }
    // Where it first heard this of the player (its place in GetHeard), or SIZE_MAX; or where it
    // heard it the nth time after the first.
    std::size_t HeardAt(uint32_t type, uint32_t number, std::size_t nth = 0) const
    {
        for (std::size_t i = 0; i < m_heard.size(); ++i)
            if (m_heard[i].type == type && m_heard[i].number == number && nth-- == 0)
                return i;
        return SIZE_MAX;
    }
    // The data messages from one sender, in the order they came.
    std::vector<Data> DataFrom(uint32_t sender) const
    {
        std::vector<Data> out;
        for (const Data& data : m_data)
            if (data.sender == sender)
                out.push_back(data);
        return out;
    }
    // Makes a group of its own, with that number, of the players with these numbers.
    bool CreateGroup(uint32_t group, const std::vector<uint32_t>& members)
    {
        std::vector<unsigned char> message(8);
        auto word = [&](uint32_t value) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
            message.insert(message.end(), bytes, bytes + 4);
        };
        word(m_number);
        word(group);
        for (const char c : std::string("Hand-made"))
            message.push_back(static_cast<unsigned char>(c));
        message.push_back(0);
        for (const uint32_t member : members)
            word(member);
        const uint32_t header[2] = {Plaxen::MessageGroupCreated, static_cast<uint32_t>(message.size())};
        std::memcpy(message.data(), header, 8);
        return Send(message);
    }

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
            const uint32_t fixed[6] = {Plaxen::MessageData, static_cast<uint32_t>(length), m_number, m_group,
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
        if (m_type == Plaxen::MessageJoinReply && m_part.size() == 4) {
            int32_t reply = 0;
            std::memcpy(&reply, m_part.data(), 4);
            m_replies.push_back(reply);
        } else if (m_type == Plaxen::MessageText && whole && m_part.size() >= 9) {
            uint32_t sender = 0;
            std::memcpy(&sender, m_part.data(), 4);
            const auto* text = reinterpret_cast<const char*>(m_part.data() + 8);
            m_texts.push_back({sender, std::string(text, strnlen(text, m_part.size() - 8)), NowMs()});
            m_heard.push_back({m_type, sender});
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
            m_heard.push_back({m_type, sender});
        } else if (m_type == Plaxen::MessagePlayerLeft && m_part.size() >= 4) {
            uint32_t number = 0;
            std::memcpy(&number, m_part.data(), 4);
            m_left.push_back({number, m_data.size()});
            m_heard.push_back({m_type, number});
        } else if (m_type == Plaxen::MessageObjectState && m_part.size() >= 16) {
            State state{0, 0, 0.0f, m_heard.size()};
            std::memcpy(&state.owner, m_part.data() + 4, 4);
            std::memcpy(&state.number, m_part.data() + 8, 4);
            std::memcpy(&state.first, m_part.data() + 12, 4);
            m_states.push_back(state);
        } else if (m_type == Plaxen::MessageObjectCreated || m_type == Plaxen::MessageObjectRemoved) {
            m_heard.push_back({m_type, 0});
        } else if (m_type == Plaxen::MessagePlayerJoined && m_part.size() >= 4) {
            uint32_t number = 0;
            std::memcpy(&number, m_part.data(), 4);
            m_heard.push_back({m_type, number});
        }
        m_at = 0;
        m_part.clear();
    }

    uint32_t m_number = 0;
    uint32_t m_group = 1;
    bool m_open = true;
    std::size_t m_taken = 0;
    // The message being read: its header, how much of it was read, and its first bytes.
    unsigned char m_header[8] = {};
    uint64_t m_at = 0;
    uint32_t m_type = 0;
    uint32_t m_length = 0;
    std::vector<unsigned char> m_part;
    bool m_largeIntact = true;
    std::vector<Data> m_data;
    std::vector<Text> m_texts;
    std::vector<Left> m_left;
    std::vector<int32_t> m_replies;
    std::vector<Heard> m_heard;
    std::vector<State> m_states;
    // The data messages to write, the next one and how much of it is written.
    std::vector<int32_t> m_outgoing;
    uint32_t m_outgoingCount = 0;
    std::size_t m_next = 0;
    uint64_t m_written = 0;
};

// A member read on a thread of its own at a steady pace (0: all it can, as it comes), as a player's
// game reads its connection whatever the host's game is doing; it may pause, for each pause once it
// took that many bytes. What it heard is the member's, to be looked at once the reading stopped.
class PacedTaker {
public:
    struct Pause {
        std::size_t after;
        double ms;
    };
    PacedTaker(Member& member, double bytesPerMs, std::vector<Pause> pauses = {})
        : m_member(member), m_pace(bytesPerMs), m_thread([this, pauses] { Run(pauses); })
    {
    }
    PacedTaker(Member& member, double bytesPerMs, std::size_t pauseAfter, double pauseMs)
        : PacedTaker(member, bytesPerMs, std::vector<Pause>{{pauseAfter, pauseMs}})
    {
    }
    ~PacedTaker() { Stop(); }
    PacedTaker(const PacedTaker&) = delete;
    PacedTaker& operator=(const PacedTaker&) = delete;
    // From now on at this pace.
    void SetPace(double bytesPerMs) { m_pace = bytesPerMs; }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::size_t DataCount() const { return m_data; }
    bool IsOpen() const { return m_open; }
    // The longest the machine kept its thread from reading, from one look to the next (its reads
    // and the sleeps between them, not its pauses): a reader held that long keeps no pace,
    // whatever it was set to.
    double LongestStallMs() const { return m_longestStallMs; }

private:
    void Run(const std::vector<Pause>& pauses)
    {
        // The pace counts from when it was set, or from the end of a pause: a pause is no debt.
        double pace = -1.0, start = 0.0;
        std::size_t takenAtStart = 0, nextPause = 0;
        double lastLook = NowMs();
        while (!m_stop && m_open) {
            if (nextPause < pauses.size() && m_member.GetTaken() >= pauses[nextPause].after) {
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(pauses[nextPause++].ms));
                pace = -1.0;
                lastLook = NowMs();
            }
            const double look = NowMs();
            m_longestStallMs = std::max(m_longestStallMs.load(), look - lastLook);
            lastLook = look;
            if (pace != m_pace) {
                pace = m_pace;
                start = look;
                takenAtStart = m_member.GetTaken();
            }
            std::size_t limit = SIZE_MAX;
            if (pace > 0.0) {
                const auto due = static_cast<std::size_t>((look - start) * pace);
                const std::size_t taken = m_member.GetTaken() - takenAtStart;
                limit = due > taken ? due - taken : 0;
            }
            if (nextPause < pauses.size())
                limit = std::min(limit, pauses[nextPause].after - m_member.GetTaken());
            if (limit > 0)
                m_open = m_member.Take(limit);
            m_data = m_member.GetData().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(pace > 0.0 ? 2 : 1));
        }
    }

    Member& m_member;
    std::atomic<double> m_pace;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_open{true};
    std::atomic<std::size_t> m_data{0};
    std::atomic<double> m_longestStallMs{0.0};
    std::thread m_thread;
};

// The values 0, 1, ... of `count` data messages.
inline std::vector<int32_t> Values(int count)
{
    std::vector<int32_t> values(static_cast<std::size_t>(count));
    std::iota(values.begin(), values.end(), 0);
    return values;
}

// A receiver that reads a steady pace, behind the data messages of 1 MiB a member sent to everybody
// before it left.
struct BehindADepartedMember {
    VekNet* host = nullptr;
    std::unique_ptr<Member> receiver;
    uint32_t receiverNumber = 0, leaverNumber = 0;
    std::vector<int32_t> values;
    double start = 0.0, readBytesPerMs = 0.0;
    // What waited for the receiver once the member was gone.
    std::size_t waiting = 0;

    void Frame()
    {
        host->Update(0.005f);
        receiver->TakeAtPace(start, readBytesPerMs);
    }
    // The receiver got the departed member's data, whole and in order, then its leave.
    void ExpectDataThenLeave() const
    {
        const std::vector<Member::Data> got = receiver->DataFrom(leaverNumber);
        ASSERT_EQ(got.size(), values.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].value, values[i]);
            EXPECT_TRUE(got[i].intact);
        }
        ASSERT_FALSE(receiver->GetLeft().empty());
        EXPECT_EQ(receiver->GetLeft().front().number, leaverNumber);
        EXPECT_EQ(receiver->GetLeft().front().dataBefore, values.size());
    }
};

// Balls: the host's template and a receiver's, and the ball the host placed first.
struct Balls {
    Core::SmartPtr<Token> prototype{CORE_NEW Token()};
    Core::SmartPtr<Token> copyPrototype{CORE_NEW Token()};
    Core::SmartPtr<Token> first;
};

class Relays : public NetworkSession {
protected:
    // A receiver that is a network object joins, named "Receiver", and catches up with the host's
    // objects: the first ball.
    void JoinCaughtUp(VekNet& host, VekNet& receiver, Balls& balls)
    {
        ASSERT_TRUE(host.AddBaseNetObject(balls.prototype.Get(), "Ball"));
        ASSERT_TRUE(receiver.AddBaseNetObject(balls.copyPrototype.Get(), "Ball"));
        ASSERT_TRUE(Join(receiver, host, "Receiver"));
        balls.first = Core::SmartPtr<Token>(static_cast<Token*>(balls.prototype->Clone()));
        ASSERT_TRUE(host.AddNetworkObject(balls.first, 0, nullptr));
        const uint32_t number = receiver.GetLocalPlayer()->GetID();
        ASSERT_TRUE(receiver.SendToGroup(Plaxen::MessageObjectListRequest, &number, 4, nullptr, true));
        ASSERT_TRUE(RunUntil([&] { return receiver.GetReplicatedObjectCount() == 1; }));
    }
    // A host whose game's log keeps data messages by their size only.
    VekNet& QuietHost(int maxPlayers)
    {
        VekNet& host = Host("secret", maxPlayers);
        LogOf(host).keepData = false;
        return host;
    }
    // The member writes data messages of these values as fast as its connection takes them, ends
    // its side and is gone from the host, while frame() runs: what it sent may still wait for a
    // receiver that is behind.
    void LeaveWithData(VekNet& host, Member& leaver, const std::vector<int32_t>& values, uint32_t bytes,
                       const std::function<void()>& frame)
    {
        leaver.QueueData(values, bytes);
        ASSERT_TRUE(PollUntil([&] { return !leaver.HasDataToWrite(); },
                              [&] {
                                  frame();
                                  leaver.Take();
                                  leaver.Write();
                              },
                              30000));
        shutdown(leaver.GetHandle(), SHUT_WR);
        const uint32_t number = leaver.GetNumber();
        ASSERT_TRUE(PollUntil([&] { return host.FindPlayer(number) == nullptr; },
                              [&] {
                                  frame();
                                  leaver.Take();
                              },
                              10000));
    }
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
    // The members take what comes until neither the host's engine nor its kernel holds anything for
    // them: each has all the host sent it so far, however slowly the machine moves it.
    bool TakeAll(VekNet& host, const std::vector<Member*>& members)
    {
        std::vector<std::pair<Network::SocketAddress, int>> ends;
        for (Member* member : members) {
            const Network::SocketAddress address = member->GetAddress();
            ends.emplace_back(address, ConnectedTo(address));
            EXPECT_GE(ends.back().second, 0);
        }
        const bool taken = PollUntil(
            [&] {
                return std::all_of(ends.begin(), ends.end(), [&](const auto& end) {
                    return host.GetSession()->GetUnsentBytes(2, &end.first) == 0 && KernelHeld(end.second) == 0;
                });
            },
            [&] {
                for (Member* member : members)
                    member->Take();
            },
            30000);
        for (Member* member : members)
            member->Take();
        return taken;
    }
    // Members that join, each with a group of its own (number 60) that holds the receiver alone,
    // and send their data to it; empty when one could not.
    std::vector<std::unique_ptr<Member>> SendersTo(VekNet& host, uint32_t receiverNumber, int count)
    {
        std::vector<std::unique_ptr<Member>> senders;
        for (int i = 0; i < count; ++i) {
            senders.push_back(Joined(host, "Sender" + std::to_string(i)));
            if (!senders.back()->CreateGroup(60, {receiverNumber}))
                return {};
            senders.back()->SetGroup(60);
        }
        if (!RunUntil([&] { return host.GetGroupCount() == 1u + static_cast<std::size_t>(count); }))
            return {};
        return senders;
    }
    // One frame of the host's while the members write on and read what comes.
    static void HostAndSendersFrame(VekNet& host, const std::vector<std::unique_ptr<Member>>& senders)
    {
        host.Update(0.005f);
        for (const auto& sender : senders) {
            sender->Take();
            sender->Write();
        }
    }
    // What reached a receiver, what the relay charged it, and whether it was dropped.
    static std::string ArrivedFigures(const VekNet& host, uint32_t receiverNumber, std::size_t arrived,
                                      std::size_t expected)
    {
        std::ostringstream figures;
        figures << arrived << " of " << expected << " arrived; the longest wait charged to the receiver "
                << static_cast<long>(host.GetLongestRelayHoldMs()) << " ms"
                << (host.FindPlayer(receiverNumber) ? "" : "; the receiver was dropped");
        return figures.str();
    }
    // More than two of the member's messages still wait for the receiver once it is gone.
    void LeaveBehind(BehindADepartedMember& behind, int maxPlayers, int dataCount, double readBytesPerMs)
    {
        constexpr uint32_t DataBytes = 1024 * 1024;
        VekNet& host = QuietHost(maxPlayers);
        behind.host = &host;
        behind.receiver = Joined(host, "Receiver");
        std::unique_ptr<Member> leaver = Joined(host, "Leaver");
        behind.receiverNumber = behind.receiver->GetNumber();
        behind.leaverNumber = leaver->GetNumber();
        behind.start = NowMs();
        behind.readBytesPerMs = readBytesPerMs;
        behind.values = Values(dataCount);
        ASSERT_NO_FATAL_FAILURE(LeaveWithData(host, *leaver, behind.values, DataBytes, [&] { behind.Frame(); }));
        behind.waiting = host.GetRelayBacklogBytes(behind.receiverNumber);
        ASSERT_GT(behind.waiting, 2 * DataBytes);
    }
};

} // namespace NetTest
