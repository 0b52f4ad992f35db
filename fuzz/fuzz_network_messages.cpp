// Feeds arbitrary bytes to a joined host and client as if a peer had sent them: the stream is
// cut into messages by the engine's framing, and each message goes to the side's handler, so
// every framework message parser sees it. The sender is the address the side trusts, or another
// port of its machine, or another machine on its port, or (to the host) a second connection that
// has not joined, whose refused joins end it, or a member that never reads what it is sent, which
// the host drops once it passes its bound. The record readers get every payload too.
// A long run starts thousands of session threads. Once the system gives a new thread the id of an
// earlier thread of this process (ids wrap at pid_max, 32768 on some machines), LeakSanitizer
// (clang 14) no longer finds that thread's stack, and reports what the thread holds only there (a
// session thread's per-pass maps) as leaked: such a report is the sanitizer's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/Core_Initialize.h"
#include "network/Network_Engine.h"
#include "network/Plaxen_Network.h"

namespace {

class Token : public Core::Object {
    CORE_OBJECT_NAME(Token, "Fuzz::Token")

public:
    Core::Object* Clone() const override { return CORE_NEW Token(*this); }
    float x = 0.0f;
    std::string className;
    Core::SmartPtr<Plaxen::NetObjectID> id;
};

// Replication into a plain list; levels by name.
class Host : public Plaxen::ReplicationHost {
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
        uint8_t hasId = 0;
        f >> As(o)->x >> hasId;
        if (hasId) {
            uint32_t owner = 0, number = 0;
            f >> owner >> number;
            As(o)->id = CORE_NEW Plaxen::NetObjectID(static_cast<int>(owner), number);
        }
    }
    void NetworkSyncSend(Core::Object* o, Plaxen::NetworkFile& f) override { f << As(o)->x; }
    void NetworkSyncReceive(Core::Object* o, Plaxen::NetworkFile& f) override { f >> As(o)->x; }
    Plaxen::NetObjectID* GetNetworkID(Core::Object* o) override { return As(o)->id.Get(); }
    void SetNetworkID(Core::Object* o, Plaxen::NetObjectID* id) override { As(o)->id = id; }
    std::string GetNetworkClassName(Core::Object* o) override { return As(o)->className; }
    void SetNetworkClassName(Core::Object* o, const std::string& n) override { As(o)->className = n; }
    bool IsDestroyed(Core::Object*) override { return false; }
    uint32_t GetLayerIndex(Core::Object*) override { return 0; }
    bool AttachToLayer(Plaxen::VekNet&, Core::Object* o, uint32_t layer) override
    {
        if (layer > 3)
            return false;
        placed.emplace_back(o);
        if (placed.size() > 64)
            placed.erase(placed.begin());
        return true;
    }
    void DetachFromLayer(Core::Object* o) override
    {
        for (auto it = placed.begin(); it != placed.end(); ++it)
            if (it->Get() == o) {
                placed.erase(it);
                return;
            }
    }
    void RemoveFromLayer(Core::Object* o) override { DetachFromLayer(o); }
    std::string GetCurrentLevelName(Plaxen::VekNet&) override { return "Level"; }
    void GoToLevel(Plaxen::VekNet&, const std::string&) override {}

    std::vector<Core::SmartPtr<Core::Object>> placed;

private:
    static Token* As(Core::Object* o) { return static_cast<Token*>(o); }
};

bool Handler(Plaxen::NetMessage*) { return true; }

Host* g_replication = nullptr;
Plaxen::VekNet* g_host = nullptr;
Plaxen::VekNet* g_client = nullptr;
uint16_t g_port = 23917;
// What the host's streams may hold for a peer that takes nothing.
constexpr std::size_t MaxUnsentBytes = 256 * 1024;

void Settle()
{
    for (int i = 0; i < 3; ++i) {
        g_host->Update(0.0f);
        g_client->Update(0.0f);
    }
}

