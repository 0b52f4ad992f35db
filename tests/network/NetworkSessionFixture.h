#pragma once
// The fixture of the network object's tests: network objects in one process over loopback, the
// log of what each one's game handler was told, a replicable token, and a peer that speaks the
// protocol by hand.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include "NetworkTestSupport.h"
#include "network/Plaxen_Network.h"

namespace NetTest {

using Plaxen::NetMessage;
using Plaxen::VekNet;
using Plaxen::VekPlayer;

// ---- What the game's handler was told, per network object --------------------------------------

struct Told {
    uint32_t type;
    std::string player; // player or sender name
    std::string text;
    int32_t value = 0;
    // A data message's bytes, kept when there are no more than LargeData.
    std::vector<unsigned char> data;
    std::size_t size = 0;
    bool dataNull = false;
};

// Data messages larger than this are recorded by their size only: keeping them would measure the
// test, not the network object.
constexpr std::size_t LargeData = 64 * 1024;

struct Log {
    std::vector<Told> told;
    bool acceptPlayers = true;
    // Off: data messages are recorded by their size only (long runs of many data messages).
    bool keepData = true;
    std::vector<Told> OfType(uint32_t type) const
    {
        std::vector<Told> out;
        for (const Told& t : told)
            if (t.type == type)
                out.push_back(t);
        return out;
    }
};

inline bool Record(Log& log, NetMessage* message)
{
    Told t{message->GetType(), {}, {}};
    if (auto* m = dynamic_cast<Plaxen::NetPlayerMessage*>(message); m && m->GetPlayer())
        t.player = m->GetPlayer()->GetName().ToStd();
    if (auto* m = dynamic_cast<Plaxen::NetTextMessage*>(message)) {
        t.text = m->GetText().ToStd();
        t.player = m->GetSender() ? m->GetSender()->GetName().ToStd() : "";
    }
    if (auto* m = dynamic_cast<Plaxen::NetDataMessage*>(message)) {
        t.value = m->GetValue();
        t.player = m->GetSender() ? m->GetSender()->GetName().ToStd() : "";
        t.dataNull = m->GetData() == nullptr;
        t.size = m->GetSize();
        if (m->GetData() && t.size <= LargeData && log.keepData)
            t.data.assign(static_cast<const unsigned char*>(m->GetData()),
                          static_cast<const unsigned char*>(m->GetData()) + m->GetSize());
    }
    log.told.push_back(t);
    return message->GetType() != 2 || log.acceptPlayers;
}

// Handlers carry no context: one log per network object of a test.
constexpr std::size_t MaxNets = 8;
inline Log g_logs[MaxNets];
template <std::size_t I>
bool HandlerOfSlot(NetMessage* m)
{
    return Record(g_logs[I], m);
}
inline Plaxen::NetMessageHandler g_handlers[MaxNets] = {&HandlerOfSlot<0>, &HandlerOfSlot<1>, &HandlerOfSlot<2>,
                                                 &HandlerOfSlot<3>, &HandlerOfSlot<4>, &HandlerOfSlot<5>,
                                                 &HandlerOfSlot<6>, &HandlerOfSlot<7>};

// The players' names, in order.
inline std::vector<std::string> Names(const std::vector<Core::SmartPtr<VekPlayer>>& players)
{
    std::vector<std::string> out;
    for (const auto& p : players)
        out.push_back(p->GetName().ToStd());
    return out;
}

// ---- Stamped messages and how late they may be -------------------------------------------------

inline double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Stamped messages: when each was sent, and how long the longest took to arrive, in order; in ms,
// or in whatever count of frames or messages Next and Arrived are given. A copy made before
// anything arrived checks another receiver.
class Stamps {
public:
    std::string Next(double at = NowMs())
    {
        m_sentAt.push_back(at);
        return "stamp " + std::to_string(m_sentAt.size() - 1);
    }
    // Looks at what the receiver's game was told since the last look.
    void Look(const Log& log)
    {
        for (; m_seen < log.told.size(); ++m_seen)
            if (log.told[m_seen].type == 6)
                Arrived(log.told[m_seen].text, NowMs());
    }
    // A text that arrived at `at`; one that is no stamp is passed over.
    void Arrived(const std::string& text, double at)
    {
        if (text.rfind("stamp ", 0) != 0)
            return;
        const std::size_t number = std::stoul(text.substr(6));
        if (number != m_arrived || number >= m_sentAt.size())
            m_inOrder = false;
        else
            m_longestWait = std::max(m_longestWait, at - m_sentAt[number]);
        ++m_arrived;
    }
    bool AllArrived() const { return m_arrived == m_sentAt.size(); }
    bool InOrder() const { return m_inOrder; }
    double LongestWait() const { return m_longestWait; }
    std::size_t Sent() const { return m_sentAt.size(); }
    std::size_t ArrivedCount() const { return m_arrived; }

private:
    std::vector<double> m_sentAt;
    std::size_t m_seen = 0;
    std::size_t m_arrived = 0;
    bool m_inOrder = true;
    double m_longestWait = 0.0;
};

// The engine waited 5 s for a peer's room before: a frame that takes a second waited for
// somebody, and a message two seconds late was held up behind somebody.
inline constexpr double WaitedMs = 1000.0;
inline constexpr double HeldUpMs = 2000.0;

// The calling thread's time so far on a CPU and waiting for one (/proc/thread-self/schedstat), in
// ms. What a span of wall time leaves beside them, the thread spent blocked: on a socket, a lock
// or a sleep. A starved machine stretches the first two, never the third.
struct ThreadTime {
    double runMs = 0.0;
    double queuedMs = 0.0;
};
inline ThreadTime ThreadTimeNow()
{
    ThreadTime t;
    if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long run = 0, queued = 0;
        if (std::fscanf(f, "%llu %llu", &run, &queued) == 2) {
            t.runMs = static_cast<double>(run) / 1e6;
            t.queuedMs = static_cast<double>(queued) / 1e6;
        }
        std::fclose(f);
    }
    return t;
}

