#pragma once
// The framework's networking: the network object with its hosted or joined session, players,
// groups, found sessions, messages to the game, object identities and replication, replication
// components and the network stream. The network object sits below the framework: it reaches
// the game's scene objects and levels only through the ReplicationHost the framework installs.
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "network/Network_Engine.h"

struct lua_State;

template <class T>
struct LuaMethodEntry;

namespace Plaxen {

// A replicated object's network identity: the owning player's number and the object number.
class NetObjectID : public Core::Object {
public:
    struct NewNumber {};
    // A new identity: the next number of the process-wide object counter, origin flag 1.
    NetObjectID(uint32_t owner, NewNumber);
    // An identity rebuilt from a number, origin flag 0.
    NetObjectID(int owner, unsigned number);

    uint32_t GetID() const { return m_number; }
    uint32_t GetOwner() const { return m_owner; }
    uint8_t GetOrigin() const { return m_origin; }

private:
    uint32_t m_number;
    uint32_t m_owner;
    uint8_t m_origin;
};

// Watches one block of an object's memory and, when tracked, keeps two snapshots of it.
class VekComponent : public Core::Object {
public:
    VekComponent(void* data, uint32_t size, bool tracked, int priority);
    ~VekComponent() override;

    std::size_t GetSize() const override { return m_size; }
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    bool IsTracked() const { return m_tracked; }
    int GetPriority() const { return m_priority; }
    const void* GetData() const { return m_data; }

    bool HasChanged() const;
    void WriteTo(void* out) const;
    void ReadFrom(const void* in);
    void Commit();
    void Revert();
    void Reapply();

private:
    void* m_data;
    unsigned char* m_current = nullptr;
    unsigned char* m_previous = nullptr;
    uint32_t m_size;
    int m_index = 0;
    bool m_tracked;
    int m_priority;
};

// The replicated components of one object.
class VekComponentManager : public Core::Object {
public:
    // A component watching the same data as a listed one is not added.
    void AddComponent(VekComponent* component);
    std::vector<Core::SmartPtr<VekComponent>> GetComponents() const { return m_components; }

private:
    std::vector<Core::SmartPtr<VekComponent>> m_components;
};

// The components of one replicated object, with their total size.
class VekObjectComponent : public Core::Object {
public:
    explicit VekObjectComponent(Core::Object* object) : m_object(object) {}
    // A component watching the same data as a listed one is not added.
    void AddComponent(VekComponent* component);
    Core::Object* GetObject() const { return m_object.Get(); }
    const std::list<Core::SmartPtr<VekComponent>>& GetComponents() const { return m_components; }
    int GetTotalSize() const { return m_totalSize; }
    std::size_t GetComponentCount() const { return m_components.size(); }

private:
    Core::SmartPtr<Core::Object> m_object;
    std::list<Core::SmartPtr<VekComponent>> m_components;
    int m_totalSize = 0;
};

// The stream objects write and read their network records through: a memory file over one
// message's payload. Reads past its end put it in its error state (the message is dropped).
class NetworkFile : public Core::MemoryFile {
public:
    NetworkFile() = default;
    NetworkFile(const void* data, uint32_t size) : Core::MemoryFile(data, size) {}

    // The object form without identifiers: a presence byte, the class name, the object's
    // network save data. Every write is a complete, separate copy.
    void WriteNetworkObject(Core::Object* object);
    // A new object of the named class that has read its network data, or null. The stream holds
    // it until the stream goes; a caller that keeps it adopts it.
    Core::Object* ReadObject() override;

private:
    std::vector<Core::SmartPtr<Core::Object>> m_created;
};

class VekNet;

// What replication needs of the game's scene objects and levels. The framework installs its
// implementation over its game objects; objects it does not know are not replicable.
class ReplicationHost {
public:
    virtual ~ReplicationHost() = default;
    virtual bool IsReplicable(Core::Object* object) = 0;
    // The object's network operations, with its network stream set to the file during the call.
    virtual void NetworkSave(Core::Object* object, NetworkFile& file) = 0;
    virtual void NetworkLoad(Core::Object* object, NetworkFile& file) = 0;
    virtual void NetworkSyncSend(Core::Object* object, NetworkFile& file) = 0;
    virtual void NetworkSyncReceive(Core::Object* object, NetworkFile& file) = 0;
    virtual NetObjectID* GetNetworkID(Core::Object* object) = 0;
    virtual void SetNetworkID(Core::Object* object, NetObjectID* id) = 0;
    virtual std::string GetNetworkClassName(Core::Object* object) = 0;
    virtual void SetNetworkClassName(Core::Object* object, const std::string& name) = 0;
    virtual bool IsDestroyed(Core::Object* object) = 0;
    // The index of the object's layer (0 when it has none).
    virtual uint32_t GetLayerIndex(Core::Object* object) = 0;
    // Places a copy in the layer with that index of the current level; false when there is none.
    virtual bool AttachToLayer(VekNet& net, Core::Object* object, uint32_t layerIndex) = 0;
    virtual void DetachFromLayer(Core::Object* object) = 0;
    // The layer's remove operation, which asks the network object in turn.
    virtual void RemoveFromLayer(Core::Object* object) = 0;
    virtual std::string GetCurrentLevelName(VekNet& net) = 0;
    // Asks for a switch to the level of that name.
    virtual void GoToLevel(VekNet& net, const std::string& name) = 0;
};

// One participant of a session.
class VekPlayer : public Core::Object {
public:
    VekPlayer() = default;
    VekPlayer(const std::string& name, bool local, bool host, const Network::SocketAddress& address);
    explicit VekPlayer(lua_State* L);

