#pragma once
// The framework's networking: the network object, its players, groups, found sessions,
// messages to the game, object identities, replication components and the network stream.
// Sessions (start, host, join) come with the socket engine; without a session every operation
// here answers as the network object does when idle.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "core/Internal_Keyboard.h"
#include "core/Internal_Mouse.h"
#include "network/Network_Engine.h"

struct lua_State;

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

// The stream objects write and read their network records through: a memory file over one
// message's payload.
class NetworkFile : public Core::MemoryFile {
public:
    NetworkFile() = default;
    NetworkFile(const void* data, uint32_t size) : Core::MemoryFile(data, size) {}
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
    const Network::SocketAddress& GetAddress() const { return m_address; }
    void SetAddress(const Network::SocketAddress& address) { m_address = address; }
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

    const Core::String& GetHostName() const { return m_sessionName; }
    const Core::String& GetNetworkID() const { return m_gameId; }
    const Network::SocketAddress& GetAddress() const { return m_hostAddress; }
    uint32_t GetSessionMaxPlayers() const { return m_maxPlayers; }
    uint32_t GetSessionPlayersNumber() const { return m_currentPlayers; }
    bool IsPasswordProtected() const { return m_passwordProtected; }
    float GetAge() const { return m_age; }
    void SetAge(float age) { m_age = age; }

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

// The framework's network object. The game makes one, drives it every frame and shuts it down
// at exit. Objects it replicates are the game's scene objects, held here as counted objects.
class VekNet : public Core::Base {
public:
    VekNet();
    // Builds the members only: no All_Players group (the script-side constructor).
    explicit VekNet(lua_State* L);
    virtual ~VekNet();
    VekNet(const VekNet&) = delete;
    VekNet& operator=(const VekNet&) = delete;

    LuaScript* GetScript() override { return nullptr; }
    int PushToLua(lua_State* L) override;
    // Once per frame: delivers network events and synchronises objects; nothing without a session.
    virtual void Update(float dt);

    // The network object with the open session, or null.
    static VekNet* GetCurrent();

    // Closes the session; false when none was open.
    bool Shutdown();
    // Clears the keyboards of the session's remote players, whose keys arrive in messages.
    void ResetRemoteInputs(float dt);

    bool IsServer() const { return m_isHost; }
    bool IsNetworkGame() const;
    VekPlayer* GetLocalPlayer() const { return m_localPlayer.Get(); }
    std::vector<Core::SmartPtr<VekPlayer>> GetSessionPlayers() const;
    std::size_t GetSessionPlayersNumber() const;
    VekPlayer* FindPlayer(uint32_t number) const;
    VekPlayer* FindPlayerByName(const std::string& name) const;
    // Owner null means the local player.
    VekGroup* FindGroup(uint32_t number, VekPlayer* owner) const;
    VekGroup* FindGroupByName(const std::string& name, VekPlayer* owner) const;
    VekGroup* GetAllPlayers() const { return m_allPlayers.Get(); }
    const std::list<VekBroadcast>& GetBroadcasts() const { return m_broadcasts; }
    void SetBroadcastTimeOut(float seconds) { m_broadcastTimeOut = seconds; }
    float GetBroadcastTimeOut() const { return m_broadcastTimeOut; }
    int GetTicksPerSecond() const { return m_ticksInLastSecond; }
    const Core::String& GetGameIdentifier() const { return m_gameIdentifier; }
    void SetGameIdentifier(const std::string& id) { m_gameIdentifier = id; }

    // Replication. Without a network game nothing is replicated or removed.
    bool AddNetworkObject(const Core::SmartPtr<Core::Object>& object, uint32_t layerIndex, VekPlayer* owner);
    bool RemoveNetworkObject(const Core::SmartPtr<Core::Object>& object);
    // The templates of replicated objects; emptied at every level switch of a network game.
    void ClearBaseNetObjects();
    std::size_t GetBaseNetObjectCount() const { return m_baseNetObjects.size(); }
    std::size_t GetReplicatedObjectCount() const { return m_replicatedObjects.size(); }

private:
    void DropCurrent();

    // Sessions, their sockets, synchronisation and pings come with the socket engine.
    void* m_session = nullptr; // the socket engine's session, null when none
    bool m_isHost = false;
    bool m_hosting = false;
    bool m_connected = false;
    int m_ticksInLastSecond = 1;
    std::list<VekBroadcast> m_broadcasts;
    float m_broadcastTimeOut = 0.5f;
    Core::SmartPtr<VekGroup> m_allPlayers;
    std::list<Core::SmartPtr<VekGroup>> m_groups;
    Core::SmartPtr<VekPlayer> m_localPlayer;
    std::vector<Core::SmartPtr<Core::Object>> m_replicatedObjects;
    std::vector<Core::SmartPtr<Core::Object>> m_baseNetObjects;
    Core::String m_gameIdentifier;
};

} // namespace Plaxen