// The ids of this process's threads (/proc/self/task).
inline std::vector<int> ThreadIdsNow()
{
    std::vector<int> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir))
            if (const int id = std::atoi(entry->d_name); id > 0)
                ids.push_back(id);
        closedir(dir);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The threads that start() began and that still run once it returned: a network object's session
// thread and its workers, which no function names.
inline std::vector<int> ThreadsStartedBy(const std::function<void()>& start)
{
    const std::vector<int> before = ThreadIdsNow();
    start();
    const std::vector<int> after = ThreadIdsNow();
    std::vector<int> started;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(started));
    return started;
}

// How long these threads have waited for a processor so far, in ms: what a starved machine took
// from them (a thread that ended adds nothing more).
inline double QueuedMsOf(const std::vector<int>& threads)
{
    double queued = 0.0;
    for (const int id : threads) {
        const std::string path = "/proc/self/task/" + std::to_string(id) + "/schedstat";
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            unsigned long long run = 0, waited = 0;
            if (std::fscanf(f, "%llu %llu", &run, &waited) == 2)
                queued += static_cast<double>(waited) / 1e6;
            std::fclose(f);
        }
    }
    return queued;
}

// Frames as the threads on a message's way had them, for each way (a list of threads): a frame
// counts but for the share of it the most starved of the way's threads spent waiting for a
// processor. A machine that runs the game's frames but keeps the session threads waiting
// stretches the frames, not these; a network object that holds a message back stretches both.
class FramesRun {
public:
    explicit FramesRun(std::vector<std::vector<int>> ways) : m_ways(std::move(ways)), m_counts(m_ways.size(), 0.0) {}
    // At each frame.
    void Frame()
    {
        const double now = NowMs();
        std::map<int, double> waited;
        for (const std::vector<int>& way : m_ways)
            for (const int id : way) {
                const double queued = QueuedMsOf({id});
                const auto last = m_queued.find(id);
                waited[id] = last == m_queued.end() ? 0.0 : queued - last->second;
                m_queued[id] = queued;
            }
        for (std::size_t way = 0; way < m_ways.size() && m_lastMs > 0.0; ++way) {
            double most = 0.0;
            for (const int id : m_ways[way])
                most = std::max(most, waited[id]);
            m_counts[way] += std::max(0.0, 1.0 - most / std::max(now - m_lastMs, 1e-3));
        }
        m_lastMs = now;
    }
    double Count(std::size_t way) const { return m_counts[way]; }

private:
    std::vector<std::vector<int>> m_ways;
    std::vector<double> m_counts;
    std::map<int, double> m_queued;
    double m_lastMs = 0.0;
};