    LuaScript* GetScript() override { return nullptr; }
    int PushToLua(lua_State* L) override;

    const Core::String& GetName() const { return m_name; }
    uint32_t GetID() const { return m_number; }
    void SetID(uint32_t number) { m_number = number; }
    // Takes the next number of the process-wide player counter.
    void AssignNewID();
    bool IsLocal() const { return m_local; }
    bool IsHost() const { return m_host; }
    // On the host, a remote member's address is that of its connection, whatever its record said.
    const Network::SocketAddress& GetAddress() const { return m_address; }
    void SetAddress(const Network::SocketAddress& address) { m_address = address; }
    // On the host: whether a remote member's datagrams have arrived. They come from the address
    // of its connection, where the host then sends it datagrams too; until then its unreliable
    // messages travel on its connection.
    bool HasSentDatagrams() const { return m_sentDatagrams; }
    void SetSentDatagrams() { m_sentDatagrams = true; }
    double GetPingTime() const { return m_pingTime; }
    void SetPingTime(double ms) { m_pingTime = ms; }
    bool IsReady() const { return m_ready; }
    void SetReady(bool ready) { m_ready = ready; }
    // The host's own player answers the game's devices; any other player the fed devices the
    // host gave it (null on a client).
    Input::Keyboard* GetKeyboard() const;
    Input::Mouse* GetMouse() const;
    void SetKeyboard(const Core::SmartPtr<Input::Keyboard>& keyboard) { m_keyboard = keyboard; }
    void SetMouse(const Core::SmartPtr<Input::Mouse>& mouse) { m_mouse = mouse; }

    // The player record: u32 number, u8 host flag, the 16 address bytes, the name and a zero.
    uint32_t GetRecordSize() const { return static_cast<uint32_t>(m_name.size()) + 22; }
    void WriteRecord(unsigned char* out) const;
    void ReadRecord(const unsigned char* in);
    // The same from size bytes: false (player unchanged) unless a whole record with the name's
    // zero byte lies within them.
    bool ReadRecord(const unsigned char* in, uint32_t size);

    // Script methods.
    int ScriptGetName(lua_State* L);
    int ScriptIsLocal(lua_State* L);
    int ScriptIsHost(lua_State* L);
    int ScriptGetID(lua_State* L);
    int ScriptGetPingTime(lua_State* L);
    static const LuaMethodEntry<VekPlayer> ScriptMethods[];

private:
    Core::SmartPtr<Input::Keyboard> m_keyboard;
    Core::SmartPtr<Input::Mouse> m_mouse;
    Core::String m_name;
    uint32_t m_number = 0;
    bool m_local = false;
    bool m_host = false;
    Network::SocketAddress m_address;
    bool m_ready = false;
    double m_pingTime = 0.0;
    bool m_sentDatagrams = false;
};

// A named set of players, always sorted by player number.
class VekGroup : public Core::Object {
public:
    VekGroup() = default;
    // Takes the next number of the process-wide group counter.
    VekGroup(const std::string& name, VekPlayer* owner);
    explicit VekGroup(lua_State* L);

    LuaScript* GetScript() override { return nullptr; }
    int PushToLua(lua_State* L) override;
    // The number of members.
    std::size_t GetSize() const override { return m_members.size(); }

    const Core::String& GetName() const { return m_name; }
    uint32_t GetID() const { return m_number; }
    void SetID(uint32_t number) { m_number = number; }
    VekPlayer* GetOwner() const { return m_owner.Get(); }
    void SetOwner(VekPlayer* owner) { m_owner = owner; }

    bool AddPlayer(VekPlayer* player);
    bool RemovePlayer(uint32_t number);
    bool RemovePlayer(const std::string& name);
    VekPlayer* FindPlayer(uint32_t number) const;
    VekPlayer* FindPlayerByName(const std::string& name) const;
    VekPlayer* FindPlayerByAddress(const Network::SocketAddress& address) const;
    bool Contains(const VekPlayer* player) const;
    std::vector<Core::SmartPtr<VekPlayer>> GetPlayers() const { return m_members; }
    void Clear() { m_members.clear(); }

    // Script methods.
    int ScriptGetName(lua_State* L);
    int ScriptGetID(lua_State* L);
    int ScriptGetOwner(lua_State* L);
    int ScriptAddPlayer(lua_State* L);
    int ScriptRemovePlayer(lua_State* L);
    int ScriptQueryPlayer(lua_State* L);
    int ScriptGetSize(lua_State* L);
    static const LuaMethodEntry<VekGroup> ScriptMethods[];

private:
    void Sort();

    Core::String m_name;
    uint32_t m_number = 0;
    Core::SmartPtr<VekPlayer> m_owner;
    std::vector<Core::SmartPtr<VekPlayer>> m_members;
};

// A session heard on the discovery port.
class VekBroadcast final : public Core::Base {
public:
    VekBroadcast() = default;
    explicit VekBroadcast(lua_State*) {}
    VekBroadcast(const VekBroadcast&) = default;
    VekBroadcast& operator=(const VekBroadcast&) = default;
    ~VekBroadcast() = default;

    LuaScript* GetScript() override { return nullptr; }
    // Pushes a new copy of the record, which the script's collector frees.
    int PushToLua(lua_State* L) override;

