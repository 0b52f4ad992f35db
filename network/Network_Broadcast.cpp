// A session's periodic announcement on the local network, and the discovery socket that hears
// such announcements.
#include <sys/socket.h>

#include <cstring>

#include "core/Core_Memory.h"
#include "network/Network_Engine.h"
#include "network/Network_Internal.h"

namespace Network {

using namespace Internal;

// ---- Broadcast record --------------------------------------------------------------------------

Vek_Broadcast_Data::~Vek_Broadcast_Data()
{
    // POSIX demands that the mutex is unlocked by now.
    pthread_mutex_destroy(&ownMutex);
}

// ---- Broadcast ---------------------------------------------------------------------------------

bool Vek_Session::StartBroadcast(int port, int maskClass, uint32_t intervalMs, uint32_t messageType,
                                 const void* data, uint32_t size, int priority)
{
    // The header size is taken from the limit, not added to size, so a huge size cannot wrap
    // around and pass.
    if (!m_running || m_broadcastThread || (size && !data) || size > MaxDatagramSize - sizeof(MessageHeader))
        return false;
    SessionSocket* socket =
        OpenSocket(0, SocketDatagram, SocketAddress(), 0, OptionBroadcast | OptionReuseAddress | OptionNonBlocking);
    if (!socket)
        return false;
    const SocketAddress destination = GetBroadcastDestination(m_hostAddress, maskClass, port);
    {
        Call call(*this);
        if (!call)
            return false;
        WriteGuard guard(m_lock);
        socket->remoteAddress = destination;
    }
    // The record holds its own copy of everything the thread sends, so the caller's data may go
    // once this returns. The thread frees the record when it ends; only when no thread could be
    // created is it deleted here.
    auto* record = CORE_NEW Vek_Broadcast_Data();
    record->handle = socket->handle;
    record->destination = destination.GetSocketAddress();
    record->interval = intervalMs;
    // The length counts the header too: 100 bytes of data give 100 + sizeof(MessageHeader).
    const MessageHeader header{messageType, size + static_cast<uint32_t>(sizeof(MessageHeader))};
    record->packet.resize(header.length);
    std::memcpy(record->packet.data(), &header, sizeof(header));
    if (size)
        std::memcpy(record->packet.data() + sizeof(header), data, size);
    m_broadcastThread =
        m_threadManager->CreateThread(&Vek_Session::BroadcastThreadMain, nullptr, record, priority, false);
    if (!m_broadcastThread) {
        CloseSocket(0, false);
        delete record;
        return false;
    }
    return true;
}

void Vek_Session::BroadcastThreadMain(PAL::Thread* thread)
{
    auto* record = static_cast<Vek_Broadcast_Data*>(thread->GetUserData());
    for (;;) {
        if (ThreadManager::Lock(record->mutex)) {
            // StopBroadcast requests the stop and closes the socket under this mutex, so testing
            // here keeps sendto from using a handle that is closed already.
            if (thread->IsStopRequested())
                break; // with the mutex held
            sendto(record->handle, record->packet.data(), record->packet.size(), MSG_NOSIGNAL,
                   reinterpret_cast<const sockaddr*>(&record->destination), sizeof(record->destination));
            // Released before the sleep, so that an update or a stop need not wait out the
            // interval.
            ThreadManager::Unlock(record->mutex);
        }
        ThreadManager::Sleep(record->interval, thread);
    }
    ThreadManager::Unlock(record->mutex);
    thread->SetUserData(nullptr);
    delete record;
}

// Swaps the payload for the thread's next round and keeps the message type given to
// StartBroadcast. The mutex is needed because resize may move the bytes that sendto reads.
bool Vek_Session::UpdateBroadcast(const void* data, uint32_t size)
{
    if (!m_broadcastThread || (size && !data) || size > MaxDatagramSize - sizeof(MessageHeader))
        return false;
    auto* record = static_cast<Vek_Broadcast_Data*>(m_broadcastThread->GetUserData());
    if (!record || !ThreadManager::Lock(record->mutex))
        return false;
    MessageHeader header;
    std::memcpy(&header, record->packet.data(), sizeof(header));
    header.length = size + static_cast<uint32_t>(sizeof(MessageHeader));
    record->packet.resize(header.length);
    std::memcpy(record->packet.data(), &header, sizeof(header));
    if (size)
        std::memcpy(record->packet.data() + sizeof(header), data, size);
    ThreadManager::Unlock(record->mutex);
    return true;
}

// Does not wait for the thread, which frees the record on its own. The record must not be touched
// after the unlock, as it may be gone by then.
bool Vek_Session::StopBroadcast()
{
    if (!m_broadcastThread)
        return false;
    auto* record = static_cast<Vek_Broadcast_Data*>(m_broadcastThread->GetUserData());
    if (!record || !ThreadManager::Lock(record->mutex))
        return false;
    // Asked under the mutex: the thread sends nothing more once it has it again.
    m_threadManager->StopThread(m_broadcastThread, false);
    m_broadcastThread = nullptr;
    CloseSocket(0, false);
    ThreadManager::Unlock(record->mutex);
    return true;
}

bool Vek_Session::OpenDiscoverySocket(int port)
{
    return OpenSocket(1, SocketDatagram, SocketAddress(Core::String(), port), WatchRead,
                      OptionBroadcast | OptionReuseAddress | OptionNonBlocking) != nullptr;
}

} // namespace Network