// A thread's frames: the longest, and the longest time one spent blocked (a frame that waited for
// somebody), which a starved machine does not stretch.
class FrameTimes {
public:
    void Begin()
    {
        const double now = NowMs();
        if (m_startMs > 0.0)
            m_longestIntervalMs = std::max(m_longestIntervalMs, now - m_startMs);
        m_startMs = now;
        m_before = ThreadTimeNow();
    }
    void End()
    {
        const ThreadTime after = ThreadTimeNow();
        const double frameMs = NowMs() - m_startMs;
        m_longestMs = std::max(m_longestMs, frameMs);
        m_longestBlockedMs = std::max(m_longestBlockedMs, frameMs - (after.runMs - m_before.runMs) -
                                                              (after.queuedMs - m_before.queuedMs));
    }
    double LongestMs() const { return m_longestMs; }
    double LongestBlockedMs() const { return m_longestBlockedMs; }
    // The longest span from one frame's beginning to the next's.
    double LongestIntervalMs() const { return m_longestIntervalMs; }
    // How long the relay may charge one receiver for holding up a sender: its hold time, as it
    // judges it once a frame (a hold may start just after one look and end just before another).
    double HoldAllowedMs() const { return VekNet::RelayHoldMs + 2 * m_longestIntervalMs; }

private:
    double m_startMs = 0.0;
    ThreadTime m_before;
    double m_longestMs = 0.0;
    double m_longestBlockedMs = 0.0;
    double m_longestIntervalMs = 0.0;
};

// ---- A replicable object and the host interface over it ----------------------------------------

class Token : public Core::Object {
    CORE_OBJECT_NAME(Token, "NetTest::Token")

public:
    Core::Object* Clone() const override
    {
        auto* copy = CORE_NEW Token();
        copy->x = x;
        copy->className = className;
        return copy;
    }
    float x = 0.0f;
    // Bytes of its state after x: a game's state need not keep one size.
    uint32_t stateTail = 0;
    std::string className;
    Core::SmartPtr<Plaxen::NetObjectID> id;
    bool destroyed = false;
    uint32_t layer = 0;
    VekNet* placedBy = nullptr;
};