    const Core::String& GetHostName() const { return m_sessionName; }
    const Core::String& GetNetworkID() const { return m_gameId; }
    const Network::SocketAddress& GetAddress() const { return m_hostAddress; }
    uint32_t GetSessionMaxPlayers() const { return m_maxPlayers; }
    uint32_t GetSessionPlayersNumber() const { return m_currentPlayers; }
    bool IsPasswordProtected() const { return m_passwordProtected; }
    float GetAge() const { return m_age; }
    void SetAge(float age) { m_age = age; }

    // Reads a session record; false (record unchanged) when it is malformed.
    bool ReadRecord(const unsigned char* data, uint32_t size);

    // Script methods.
    int ScriptGetNetworkID(lua_State* L);
    int ScriptGetHostName(lua_State* L);
    int ScriptGetSessionMaxPlayers(lua_State* L);
    int ScriptGetSessionPlayersNumber(lua_State* L);
    int ScriptIsPasswordProtected(lua_State* L);
    static const LuaMethodEntry<VekBroadcast> ScriptMethods[];

private:
    Core::String m_sessionName;
    Core::String m_gameId;
    Network::SocketAddress m_hostAddress;
    uint32_t m_maxPlayers = 0;
    uint32_t m_currentPlayers = 0;
    float m_age = 0.0f;
    bool m_passwordProtected = false;
};

// What reaches the game's handler: type codes 0 to 8.
class NetMessage : public Core::Object {
public:
    explicit NetMessage(uint32_t type) : m_type(type) {}
    uint32_t GetType() const { return m_type; }

private:
    uint32_t m_type;
};

class NetSessionMessage : public NetMessage {
public:
    NetSessionMessage(uint32_t type, const Network::SocketAddress& address) : NetMessage(type), m_address(address) {}
    const Network::SocketAddress& GetAddress() const { return m_address; }

private:
    Network::SocketAddress m_address;
};

class NetPlayerMessage : public NetMessage {
public:
    NetPlayerMessage(uint32_t type, VekPlayer* player) : NetMessage(type), m_player(player) {}
    VekPlayer* GetPlayer() const { return m_player; }

private:
    VekPlayer* m_player;
};

class NetTextMessage : public NetMessage {
public:
    NetTextMessage(uint32_t type, const std::string& text, VekPlayer* sender)
        : NetMessage(type), m_text(text), m_sender(sender)
    {
    }
    const Core::String& GetText() const { return m_text; }
    VekPlayer* GetSender() const { return m_sender; }

private:
    Core::String m_text;
    VekPlayer* m_sender;
};

class NetDataMessage : public NetMessage {
public:
    NetDataMessage(uint32_t type, int32_t value, uint32_t size, const void* data, VekPlayer* sender)
        : NetMessage(type), m_value(value), m_size(size), m_data(size ? data : nullptr), m_sender(sender)
    {
    }
    int32_t GetValue() const { return m_value; }
    // The data size (the object-size query of the base answers it too).
    std::size_t GetSize() const override { return m_size; }
    const void* GetData() const { return m_data; }
    VekPlayer* GetSender() const { return m_sender; }

private:
    int32_t m_value;
    uint32_t m_size;
    const void* m_data;
    VekPlayer* m_sender;
};

using NetMessageHandler = bool (*)(NetMessage* message);

// The framework messages exchanged between a host and its clients.
enum FrameworkMessageType : uint32_t {
    MessageSessionRecord = 0,
    MessageJoinRequest = 1,
    MessageJoinReply = 2,
    MessagePlayerJoined = 3,
    MessagePlayerLeft = 4,
    MessageGroupCreated = 5,
    MessageGroupDestroyed = 6,
    MessageObjectCreated = 7,
    MessageObjectRemoved = 8,
    MessageObjectState = 9,
    MessageText = 10,
    MessageData = 11,
    MessageLevelName = 12,
    MessageObjectList = 13,
    MessageKeyboardState = 14,
    MessageMouseState = 15,
    MessageObjectListRequest = 16,
    MessagePing = 17,
    MessagePingReply = 18,
};

// Join reply codes; a positive reply is the new player's number.
enum JoinReplyCode : int32_t {
    JoinSessionFull = -1,
    JoinWrongPassword = -2,
    JoinNumberTaken = -3,
    JoinRefused = -4,
};

// The framework's network object. The game makes one, drives it every frame and shuts it down
// at exit. On top of one socket-engine session it hosts a host-authoritative game (announced on
// the local network) or joins one, keeps the players and groups, relays text and data, measures
// pings and replicates the objects the host shares. Everything runs on the caller's thread:
// session events are polled in Update.
class VekNet : public Core::Base {
public:
    VekNet();
    // Builds the members only: no All_Players group (the script-side constructor).
    explicit VekNet(lua_State* L);
    virtual ~VekNet();
    VekNet(const VekNet&) = delete;
    VekNet& operator=(const VekNet&) = delete;

