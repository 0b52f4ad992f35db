#pragma once
// Sessions in one process over loopback: a recorder that keeps what a session's handler was
// given, polling helpers with time-outs, free ports for the discovery socket, plain TCP peers
// that misbehave, and the heap in use.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/Network_Engine.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtimes count what their allocator holds; glibc's count does not see it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#define NET_TEST_SANITIZER_HEAP 1
#endif

namespace NetTest {

// A copy of one delivered event; its message bytes are copied too.
struct Recorded {
    int kind = -1;
    int socketId = -1;
    bool failed = false;
    uint32_t type = 0;
    std::vector<unsigned char> payload;
    Network::SocketAddress address;
    std::thread::id thread;
};

// Set as a session's user data; the handler appends every event.
class Recorder {
public:
    static bool Handler(Network::SessionEvent* event)
    {
        auto* recorder = event->session ? static_cast<Recorder*>(event->session->GetUserData()) : nullptr;
        if (!recorder)
            return true;
        Recorded r;
        r.kind = event->kind;
        r.socketId = event->socketId;
        r.failed = event->failed != 0;
        r.address = event->address;
        r.thread = std::this_thread::get_id();
        if (event->data) {
            r.type = event->messageType;
            r.payload.assign(event->payload, event->payload + event->payloadSize);
        }
        std::lock_guard<std::mutex> guard(recorder->m_mutex);
        recorder->m_events.push_back(r);
        return true;
    }

    std::vector<Recorded> Events()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }
    std::vector<Recorded> OfKind(int kind)
    {
        std::vector<Recorded> out;
        for (const Recorded& r : Events())
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<Recorded> m_events;
};

// The descriptor of the session's socket bound to `address`, found among the process's own.
inline int DescriptorOf(const Network::SocketAddress& address, int type)
{
    const sockaddr_in& wanted = address.GetSocketAddress();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in bound{};
        socklen_t length = sizeof(bound);
        int boundType = 0;
        socklen_t typeLength = sizeof(boundType);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0 && bound.sin_family == AF_INET &&
            bound.sin_port == wanted.sin_port && getsockopt(fd, SOL_SOCKET, SO_TYPE, &boundType, &typeLength) == 0 &&
            boundType == type)
            return fd;
    }
    return -1;
}

// The descriptor of this process's stream socket connected to `peer`, or -1.
inline int ConnectedTo(const Network::SocketAddress& peer)
{
    const sockaddr_in& wanted = peer.GetSocketAddress();
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in other{};
        socklen_t length = sizeof(other);
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&other), &length) == 0 && other.sin_family == AF_INET &&
            other.sin_port == wanted.sin_port && other.sin_addr.s_addr == wanted.sin_addr.s_addr)
            return fd;
    }
    return -1;
}

// Bytes the socket's kernel holds that its peer has not acknowledged yet.
inline int KernelHeld(int handle)
{
    int held = 0;
    return ioctl(handle, SIOCOUTQ, &held) == 0 ? held : -1;
}

// Sets the kernel's send buffer of the session's own stream socket `id`; false when there is none.
inline bool SetSendBuffer(Network::Vek_Session& session, int id, int bytes)
{
    Network::SocketAddress local;
    if (!session.GetLocalAddress(id, local))
        return false;
    const int fd = DescriptorOf(local, SOCK_STREAM);
    return fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes)) == 0;
}