class TokenHost : public Plaxen::ReplicationHost {
public:
    bool IsReplicable(Core::Object* o) override { return dynamic_cast<Token*>(o) != nullptr; }
    void NetworkSave(Core::Object* o, Plaxen::NetworkFile& f) override
    {
        Token* t = As(o);
        f << t->x << static_cast<uint8_t>(t->id ? 1 : 0);
        if (t->id)
            f << t->id->GetOwner() << t->id->GetID();
    }
    void NetworkLoad(Core::Object* o, Plaxen::NetworkFile& f) override
    {
        Token* t = As(o);
        uint8_t hasId = 0;
        f >> t->x >> hasId;
        if (hasId) {
            uint32_t owner = 0, number = 0;
            f >> owner >> number;
            t->id = CORE_NEW Plaxen::NetObjectID(static_cast<int>(owner), number);
        }
    }
    void NetworkSyncSend(Core::Object* o, Plaxen::NetworkFile& f) override
    {
        f << As(o)->x;
        for (uint32_t i = 0; i < As(o)->stateTail; ++i)
            f << static_cast<uint8_t>(i);
    }
    void NetworkSyncReceive(Core::Object* o, Plaxen::NetworkFile& f) override
    {
        float x = 0.0f;
        f >> x;
        if (!f.HasError())
            As(o)->x = x;
    }
    Plaxen::NetObjectID* GetNetworkID(Core::Object* o) override { return As(o)->id.Get(); }
    void SetNetworkID(Core::Object* o, Plaxen::NetObjectID* id) override { As(o)->id = id; }
    std::string GetNetworkClassName(Core::Object* o) override { return As(o)->className; }
    void SetNetworkClassName(Core::Object* o, const std::string& name) override { As(o)->className = name; }
    bool IsDestroyed(Core::Object* o) override { return As(o)->destroyed; }
    uint32_t GetLayerIndex(Core::Object* o) override { return As(o)->layer; }
    bool AttachToLayer(VekNet& net, Core::Object* o, uint32_t layer) override
    {
        if (layer >= 2)
            return false; // two layers in every level here
        As(o)->layer = layer;
        As(o)->placedBy = &net;
        placed[&net].emplace_back(o);
        ++attached[&net];
        return true;
    }
    void DetachFromLayer(Core::Object* o) override
    {
        for (auto& [net, list] : placed)
            list.erase(std::remove(list.begin(), list.end(), Core::SmartPtr<Core::Object>(o)), list.end());
    }
    void RemoveFromLayer(Core::Object* o) override
    {
        VekNet* net = As(o)->placedBy;
        if (net && net->RemoveNetworkObject(Core::SmartPtr<Core::Object>(o)))
            DetachFromLayer(o);
    }
    std::string GetCurrentLevelName(VekNet& net) override { return levels[&net]; }
    void GoToLevel(VekNet& net, const std::string& name) override
    {
        switches[&net].push_back(name);
        levels[&net] = name;
    }

    std::map<VekNet*, std::vector<Core::SmartPtr<Core::Object>>> placed;
    // How many copies each network object has placed in all.
    std::map<VekNet*, int> attached;
    std::map<VekNet*, std::string> levels;
    std::map<VekNet*, std::vector<std::string>> switches;

private:
    static Token* As(Core::Object* o) { return static_cast<Token*>(o); }
};

// ---- Fixture -----------------------------------------------------------------------------------

class NetworkSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (Log& log : g_logs)
            log = Log();
        discoveryPort = static_cast<uint16_t>(FreePort());
        ASSERT_NE(discoveryPort, 0);
    }
    void TearDown() override
    {
        for (auto& net : nets)
            net->Shutdown();
        nets.clear();
    }
    // A test of several cases starts afresh for each.
    void Reset()
    {
        TearDown();
        SetUp();
    }

    VekNet& Make()
    {
        EXPECT_LT(nets.size(), MaxNets);
        nets.push_back(std::make_unique<VekNet>());
        nets.back()->SetReplicationHost(&tokens);
        nets.back()->SetJoinTimeOut(5000);
        return *nets.back();
    }
    Plaxen::NetMessageHandler HandlerOf(VekNet& net) { return g_handlers[IndexOf(net)]; }
    Log& LogOf(VekNet& net) { return g_logs[IndexOf(net)]; }
    std::size_t IndexOf(VekNet& net)
    {
        for (std::size_t i = 0; i < nets.size(); ++i)
            if (nets[i].get() == &net)
                return i;
        return 0;
    }

    VekNet& Host(const std::string& password = "secret", int maxPlayers = 4)
    {
        VekNet& host = Make();
        EXPECT_TRUE(host.Start(true, HandlerOf(host), "Game Night", password, 5, 0, 60, discoveryPort, 0));
        host.SetGameIdentifier("TestGame");
        EXPECT_TRUE(host.HostSession("Hostess", maxPlayers, 1, 0.02f));
        return host;
    }
    VekNet& Client()
    {
        VekNet& client = Make();
        EXPECT_TRUE(client.Start(false, HandlerOf(client), "", "", 5, 0, 60, discoveryPort, 0));
        return client;
    }
    // Joins while the host serves on another thread (a join waits for its answer).
    bool Join(VekNet& client, VekNet& host, const std::string& name, const std::string& password = "secret")
    {
        std::atomic<bool> joining{true};
        std::thread serve([&] {
            while (joining) {
                host.Update(0.001f);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const bool joined = client.JoinSession(name, host.GetHostAddress(), password);
        joining = false;
        serve.join();
        return joined;
    }
    // Runs every network object's frame until done() holds.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        return PollUntil(done,
                         [this] {
                             for (auto& net : nets)
                                 net->Update(0.005f);
                         },
                         timeoutMs);
    }
    void RunFor(int milliseconds) { RunUntil([] { return false; }, milliseconds); }

    TokenHost tokens;
    uint16_t discoveryPort = 0;
    std::vector<std::unique_ptr<VekNet>> nets;
};