    // The groups one member may have on the host at a time; their number would otherwise grow
    // with its requests.
    static constexpr std::size_t MaxGroupsPerMember = 256;
    // Connections to the host that have not joined yet: at most this many wait (for a newer one,
    // the oldest of the machine that has most is closed), each for the join time-out at most.
    static constexpr std::size_t MaxWaitingConnections = 16;
    // Sessions a client keeps hearing of; records of others are ignored until one disappears.
    static constexpr std::size_t MaxFoundSessions = 64;
    // The host's relay. It stands on two invariants:
    // 1. One order per receiver. Everything the host sends a member on its connection (players
    //    joining and leaving, the host's own messages, objects, their states and removal, and every
    //    member's relays) goes one ordered path to it, one lane per sender:
    //    - The host is one sender. All it sends a receiver on its own account (the roster, objects,
    //      the host player's texts and data) goes in the host's lane, in the order it made it.
    //    - A relay never passes the host. A member's relay goes only once everything the host had
    //      put on that path before it read the relay has gone; members' relays may pass one
    //      another. So a receiver hears a player join before anything of it, and what a member
    //      says about what the host sent it after what it is about.
    //    - A leave waits for the leaving player's lane to empty, so a receiver hears all a player
    //      sent before its leave, and what the host sent after the leave after that. Behind a
    //      departed member's relays this holds up only that receiver's path, which is behind; no
    //      sender is held for it, and invariant 2 judges the receiver as ever.
    //    Lanes are served in turn, each within its share of a frame, a lane handing all the
    //    engine window takes at its turn: one sender's burst delays no other sender's messages by
    //    more than that share, and a sender's small messages pass a round of the others' large
    //    ones together. An unreliable message goes at once only while nothing waits on the path;
    //    else an object's state waits in the host's lane, the newest in place of the older one of
    //    that object (one per object), and any other is lost, as such messages may be.
    // 2. A receiver is judged by what it takes. It is dropped only when, at the pace it keeps, it
    //    does not make room for a sender that waits for it within that sender's patience; the
    //    wait is charged to it only while relays it has not taken wait in its engine queue. While
    //    a sender waits for it, a full path is judged by the engine's limits too, as if it waited
    //    in the engine: one that stops goes within its stall window however the charge stands.
    //    How much waits for it, how many send at once, how long a burst takes to work off, and
    //    what others do (players coming and going, members leaving) never drop it.
    // The bounds, and what each is for:
    // - What the host holds for one receiver, counting everything (relays of live and departed
    //   members, the host's own messages): past it the senders that fill it wait (the host takes
    //   from them only at the pace their engines need to see progress, at most two messages more,
    //   Network::ReadPaced: TCP slows them, and a wait longer than their patience does not end
    //   their connections), not the others. A sender with nothing waiting for that
    //   receiver goes on with one message, and one whose small messages stay within the engine
    //   window below goes on with them: an honest member's few messages pass a flooders' backlog,
    //   and the path stays within the bound plus that much per sender, however many send. The
    //   host's own messages and what a leaving member or host leaves behind (already in hand) go
    //   in whatever the bound. Each message is kept once for all the receivers it waits for.
    //   The host's lane passes the engine window below (within its share of a frame), so what
    //   the host says waits in the receiver's engine queue, whose limits judge the receiver by
    //   what it takes of it, as they judge any peer; what the lane keeps back for the order of
    //   the path they judge as if it waited there (Vek_Session::WouldRefuse). But it passes no
    //   relay that came on the path before it by more than a window (one larger message goes
    //   alone, at its turn), each relay counted on its own, whoever else's relays go meanwhile;
    //   then it waits for that relay's turn, but for an object's newest state, which goes at
    //   once: the host's texts and the states behind them pass, its bursts do not.
    static constexpr std::size_t RelayReceiverBytes = Network::MaxMessageSize;
    // - What one receiver may hold before joins wait: past it a join request is answered only once
    //   no receiver holds that much, or refused (JoinRefused) before its client gives up on the
    //   answer. Each player's first message goes in whatever waits, and what a member leaves
    //   behind goes too, so without it players coming and going would grow what waits for a
    //   receiver that is behind at the pace they join; this way a player that is not in the
    //   session sends nothing, and what waits stays within this plus what the players in the
    //   session may add. Nobody in the session is dropped or held for it.
    static constexpr std::size_t RelayNewcomerBytes = 2 * RelayReceiverBytes;
    // - How long a sender may wait for room in one receiver: three quarters of the stall window of
    //   the member's own engine, which ends its connection to a host that takes none of a large
    //   message that long. A receiver charged this long for one sender's wait is dropped. What it
    //   takes pays the charge back at the pace that takes the sender's need within this time: the
    //   message the sender waits to put on the path, after what the host's lane holds from
    //   before the sender's last message there (what the host said since takes its turn beside
    //   the sender's lane, as any sender's does), at least RelayLeastNeedBytes. So a receiver
    //   that takes the waiting message in time at its pace is kept whoever else sends, a pause
    //   costs it its length, and one that takes nothing goes this long after it stopped. What it
    //   takes is what its peer acknowledged: its progress shows there at once, not only once its
    //   kernel frees room, nor once what waits ahead of the path in the engine has gone.
    static constexpr double RelayHoldMs = Network::SessionLimits{}.stallWindowMs * 3 / 4;
    static constexpr std::size_t RelayLeastNeedBytes = 64 * 1024;
    // - What waits in a receiver's engine queue, ahead of its path (one message alone may pass
    //   it, and the host's lane does): enough to keep its socket busy, little enough for the
    //   next lane's turn to come soon.
    static constexpr std::size_t RelayWindowBytes = 256 * 1024;
    // - What one member's relays may start, and each lane hand to the engine, in one frame (one
    //   message may pass the bytes): a sender's burst goes out over frames, and holds up neither
    //   the others' messages nor the frame. A member's lanes share it over all their receivers;
    //   the host's lane has it in each receiver, since every relay after it there waits for it:
    //   what the host sends others holds up no relay to this receiver.
    static constexpr int RelaysPerMemberPerFrame = 32;
    static constexpr std::size_t RelayBytesPerMemberPerFrame = 1024 * 1024;