// Polls until done() holds, at most timeoutMs; step() runs between checks.
inline bool PollUntil(const std::function<bool()>& done, const std::function<void()>& step = {},
                      int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (step)
            step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Pumps a polled session until done() holds.
inline bool PumpUntil(Network::Vek_Session* session, const std::function<bool()>& done, int timeoutMs = 5000)
{
    return PollUntil(done,
                     [session] {
                         int dispatched = 0, remaining = 0;
                         session->PumpEvents(2, 0, dispatched, remaining);
                     },
                     timeoutMs);
}

// A port that takes both a UDP and a TCP bind now, below 32768 (ports are signed 16-bit).
inline int FreePort()
{
    static int next = 20000 + static_cast<int>((getpid() * 37 + time(nullptr)) % 12000);
    for (int tries = 0; tries < 2000; ++tries) {
        const int port = next;
        next = next >= 32000 ? 20000 : next + 1;
        bool free = true;
        for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
            int s = socket(AF_INET, type, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            free = free && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
            close(s);
        }
        if (free)
            return port;
    }
    return 0;
}

// Whether a datagram sent to the destination reaches a socket of this machine bound to any
// address on the port: broadcasts to the host's subnet do not loop back everywhere.
inline bool BroadcastLoopsBack(const Network::SocketAddress& destination)
{
    int receiver = socket(AF_INET, SOCK_DGRAM, 0);
    int sender = socket(AF_INET, SOCK_DGRAM, 0);
    int on = 1;
    setsockopt(receiver, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    setsockopt(sender, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = destination.GetSocketAddress().sin_port;
    bool arrived = false;
    if (bind(receiver, reinterpret_cast<sockaddr*>(&any), sizeof(any)) == 0) {
        const sockaddr_in& to = destination.GetSocketAddress();
        const char probe[] = "probe";
        if (sendto(sender, probe, sizeof(probe), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) >= 0) {
            pollfd p{receiver, POLLIN, 0};
            arrived = poll(&p, 1, 500) > 0;
        }
    }
    close(receiver);
    close(sender);
    return arrived;
}

// Heap bytes in use now: the sanitizer's count when one runs, else the C library's.
inline std::size_t HeapInUse()
{
#ifdef NET_TEST_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

inline std::vector<unsigned char> Framed(uint32_t type, const std::string& payload)
{
    std::vector<unsigned char> message(8 + payload.size());
    const Network::MessageHeader header{type, static_cast<uint32_t>(message.size())};
    std::memcpy(message.data(), &header, 8);
    std::memcpy(message.data() + 8, payload.data(), payload.size());
    return message;
}

inline std::string PayloadOf(const unsigned char* message)
{
    Network::MessageHeader header;
    std::memcpy(&header, message, 8);
    return std::string(reinterpret_cast<const char*>(message + 8), header.length - 8);
}

// A started session whose events go to its own recorder.
struct Session {
    explicit Session(bool threaded = false, int maxEventThreads = 0)
    {
        session = std::make_unique<Network::Vek_Session>();
        started = session->Start("test", "", false, &Recorder::Handler, 0, threaded, maxEventThreads, 0, 1);
        session->SetUserData(&recorder);
    }
    ~Session() { session->Stop(); }
    bool Pump(const std::function<bool()>& done) { return PumpUntil(session.get(), done); }
    bool PumpUntilKind(int kind, std::size_t count = 1)
    {
        return Pump([&] { return recorder.OfKind(kind).size() >= count; });
    }

    Recorder recorder;
    std::unique_ptr<Network::Vek_Session> session;
    bool started = false;
};

inline Network::SocketAddress Loopback(int port = 0) { return Network::SocketAddress("127.0.0.1", port); }

// A server on socket 2 of `host` and a client stream socket 7 of `client` connected to it.
inline void Connect(Session& host, Session& client, Network::SocketAddress& serverAddress, bool watchClient = true)
{
    ASSERT_TRUE(host.session->StartServer(Loopback(), 4));
    ASSERT_TRUE(host.session->GetLocalAddress(2, serverAddress));
    ASSERT_NE(client.session->OpenSocket(7, Network::SocketStream, Network::SocketAddress(), 0, 0), nullptr);
    ASSERT_TRUE(client.session->Connect(7, serverAddress));
    if (watchClient) {
        ASSERT_TRUE(client.session->SetSocketFlags(7, Network::WatchRead));
    }
    ASSERT_TRUE(host.PumpUntilKind(Network::ConnectionAccepted));
}

// A message of `size` bytes in all whose payload starts with its sequence number and repeats it.
inline std::vector<unsigned char> Numbered(uint32_t type, uint32_t number, uint32_t size)
{
    std::vector<unsigned char> message(size < 12 ? 12 : size);
    const uint32_t header[2] = {type, static_cast<uint32_t>(message.size())};
    std::memcpy(message.data(), header, 8);
    // The words are copied in doubling blocks: messages of many megabytes are made at once.
    const std::size_t words = (message.size() - 8) / 4 * 4;
    std::memcpy(message.data() + 8, &number, 4);
    for (std::size_t filled = 4; filled < words; filled *= 2)
        std::memcpy(message.data() + 8 + filled, message.data() + 8, std::min(filled, words - filled));
    return message;
}

// Whether every whole word of the bytes is `number`. Compared a block at a time: word by word, a
// reader checking a message of many megabytes stopped reading for over a second under
// ThreadSanitizer on a busy machine.
inline bool RepeatsWord(const unsigned char* bytes, std::size_t size, uint32_t number)
{
    uint32_t block[1024];
    std::fill(std::begin(block), std::end(block), number);
    const std::size_t words = size / 4 * 4;
    for (std::size_t at = 0; at < words; at += sizeof(block))
        if (std::memcmp(bytes + at, block, std::min(sizeof(block), words - at)) != 0)
            return false;
    return true;
}

// The sequence number of a Numbered payload, or -1 when any of its words differs.
inline int64_t NumberOf(const unsigned char* payload, std::size_t size)
{
    if (size < 4)
        return -1;
    uint32_t number = 0;
    std::memcpy(&number, payload, 4);
    return RepeatsWord(payload, size, number) ? number : -1;
}

// A plain TCP peer over loopback, for what the engine's own peers never do: take nothing it is
// sent (a small receive buffer it never reads), or send faster than it is read.
class RawPeer {
public:
    // receiveBuffer above 0 shrinks the peer's receive buffer before it connects.
    explicit RawPeer(const Network::SocketAddress& to, int receiveBuffer = 0) : m_socket(socket(AF_INET, SOCK_STREAM, 0))
    {
        if (receiveBuffer > 0)
            setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        const sockaddr_in& address = to.GetSocketAddress();
        m_connected = connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    // Takes a connection accepted elsewhere.
    explicit RawPeer(int acceptedSocket) : m_socket(acceptedSocket), m_connected(acceptedSocket >= 0) {}
    ~RawPeer() { Close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool IsConnected() const { return m_connected; }
    int GetHandle() const { return m_socket; }
    // Where its connection comes from.
    sockaddr_in GetLocal() const
    {
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length);
        return local;
    }
    uint16_t GetPort() const { return ntohs(GetLocal().sin_port); }
    // Its address as the other end sees it.
    Network::SocketAddress GetAddress() const
    {
        Network::SocketAddress address;
        address.SetSocketAddress(GetLocal());
        address.UpdateText();
        return address;
    }
    bool Send(const std::vector<unsigned char>& bytes)
    {
        return send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Sends what the socket takes now; the count sent, 0 when it takes nothing, -1 when the
    // connection is gone.
    ssize_t SendSome(const unsigned char* bytes, std::size_t count)
    {
        const ssize_t sent = send(m_socket, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
        return sent;
    }
    // Sends `bytes` over and over, as fast as the socket takes them, until stop is set or the
    // connection is gone.
    void Flood(const std::vector<unsigned char>& bytes, const std::atomic<bool>& stop)
    {
        std::size_t at = 0;
        while (!stop) {
            const ssize_t sent = SendSome(bytes.data() + at, bytes.size() - at);
            if (sent < 0)
                return;
            if (sent == 0) {
                pollfd p{m_socket, POLLOUT, 0};
                poll(&p, 1, 5);
                continue;
            }
            at = (at + static_cast<std::size_t>(sent)) % bytes.size();
        }
    }
    // Reads what is there, up to `limit` bytes, waiting up to waitMs for the first; false once the
    // connection has ended.
    bool Read(int waitMs, std::size_t limit = 1u << 20)
    {
        pollfd p{m_socket, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0)
            return true;
        // Into what it holds: a buffer of its own each time would take the process's memory lock
        // for a large block, which a peer in a process of its own never holds against its host.
        const std::size_t held = m_received.size();
        m_received.resize(held + limit);
        const ssize_t count = recv(m_socket, m_received.data() + held, limit, MSG_DONTWAIT);
        m_received.resize(held + static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
        return count > 0 || (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
    // Reads and drops what has arrived, up to `limit` bytes; false once the connection has ended.
    bool Drop(std::size_t limit = 1u << 20)
    {
        unsigned char buffer[64 * 1024];
        while (limit > 0) {
            const ssize_t count = recv(m_socket, buffer, std::min(sizeof(buffer), limit), MSG_DONTWAIT);
            if (count == 0)
                return false;
            if (count < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            limit -= static_cast<std::size_t>(count);
        }
        return true;
    }
    // The whole messages among what was read, each with its header; the rest stays.
    std::vector<std::vector<unsigned char>> TakeMessages()
    {
        std::vector<std::vector<unsigned char>> messages;
        std::size_t at = 0;
        while (m_received.size() - at >= 8) {
            uint32_t header[2];
            std::memcpy(header, m_received.data() + at, 8);
            if (header[1] < 8 || m_received.size() - at < header[1])
                break;
            messages.emplace_back(m_received.begin() + at, m_received.begin() + at + header[1]);
            at += header[1];
        }
        m_received.erase(m_received.begin(), m_received.begin() + at);
        return messages;
    }
    void Close()
    {
        if (m_socket >= 0)
            close(m_socket);
        m_socket = -1;
    }
    // Closes with a reset: what the kernel held for either side is thrown away.
    void Reset()
    {
        const linger abort{1, 0};
        setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
        Close();
    }

protected:
    int m_socket;
    bool m_connected = false;
    std::vector<unsigned char> m_received;
};

// Reads a connection as fast as it delivers (or at a pace), on a thread of its own, until it ends:
// a summary of every whole message, what was left of a message at the end, and how the connection
// ended.
class Reader {
public:
    enum class End { Open, Orderly, Reset };
    struct Message {
        uint32_t type;
        uint32_t length; // header included
        int64_t number;  // of a Numbered payload, else -1
    };

    // bytesPerSecond above 0 takes no more than that on average, as a slow link or player would.
    explicit Reader(int handle, std::size_t bytesPerSecond = 0)
        : m_handle(handle), m_pace(bytesPerSecond), m_thread([this] { Run(); })
    {
    }
    ~Reader() { Stop(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // From now on at this pace; 0: as fast as it delivers.
    void SetPace(std::size_t bytesPerSecond) { m_pace = bytesPerSecond; }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Waits until the connection ended, at most timeoutMs.
    bool WaitForEnd(int timeoutMs = 20000)
    {
        return PollUntil([this] { return GetEnd() != End::Open; }, {}, timeoutMs);
    }
    bool WaitForCount(std::size_t count, int timeoutMs = 20000)
    {
        return PollUntil([&] { return GetMessages().size() >= count; }, {}, timeoutMs);
    }
    End GetEnd()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_end;
    }
    std::vector<Message> GetMessages()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_messages;
    }
    // Every byte read so far.
    std::size_t GetTaken()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_taken;
    }
    // Bytes of a message that had not all arrived.
    std::size_t GetLeftOver()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_partial;
    }

private:
    void Run()
    {
        std::vector<unsigned char> buffer(1u << 20);
        // A paced reader takes what its pace allows since it was set: one that was held up catches
        // up, and its average stays the pace.
        std::size_t pace = 0, paceTaken = 0;
        auto paceSince = std::chrono::steady_clock::now();
        while (!m_stop) {
            std::size_t wanted = buffer.size();
            if (m_pace != pace) {
                pace = m_pace;
                paceTaken = 0;
                paceSince = std::chrono::steady_clock::now();
            }
            if (pace) {
                const std::chrono::duration<double> paced = std::chrono::steady_clock::now() - paceSince;
                const double due = paced.count() * static_cast<double>(pace) - static_cast<double>(paceTaken);
                if (due < 1.0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                wanted = std::min(wanted, static_cast<std::size_t>(due));
            }
            pollfd p{m_handle, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0)
                continue;
            const ssize_t count = recv(m_handle, buffer.data(), wanted, MSG_DONTWAIT);
            // Every read acknowledged at once: a sender with a small buffer is not held to the
            // delayed acknowledgement's pace.
            const int quick = 1;
            setsockopt(m_handle, IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof(quick));
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            std::lock_guard<std::mutex> guard(m_mutex);
            if (count <= 0) {
                m_end = count == 0 ? End::Orderly : End::Reset;
                return;
            }
            paceTaken += static_cast<std::size_t>(count);
            m_taken += static_cast<std::size_t>(count);
            Parse(buffer.data(), static_cast<std::size_t>(count));
        }
    }

    // Takes in what was read, as it comes: a message is checked a read at a time and never kept
    // whole, so a large one costs the reader no more than its reads (a reader that copied it
    // whole stopped taking for a second on a starved machine, and was rightly dropped).
    void Parse(const unsigned char* bytes, std::size_t count)
    {
        m_partial += count;
        while (count > 0 && !m_garbled) {
            if (m_headerHave < sizeof(m_header)) {
                const std::size_t take = std::min(sizeof(m_header) - m_headerHave, count);
                std::memcpy(m_header + m_headerHave, bytes, take);
                m_headerHave += take;
                bytes += take;
                count -= take;
                if (m_headerHave < sizeof(m_header))
                    return;
                Network::MessageHeader header;
                std::memcpy(&header, m_header, sizeof(header));
                m_garbled = header.length < sizeof(m_header);
                m_type = header.type;
                m_length = header.length;
                m_payloadAt = 0;
                m_wordHave = 0;
                m_intact = true;
            } else {
                const std::size_t payload = m_length - sizeof(m_header);
                const std::size_t take = std::min(payload - m_payloadAt, count);
                CheckWords(bytes, take, payload / 4 * 4);
                bytes += take;
                count -= take;
            }
            if (!m_garbled && m_headerHave == sizeof(m_header) && m_payloadAt == m_length - sizeof(m_header)) {
                const bool numbered = m_length - sizeof(m_header) >= 4 && m_intact;
                m_messages.push_back({m_type, m_length, numbered ? static_cast<int64_t>(m_number) : -1});
                m_partial = count;
                m_headerHave = 0;
            }
        }
    }

    // Checks the payload's next `count` bytes: every whole word (of the first `words` bytes)
    // repeats the first one.
    void CheckWords(const unsigned char* bytes, std::size_t count, std::size_t words)
    {
        const std::size_t end = m_payloadAt + count;
        while (m_payloadAt < end && m_payloadAt < words) {
            if (m_wordHave > 0 || m_payloadAt == 0 || end - m_payloadAt < 4) {
                const std::size_t take = std::min(4 - m_wordHave, end - m_payloadAt);
                std::memcpy(m_word + m_wordHave, bytes, take);
                m_wordHave += take;
                bytes += take;
                m_payloadAt += take;
                if (m_wordHave == 4) {
                    uint32_t word;
                    std::memcpy(&word, m_word, 4);
                    if (m_payloadAt == 4)
                        m_number = word;
                    else
                        m_intact = m_intact && word == m_number;
                    m_wordHave = 0;
                }
            } else {
                const std::size_t run = std::min(end, words) - m_payloadAt;
                const std::size_t whole = run / 4 * 4;
                m_intact = m_intact && RepeatsWord(bytes, whole, m_number);
                bytes += whole;
                m_payloadAt += whole;
            }
        }
        m_payloadAt = end;
    }

    int m_handle;
    std::atomic<std::size_t> m_pace;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    End m_end = End::Open;
    std::size_t m_taken = 0;
    std::vector<Message> m_messages;
    // The message under way: its header as it came, how much of its payload came, its first word
    // and whether every whole word after it repeats it, the word being read, and all its bytes.
    unsigned char m_header[8] = {};
    std::size_t m_headerHave = 0;
    uint32_t m_type = 0, m_length = 0;
    std::size_t m_payloadAt = 0;
    uint32_t m_number = 0;
    bool m_intact = true;
    unsigned char m_word[4] = {};
    std::size_t m_wordHave = 0;
    std::size_t m_partial = 0;
    // A length no message has: nothing after it is read as messages.
    bool m_garbled = false;
    std::thread m_thread;
};

// A listening socket of its own, for a session socket that connects out; what it accepts has a
// receive buffer of receiveBuffer bytes.
class RawListener {
public:
    // receiveBuffer 0 leaves the system's size.
    explicit RawListener(int receiveBuffer) : m_socket(socket(AF_INET, SOCK_STREAM, 0))
    {
        if (receiveBuffer > 0)
            setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
        const sockaddr_in& any = Loopback().GetSocketAddress();
        bind(m_socket, reinterpret_cast<const sockaddr*>(&any), sizeof(any));
        listen(m_socket, 4);
    }
    ~RawListener() { close(m_socket); }
    Network::SocketAddress GetAddress() const
    {
        sockaddr_in local{};
        socklen_t length = sizeof(local);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length);
        Network::SocketAddress address;
        address.SetSocketAddress(local);
        address.UpdateText();
        return address;
    }
    int Accept() { return accept(m_socket, nullptr, nullptr); }

private:
    int m_socket;
};

// A stream of a session to a plain TCP peer: a connection accepted on its listening socket 2, or
// its own socket 7 connected to a listener of the peer's. Send takes `peer`; the stream's end is
// reported as `closedKind`. The session's socket has `flags`: without WatchRead its owner reads
// it (Receive), and accepts the connection itself.
struct PeerStream {
    PeerStream(Session& from, bool ownSocket, int receiveBuffer = 0, uint32_t flags = Network::WatchRead)
    {
        if (ownSocket) {
            RawListener listener(receiveBuffer);
            id = 7;
            closedKind = Network::SocketClosed;
            EXPECT_NE(from.session->OpenSocket(id, Network::SocketStream, Network::SocketAddress(), flags, 0), nullptr);
            peer = listener.GetAddress();
            EXPECT_TRUE(from.session->Connect(id, peer));
            raw = std::make_unique<RawPeer>(listener.Accept());
        } else {
            Network::SocketAddress server;
            if (flags == Network::WatchRead) {
                EXPECT_TRUE(from.session->StartServer(Loopback(), 4));
            } else {
                EXPECT_NE(from.session->OpenSocket(id, Network::SocketStream, Loopback(), flags, 0), nullptr);
                EXPECT_TRUE(from.session->Listen(id, 4));
            }
            EXPECT_TRUE(from.session->GetLocalAddress(id, server));
            raw = std::make_unique<RawPeer>(server, receiveBuffer);
            if (flags & Network::WatchRead)
                EXPECT_TRUE(from.Pump([&] { return from.session->HasConnection(id, raw->GetAddress()); }));
            else
                EXPECT_TRUE(from.session->Accept(id, peer));
            peer = raw->GetAddress();
        }
        EXPECT_TRUE(raw->IsConnected());
    }
    bool Send(Session& from, const std::vector<unsigned char>& message)
    {
        Network::MessageHeader header;
        std::memcpy(&header, message.data(), 8);
        return from.session->Send(id, header.type, message.data() + 8, header.length - 8, peer, nullptr);
    }
    // Whether the session reported the stream's end.
    bool Ended(Session& from)
    {
        for (const Recorded& r : from.recorder.OfKind(closedKind))
            if (r.socketId == id)
                return true;
        return false;
    }

    int id = 2;
    int closedKind = Network::ConnectionClosed;
    Network::SocketAddress peer;
    std::unique_ptr<RawPeer> raw;
};

} // namespace NetTest