// A host with one joined client, started again whenever an input ended the session.
void Connect()
{
    if (g_host->IsNetworkGame() && g_client->IsNetworkGame() && g_client->GetLocalPlayer() &&
        g_host->FindPlayer(g_client->GetLocalPlayer()->GetID()))
        return;
    g_client->Shutdown();
    g_host->Shutdown();
    g_host->Start(true, &Handler, "Fuzz", "pw", 5, 0, 60, g_port, 0);
    g_host->HostSession("Host", 8, 1, 1.0f);
    if (Network::Vek_Session* session = g_host->GetSession()) {
        Network::SessionLimits limits;
        limits.maxUnsentBytes = MaxUnsentBytes;
        limits.maxUnsentAgeMs = 1000;
        session->SetLimits(limits);
    }
    g_client->Start(false, &Handler, "", "", 5, 0, 60, g_port, 0);
    static Core::SmartPtr<Token> hostTemplate(CORE_NEW Token());
    static Core::SmartPtr<Token> clientTemplate(CORE_NEW Token());
    g_host->AddBaseNetObject(hostTemplate.Get(), "Ball");
    g_client->AddBaseNetObject(clientTemplate.Get(), "Ball");
    bool joining = true;
    std::thread serve([&] {
        while (__atomic_load_n(&joining, __ATOMIC_ACQUIRE)) {
            g_host->Update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    g_client->JoinSession("Guest", g_host->GetHostAddress(), "pw");
    __atomic_store_n(&joining, false, __ATOMIC_RELEASE);
    serve.join();
    Settle();
}

// A second connection to the host that has not joined, opened again whenever the host ended it.
int g_stranger = -1;
Network::SocketAddress g_strangerAddress;

const Network::SocketAddress& Stranger()
{
    Network::Vek_Session* session = g_host->GetSession();
    if (g_stranger >= 0 && session && session->HasConnection(2, g_strangerAddress)) {
        unsigned char answers[4096];
        while (recv(g_stranger, answers, sizeof(answers), MSG_DONTWAIT) > 0) {
        }
        return g_strangerAddress;
    }
    if (g_stranger >= 0)
        close(g_stranger);
    g_stranger = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in& to = g_host->GetHostAddress().GetSocketAddress();
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (connect(g_stranger, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0 &&
        getsockname(g_stranger, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        g_strangerAddress.SetSocketAddress(local);
    // The host takes the connection in on its session thread.
    for (int i = 0; i < 200 && session && !session->HasConnection(2, g_strangerAddress); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return g_strangerAddress;
}

// A member that joined on a connection of its own and never reads; joined again whenever the
// host dropped it.
int g_sleeper = -1;
Network::SocketAddress g_sleeperAddress;

const Network::SocketAddress& Sleeper()
{
    Plaxen::VekPlayer* member = g_host->FindPlayerByName("Sleeper");
    if (g_sleeper >= 0 && member && member->GetAddress() == g_sleeperAddress)
        return g_sleeperAddress;
    if (g_sleeper >= 0)
        close(g_sleeper);
    g_sleeper = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    setsockopt(g_sleeper, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    const sockaddr_in& to = g_host->GetHostAddress().GetSocketAddress();
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (connect(g_sleeper, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0 ||
        getsockname(g_sleeper, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return g_sleeperAddress;
    g_sleeperAddress.SetSocketAddress(local);
    // The join request: password, then a player record (number 0, not the host, its address, name).
    std::vector<unsigned char> request(8);
    const char join[] = "pw\0\0\0\0\0\0";
    request.insert(request.end(), join, join + 8);
    request.insert(request.end(), reinterpret_cast<const unsigned char*>(&local),
                   reinterpret_cast<const unsigned char*>(&local) + sizeof(local));
    const char name[] = "Sleeper";
    request.insert(request.end(), name, name + sizeof(name));
    const uint32_t header[2] = {Plaxen::MessageJoinRequest, static_cast<uint32_t>(request.size())};
    std::memcpy(request.data(), header, 8);
    send(g_sleeper, request.data(), request.size(), MSG_NOSIGNAL);
    for (int i = 0; i < 200 && !g_host->FindPlayerByName("Sleeper"); ++i) {
        g_host->Update(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return g_sleeperAddress;
}

// The sender of an input's messages: 0 the address the side trusts, 1 another port of that
// machine, 2 another machine on that port, 3 the stranger's connection (to the host) or both
// another machine and port (to the client); 4 to 7 the sleeper (to the host).
Network::SocketAddress Sender(bool toHost, int choice)
{
    if (choice >= 4 && toHost)
        return Sleeper();
    choice &= 3;
    Network::SocketAddress trusted;
    if (!toHost)
        trusted = g_client->GetHostAddress();
    else if (Plaxen::VekPlayer* guest = g_host->FindPlayer(g_client->GetLocalPlayer()->GetID()))
        trusted = guest->GetAddress();
    if (choice == 3 && toHost)
        return Stranger();
    sockaddr_in address = trusted.GetSocketAddress();
    if (choice & 1)
        address.sin_port = htons(static_cast<uint16_t>(ntohs(address.sin_port) ^ 1));
    if (choice & 2)
        address.sin_addr.s_addr = htonl(ntohl(address.sin_addr.s_addr) ^ 1);
    Network::SocketAddress sender;
    sender.SetSocketAddress(address);
    return sender;
}

// Sessions end before the process does: their threads use pooled memory freed at exit.
void TearDown()
{
    if (g_stranger >= 0)
        close(g_stranger);
    if (g_sleeper >= 0)
        close(g_sleeper);
    delete g_client;
    delete g_host;
    g_client = nullptr;
    g_host = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Core::Initialize();
    g_replication = new Host();
    Plaxen::VekNet::SetDefaultReplicationHost(g_replication);
    g_host = new Plaxen::VekNet();
    g_client = new Plaxen::VekNet();
    std::atexit(&TearDown);
    Connect();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Connect();
    if (!g_client->GetLocalPlayer())
        return 0;
    // The first byte picks the receiving side, its socket and the sender; the rest is the byte
    // stream.
    const bool toHost = (data[0] & 1) == 0;
    const bool reliable = (data[0] & 2) == 0;
    const Network::SocketAddress from = Sender(toHost, (data[0] >> 2) & 7);
    Network::StreamBuffer stream;
    stream.Append(data + 1, size - 1);
    std::vector<unsigned char*> messages;
    stream.TakeMessages(messages);
    Plaxen::VekNet* side = toHost ? g_host : g_client;
    // Datagrams from anywhere but the guest's own address never speak for the guest.
    Core::SmartPtr<Plaxen::VekPlayer> guest(toHost ? g_host->FindPlayer(g_client->GetLocalPlayer()->GetID()) : nullptr);
    const bool guestHeard = guest && guest->HasSentDatagrams();
    for (unsigned char* message : messages) {
        Network::SessionEvent event;
        event.kind = Network::DataReceived;
        event.session = side->GetSession();
        event.socketId = toHost ? (reliable ? 2 : 4) : (reliable ? 3 : 5);
        event.address = from;
        event.SetMessage(message);
        Plaxen::VekBroadcast record;
        record.ReadRecord(event.payload, event.payloadSize);
        Core::SmartPtr<Plaxen::VekPlayer> player(CORE_NEW Plaxen::VekPlayer());
        player->ReadRecord(event.payload, event.payloadSize);
        if (event.session) {
            if (toHost)
                Plaxen::VekNet::OnHostEvent(&event);
            else
                Plaxen::VekNet::OnClientEvent(&event);
        }
        event.FreeMessage();
    }
    if (guest && !(from == guest->GetAddress()) && guest->HasSentDatagrams() != guestHeard)
        std::abort();
    // A member that reads nothing costs the host its bound and one message, never more.
    if (Network::Vek_Session* session = g_host->GetSession();
        session && session->GetUnsentBytes(2, &g_sleeperAddress) > MaxUnsentBytes + Network::MaxMessageSize)
        std::abort();
    // What the sides sent each other is delivered now and then, so queues stay short.
    static unsigned inputs = 0;
    if (++inputs % 32 == 0 || !g_client->IsNetworkGame())
        Settle();
    return 0;
}