    LuaScript* GetScript() override { return nullptr; }
    int PushToLua(lua_State* L) override;
    // Once per frame: pings, the session record, event delivery and, at the synchronisation
    // rate, level name, object states (host) or input (client). Nothing without a session.
    virtual void Update(float dt);

    // The network object that opened the latest session still open, or null.
    static VekNet* GetCurrent();

    // Opens this object's session (false while it has one): a host session, or a client session
    // listening for session records on the discovery port. Event budget and idle wait are the
    // milliseconds each Update spends delivering events; syncRate is ticks per second (0 is 1).
    bool Start(bool isHost, NetMessageHandler handler, const std::string& sessionName, const std::string& password,
               int eventBudgetMs, int idleWaitMs, int syncRate, uint16_t discoveryPort, uint16_t sessionPort);
    // Starts serving players and announcing the session every broadcastInterval seconds.
    bool HostSession(const std::string& playerName, int maxPlayers, int broadcastMaskClass,
                     float broadcastIntervalSeconds);
    // Connects and asks to join; waits for the host's answer up to the join time-out.
    bool JoinSession(const std::string& playerName, const Network::SocketAddress& hostAddress,
                     const std::string& password);
    // Closes the session; false when none was open. Asked from a handler, it happens as soon as
    // the delivery of events ends.
    bool Shutdown();
    // Clears the keyboards of the session's remote players, whose keys arrive in messages.
    void ResetRemoteInputs(float dt);
    // Opens the discovery socket again after a client's session ended.
    bool ReopenDiscovery();

    bool IsServer() const { return m_isHost; }
    bool IsNetworkGame() const;
    bool IsHosting() const { return m_hosting; }
    bool IsConnected() const { return m_connected; }
    bool HasSession() const { return m_session != nullptr; }
    Network::Vek_Session* GetSession() const { return m_session; }
    // The host's server address (host) or the address joined (client).
    const Network::SocketAddress& GetHostAddress() const { return m_hostAddress; }
    VekPlayer* GetLocalPlayer() const { return m_localPlayer.Get(); }
    std::vector<Core::SmartPtr<VekPlayer>> GetSessionPlayers() const;
    std::size_t GetSessionPlayersNumber() const;
    VekPlayer* FindPlayer(uint32_t number) const;
    VekPlayer* FindPlayerByName(const std::string& name) const;
    // Owner null means the local player.
    VekGroup* FindGroup(uint32_t number, VekPlayer* owner) const;
    VekGroup* FindGroupByName(const std::string& name, VekPlayer* owner) const;
    VekGroup* GetAllPlayers() const { return m_allPlayers.Get(); }
    std::size_t GetGroupCount() const { return m_groups.size(); }
    const std::list<VekBroadcast>& GetBroadcasts() const { return m_broadcasts; }
    void SetBroadcastTimeOut(float seconds) { m_broadcastTimeOut = seconds; }
    float GetBroadcastTimeOut() const { return m_broadcastTimeOut; }
    int GetTicksPerSecond() const { return m_ticksInLastSecond; }
    float GetSyncInterval() const { return m_interval; }
    const Core::String& GetGameIdentifier() const { return m_gameIdentifier; }
    void SetGameIdentifier(const std::string& id) { m_gameIdentifier = id; }
    // How long a client waits for the answer to its join, and a host for a connection to join.
    void SetJoinTimeOut(int milliseconds) { m_joinTimeOutMs = milliseconds; }
    std::size_t GetWaitingConnectionCount() const { return m_waitingConnections.size(); }
    // Join requests held until no receiver is far behind.
    std::size_t GetHeldJoinCount() const { return m_deferredJoins.size(); }
    // Bytes of relays and notices the host holds for its receivers, all of them or one member.
    std::size_t GetRelayBacklogBytes() const;
    std::size_t GetRelayBacklogBytes(uint32_t member) const;
    // How many members wait for room on that member's path.
    std::size_t GetRelayWaitingSenders(uint32_t member) const;
    // The longest the relay has charged one receiver for holding up one sender (a receiver with a
    // full window while the sender's relay to it had no room), in ms: what its hold rule judges.
    double GetLongestRelayHoldMs() const;

    // Players and groups.
    void AddPlayer(VekPlayer* player);
    // On the host, what it took from the player (from everybody, for its own player) still goes
    // where it was meant to, and the others hear the player left after that.
    void RemovePlayer(VekPlayer* player);
    bool CreateGroup(VekGroup* group);
    bool DestroyGroup(VekGroup* group);

    // Text and data: to everybody, to a group, or to one player. notifySelf also hands the
    // message to this process's handler.
    bool SendTextMessage(bool reliable, const std::string& text, bool notifySelf);
    bool SendTextMessage(bool reliable, const std::string& text, VekGroup* group, bool notifySelf);
    bool SendTextMessageToPlayer(bool reliable, const std::string& text, VekPlayer* player, bool notifySelf);
    bool SendDataMessage(bool reliable, int32_t value, uint32_t size, const void* data, bool notifySelf);
    bool SendDataMessage(bool reliable, int32_t value, uint32_t size, const void* data, VekGroup* group,
                         bool notifySelf);
    bool SendDataMessageToPlayer(bool reliable, int32_t value, uint32_t size, const void* data, VekPlayer* player,
                                 bool notifySelf);