// Sessions with peers that misbehave.
class MisbehavingPeers : public NetworkSession {};

// A peer that speaks the protocol by hand over a plain connection.
class HandMadePeer : public RawPeer {
public:
    using RawPeer::RawPeer;
    // A join request whose player record claims `claimed` as the player's address.
    static std::vector<unsigned char> JoinRequest(const std::string& password, const std::string& name,
                                                  const sockaddr_in& claimed)
    {
        std::vector<unsigned char> message(8);
        message.insert(message.end(), password.begin(), password.end());
        message.push_back(0);
        message.insert(message.end(), 5, 0); // number 0, not the host
        const auto* address = reinterpret_cast<const unsigned char*>(&claimed);
        message.insert(message.end(), address, address + sizeof(claimed));
        message.insert(message.end(), name.begin(), name.end());
        message.push_back(0);
        const uint32_t header[2] = {Plaxen::MessageJoinRequest, static_cast<uint32_t>(message.size())};
        std::memcpy(message.data(), header, 8);
        return message;
    }
    bool Join(const std::string& password, const std::string& name, const sockaddr_in& claimed)
    {
        return Send(JoinRequest(password, name, claimed));
    }
    // The join replies among what arrives within the time; `closed` tells whether the host closed
    // the connection by then.
    std::vector<int32_t> JoinReplies(int milliseconds, bool& closed)
    {
        closed = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!closed && std::chrono::steady_clock::now() < end)
            closed = !Read(10, 4096);
        std::vector<int32_t> replies;
        for (const std::vector<unsigned char>& message : TakeMessages())
            if (const std::optional<int32_t> code = ReplyCode(message))
                replies.push_back(*code);
        return replies;
    }
    // The first join reply that arrives within the time; nothing when the host closed the
    // connection first or did not answer.
    std::optional<int32_t> JoinReply(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        bool open = true;
        for (;;) {
            for (const std::vector<unsigned char>& message : TakeMessages())
                if (const std::optional<int32_t> code = ReplyCode(message))
                    return code;
            if (!open || std::chrono::steady_clock::now() >= end)
                return std::nullopt;
            open = Read(10, 4096);
        }
    }

private:
    static std::optional<int32_t> ReplyCode(const std::vector<unsigned char>& message)
    {
        uint32_t header[2];
        std::memcpy(header, message.data(), 8);
        if (header[0] != Plaxen::MessageJoinReply || header[1] != 12)
            return std::nullopt;
        int32_t code = 0;
        std::memcpy(&code, message.data() + 8, 4);
        return code;
    }
};

// Sends the batch round and round as fast as the peer's connection takes it, reading and dropping
// what comes, until stop is set; counts the bytes sent.
inline void Flood(RawPeer& peer, const std::vector<unsigned char>& batch, const std::atomic<bool>& stop,
                  std::atomic<uint64_t>& flooded)
{
    std::size_t at = 0;
    while (!stop) {
        peer.Drop();
        const ssize_t sent = peer.SendSome(batch.data() + at, batch.size() - at);
        if (sent < 0)
            break;
        if (sent == 0) {
            pollfd p{peer.GetHandle(), POLLOUT | POLLIN, 0};
            poll(&p, 1, 5);
            continue;
        }
        at = (at + static_cast<std::size_t>(sent)) % batch.size();
        flooded += static_cast<uint64_t>(sent);
    }
}

} // namespace NetTest