    // Sending primitives: a group (null is everybody) or one player; a client always sends to
    // its host. reliable picks the stream socket, else the datagram socket.
    bool SendToGroup(uint32_t type, const void* data, uint32_t size, VekGroup* group, bool reliable);
    bool SendToPlayer(uint32_t type, const void* data, uint32_t size, VekPlayer* player, bool reliable);

    // Session event handlers given to the socket engine.
    static bool OnHostEvent(Network::SessionEvent* event);
    static bool OnClientEvent(Network::SessionEvent* event);

    // Replication. The host replicates objects it places with AddNetworkObject; clients make
    // copies from the templates registered under the objects' network class names.
    void SetReplicationHost(ReplicationHost* host) { m_replication = host; }
    ReplicationHost* GetReplicationHost() const;
    static void SetDefaultReplicationHost(ReplicationHost* host);
    static ReplicationHost* GetDefaultReplicationHost();
    bool AddBaseNetObject(Core::Object* object, const std::string& name);
    Core::Object* FindBaseNetObject(const std::string& name) const;
    // The templates of replicated objects; emptied at every level switch of a network game.
    void ClearBaseNetObjects();
    std::size_t GetBaseNetObjectCount() const { return m_baseNetObjects.size(); }
    bool AddNetworkObject(const Core::SmartPtr<Core::Object>& object, uint32_t layerIndex, VekPlayer* owner);
    bool RemoveNetworkObject(const Core::SmartPtr<Core::Object>& object);
    bool AddReplicatedObject(const Core::SmartPtr<Core::Object>& object);
    bool RemoveReplicatedObject(const Core::SmartPtr<Core::Object>& object);
    Core::Object* FindNetworkObject(uint32_t owner, uint32_t number) const;
    void RemoveNetObjectsControlledBy(VekPlayer* player);
    void RemoveAllNetworkObjects();
    void SendAllObjects(VekPlayer* player);
    bool AddObjectComponent(VekObjectComponent* entry);
    std::size_t GetReplicatedObjectCount() const { return m_replicatedObjects.size(); }
    const std::vector<Core::SmartPtr<Core::Object>>& GetReplicatedObjects() const { return m_replicatedObjects; }

    // Script methods.
    int ScriptAddBaseNetObject(lua_State* L);
    int ScriptRemoveNetObjectsControlledBy(lua_State* L);
    int ScriptCreateGroup(lua_State* L);
    int ScriptDestroyGroup(lua_State* L);
    int ScriptSendTextMessage(lua_State* L);
    int ScriptSendTextMessageToPlayer(lua_State* L);
    int ScriptSendDataMessage(lua_State* L);
    int ScriptSendDataMessageToPlayer(lua_State* L);
    int ScriptQueryPlayer(lua_State* L);
    int ScriptQueryGroup(lua_State* L);
    int ScriptGetSessionPlayers(lua_State* L);
    int ScriptGetSessionPlayersNumber(lua_State* L);
    int ScriptGetLocalPlayer(lua_State* L);
    int ScriptGetBroadcastTimeOut(lua_State* L);
    static const LuaMethodEntry<VekNet> ScriptMethods[];

private:
    static VekNet* FromEvent(const Network::SessionEvent* event);
    bool Notify(NetMessage* message);
    void CloseSession();
    // Replaces a found session or appends it.
    void HandleSessionRecord(const unsigned char* payload, uint32_t size);
    void HandleJoinRequest(const Network::SessionEvent& event);
    // A connection to the host waits to join; beyond the limit, one of the machine that has most
    // waiting is closed.
    void AddWaitingConnection(const Network::SocketAddress& peer);
    void ForgetWaitingConnection(const Network::SocketAddress& peer);
    void DropDeferredJoin(const Network::SocketAddress& peer);
    bool SessionIsFull() const;
    // Replies to a join request (0: checks passed, the player may join) and, on acceptance, adds
    // the player.
    void AnswerJoin(const Network::SocketAddress& address, const Core::SmartPtr<VekPlayer>& player, int32_t reply,
                    bool isMember);
    // Closes connections that did not join in time.
    void CloseLateConnections();
    // The member a datagram to the host comes from: the one whose connection comes from exactly
    // its address (the client sends its datagrams from there), else none.
    VekPlayer* DatagramSender(const Network::SessionEvent& event);
    // Unreliable sends to a member go as datagrams to its connection's address once its own
    // datagrams have arrived, else on its connection.
    bool SendToMember(uint32_t type, const void* data, uint32_t size, VekPlayer* member, bool reliable);
    void HandleJoinReply(const unsigned char* payload, uint32_t size);
    void HandlePlayerRecord(bool joined, const unsigned char* payload, uint32_t size);
    void HandleGroupCreated(VekPlayer* sender, const unsigned char* payload, uint32_t size);
    void HandleGroupDestroyed(VekPlayer* sender, const unsigned char* payload, uint32_t size);
    // A member's message as the engine delivered it (header and payload), owned from then on; the
    // receivers of its relay share it until the last one has it.
    using ReceivedMessage = std::shared_ptr<const unsigned char[]>;
    // When a member's message is relayed.
    enum class RelayTurn {
        Now,   // a datagram: now, or it is lost
        Waits, // from its connection: it may wait for room, holding up its sender
        Last,  // its sender or the host is leaving: it goes on the paths whatever their bounds
    };
    // A member's message to the host; false when it is a relay that has no room yet.
    bool HandleMemberMessage(VekPlayer* from, const ReceivedMessage& message, RelayTurn turn);
    // Text and data from a player; false when the host's relay of it has no room yet. The host
    // relays `relay` (the whole message); a client passes none.
    bool HandleText(VekPlayer* from, const unsigned char* payload, uint32_t size, const ReceivedMessage* relay,
                    RelayTurn turn);
    bool HandleData(VekPlayer* from, const unsigned char* payload, uint32_t size, const ReceivedMessage* relay,
                    RelayTurn turn);
    void HandleObjectRemoved(VekPlayer* from, const unsigned char* payload, uint32_t size);
    void HandleObjectCreated(const unsigned char* payload, uint32_t size);
    void HandleObjectState(const unsigned char* payload, uint32_t size);
    void HandleObjectList(const unsigned char* payload, uint32_t size);
    void HandleLevelName(const unsigned char* payload, uint32_t size);
    // A copy of a template from one entry of a creation message; false when the entry is bad.
    bool CreateCopy(NetworkFile& file);
    void SendPings();
    void SendSyncTick();
    void SendInput();
    std::vector<unsigned char> BuildSessionRecord() const;
    bool SendText(bool reliable, const std::string& text, uint32_t groupNumber, VekGroup* group, VekPlayer* player,
                  bool notifySelf);
    bool SendData(bool reliable, int32_t value, uint32_t size, const void* data, uint32_t groupNumber, VekGroup* group,
                  VekPlayer* player, bool notifySelf);
    void EndSession();
    // RemovePlayer's work, while a shutdown waits.
    void Remove(VekPlayer* player);

    // What the host knows of one member's connection, as a receiver (its ordered path) and as a
    // sender.
    struct MemberStream {
        Network::SocketAddress address;
        // As a receiver: one lane per sender (HostLane for everything of the host's own), each in the
        // host's order. Entries carry the number the host gave them, in the order it made them,
        // and the player they are about (a relay's sender, the player a join or leave names).
        struct Entry {
            uint64_t order;
            uint32_t about;
            uint32_t type;
            ReceivedMessage message;
        };
        struct Lane {
            uint32_t sender;
            std::deque<Entry> entries;
            std::size_t bytes = 0;
            // Whether the sender waits for room in this receiver, the time its wait was charged to
            // the receiver (only while the receiver's engine window is full), and until when.
            bool waiting = false;
            double waitedMs = 0.0;
            double countedTo = 0.0;
            // What the receiver had acknowledged when its charge was last looked at.
            uint64_t takenSeen = 0;
            // A member's lane: the bytes of the host's lane ordered before its last entry (kept as
            // the host's lane changes, so a waiting sender's need costs no walk of that lane).
            std::size_t hostBefore = 0;
            // What the host's lane handed past this lane's front, on the path before it, since
            // that front came first in the lane.
            std::size_t hostPassed = 0;
        };
        std::vector<Lane> lanes;
        std::size_t next = 0;
        uint64_t order = 0;
        // Players whose join waits on this path: the join's number, and whether anything about
        // the player (or anything that might name it) came after it. A player that leaves while
        // its join waits untouched is taken back whole: the receiver never hears of it.
        struct PendingJoin {
            uint64_t order;
            bool touched;
        };
        std::map<uint32_t, PendingJoin> joins;
        // The objects whose state waits in the host's lane (owner and number): the number of its entry.
        std::map<std::pair<uint32_t, uint32_t>, uint64_t> states;
        // As a receiver: the bytes of all its lanes, and all the host handed the engine for it (what
        // it took is that less what the engine still holds).
        std::size_t bytes = 0;
        uint64_t handed = 0;
        // As a receiver: what its host lane handed the engine in this frame.
        std::size_t hostHandedThisFrame = 0;
        // As a sender: relays started, and their bytes, in this frame.
        int relaysThisFrame = 0;
        std::size_t relayBytesThisFrame = 0;
        // As a sender: its messages held behind a relay that has no room yet, in order, and since
        // when its connection is not read. The engine reads no further than its intake bound
        // once reading stops, so what is held stays within that. The first may be in hand.
        std::deque<ReceivedMessage> held;
        bool frontInHand = false;
        double unreadSince = 0.0;
        // Its connection is not read (the host turned reading off); it is read again however the
        // member leaves, so that its close is seen.
        bool unread = false;
        // As a receiver: false once nothing more can reach it (a send to it failed: its connection
        // has ended) or it is being dropped. Nothing then waits for it, and it leaves once its
        // connection's close is reported or the drop is done.
        bool receiving = true;
    };
    // The host's lane in every path; no player has number 0.
    static constexpr uint32_t HostLane = 0;
    MemberStream& StreamOf(VekPlayer* member);
    // The sender's lane in the receiver's path, made when there is none.
    static MemberStream::Lane& LaneOf(MemberStream& receiver, uint32_t sender);
    // Puts a message on the receiver's path in the sender's lane; the bytes count against the
    // receiver's bound.
    void Enqueue(MemberStream& receiver, uint32_t sender, uint32_t about, const ReceivedMessage& message);
    // Once a frame: new shares for the senders, the receivers' paths, then the held messages.
    void ServeStreams();
    // Hands the receiver's path to the engine while its window has room (all of it when
    // `everything`), each lane in turn within its share, in the order the invariants ask.
    void ServeReceiver(MemberStream& receiver, bool everything = false);
    // A reliable message of the host's own to a member: on its path, in the host's lane. False when
    // nothing reaches the member any more.
    bool SendOnPath(VekPlayer* member, uint32_t type, const void* data, uint32_t size);
    // An object's state to a member whose path holds something: in the host's lane, in place of the
    // state of that object that waits there.
    void SendStateOnPath(MemberStream& receiver, const void* data, uint32_t size);
    // Puts a member's message on the paths of the group's remote members that still receive, and
    // serves them; false while it has no room.
    bool Relay(VekPlayer* from, const ReceivedMessage& message, VekGroup* group, RelayTurn turn);
    // Whether a relay of the sender, of that many bytes, has room in the receiver's path now.
    static bool HasRoom(const MemberStream& receiver, uint32_t sender, uint32_t bytes);
    // What the receiver takes for a sender waiting to put a message of that many bytes on its path
    // to go on: that message after what the host's lane holds from before the sender's last
    // message on the path.
    static double NeedOf(const MemberStream& receiver, uint32_t sender, uint32_t bytes);
    // An entry of the receiver's host lane changed its bytes (from `older` to `newer`; 0 when it
    // left the lane): the member lanes whose last entry it came before count it so.
    static void HostEntryResized(MemberStream& receiver, uint64_t order, std::size_t older, std::size_t newer);
    // A receiver whose window has room took what it was handed: its senders' wait until now is the
    // host's frame coming late, not the receiver's pace, and is not charged to it.
    void UnchargeTakenWindow(MemberStream& receiver);
    // What waits for the receiver goes, and nothing more goes to it.
    void StopReceiving(MemberStream& receiver);
    // Whether a receiver holds RelayNewcomerBytes: joins are held meanwhile.
    bool AReceiverIsFarBehind() const;
    // Once no receiver is far behind, the joins held meanwhile are answered.
    void HearNewcomers();
    // A message on a member's connection: handled now, or held behind its relays that wait.
    void TakeMemberMessage(VekPlayer* from, const ReceivedMessage& message);
    // Handles the held messages of these senders whose relays have room now.
    void ReleaseHeldMessages(const std::vector<uint32_t>& numbers);
    void SetReading(const Network::SocketAddress& peer, bool on);
    // Closes a member's connection and removes it: it cannot keep up with what it is sent.
    void DropMember(VekPlayer* member);
    // Drops the members a relay found not keeping up; they are dropped once the message that found
    // them is handled, not while it is.
    void DropPendingMembers();
    // Handles every message taken from the member and not handled yet, in order, relaying each
    // whatever waits on the paths: the member or the host is leaving.
    void HandleTakenMessages(uint32_t number);
    // A member left: its stream goes, and each remaining member hears it left after all it sent.
    void LeaveStreams(VekPlayer* member);
    // The host is leaving: everything taken from members and every path go to the engine, which
    // sends them as each receiver takes them.
    void HandOverRelays();
    void ForgetStreams();
    // Runs a shutdown that a handler asked for while events were being delivered.
    void FinishPendingShutdown();

    Network::Vek_Network_Manager m_manager;
    Network::Vek_Session* m_session = nullptr;
    NetMessageHandler m_handler = nullptr;
    int m_idleWait = 0;
    int m_eventBudget = 0;
    bool m_isHost = false;
    bool m_hosting = false;
    bool m_connected = false;
    bool m_joining = false;
    uint16_t m_discoveryPort = 0;
    uint16_t m_sessionPort = 0;
    int m_maskClass = 1;
    float m_broadcastInterval = 0.25f;
    int m_maxPlayers = 0;
    int m_rate = 1;
    int m_ticksInLastSecond = 1;
    int m_tickCounter = 0;
    float m_interval = 1.0f;
    float m_accumulator = 0.0f;
    float m_secondTimer = 0.0f;
    std::list<VekBroadcast> m_broadcasts;
    float m_broadcastTimeOut = 0.5f;
    Core::SmartPtr<VekGroup> m_allPlayers;
    std::list<Core::SmartPtr<VekGroup>> m_groups;
    Core::SmartPtr<VekPlayer> m_localPlayer;
    Network::SocketAddress m_hostAddress;
    std::vector<Core::SmartPtr<Core::Object>> m_replicatedObjects;
    std::vector<Core::SmartPtr<Core::Object>> m_baseNetObjects;
    std::list<Core::SmartPtr<VekObjectComponent>> m_objectComponents;
    Core::String m_gameIdentifier;
    std::vector<std::pair<uint32_t, double>> m_pings;
    ReplicationHost* m_replication = nullptr;
    int m_joinTimeOutMs = 10000;
    // Connections to the host not joined yet, with the engine time they came.
    std::vector<std::pair<Network::SocketAddress, double>> m_waitingConnections;
    // Join requests held while a receiver is far behind, one per waiting connection at most.
    struct DeferredJoin {
        Network::SocketAddress address;
        Core::SmartPtr<VekPlayer> player;
    };
    std::vector<DeferredJoin> m_deferredJoins;
    // Per member number, on the host.
    std::map<uint32_t, MemberStream> m_streams;
    // Bytes each member's lanes handed to the engine in this frame, over all receivers.
    std::map<uint32_t, std::size_t> m_handedThisFrame;
    // Members found not keeping up, to be dropped.
    std::vector<uint32_t> m_dropping;
    // The host is shutting down: what it took is all there is, already in hand, and goes to every
    // receiver that still takes it.
    bool m_handingOver = false;
    double m_longestHoldMs = 0.0;
    // Where the frame's service of the streams starts: each frame one further, so that no member
    // is always served first.
    std::size_t m_streamTurn = 0;
    // Above 0 while session events are delivered: a shutdown then waits until they are done.
    int m_busy = 0;
    bool m_shutdownPending = false;
};

} // namespace Plaxen
