// Streams of stopped sessions, ended in the background: what Send accepted goes out within the
// session's limits, then each closes, in order or with a reset (StreamEnd). A session's Stop hands
// them over and returns at once, so that no caller of Stop waits for a peer, and the session may
// go while its last bytes are still on their way.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Core_Initialize.h"
#include "core/Core_Time.h"
#include "network/Network_Engine.h"
#include "network/Network_Internal.h"

namespace Network::Internal {

namespace {

// One thread, started with the first stream and ending with the last. When the core shuts down
// (or, without that, when the process ends) the streams left get one stall window more to finish;
// then they are reset. Streams handed over after that are reset at once, until the core is started
// again: that is a fresh start.
class Drainer {
public:
    static Drainer& Get()
    {
        static Drainer drainer;
        return drainer;
    }
    // Whether the process still has a drainer; trivially destroyed, so it can be asked at any time.
    static bool IsOpen() { return s_open; }

    ~Drainer()
    {
        s_open = false;
        Finish();
    }

    void Adopt(int handle, SendQueue& queue, const StreamEnd& end, const SessionLimits& limits)
    {
        Entry entry{handle, std::make_unique<SendQueue>(), end, limits};
        entry.queue->Swap(queue);
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_finished && s_open && Core::GetInitializeCount() > 0) {
            // The core was shut down since and has been started again: its new Shutdown finishes
            // what comes from now on.
            m_finished = false;
            m_finishingSince = 0.0;
            m_hooked = false;
        }
        if (m_finished || !s_open) {
            CloseHandle(handle, true, true);
            return;
        }
        if (!m_hooked)
            m_hooked = Core::AddShutdownHook(&Drainer::FinishAtShutdown);
        m_incoming.push_back(std::move(entry));
        if (m_running)
            return;
        // A thread that found nothing more to do has left its loop already.
        if (m_thread.joinable())
            m_thread.join();
        m_running = true;
        m_thread = std::thread(&Drainer::Run, this);
    }

private:
    struct Entry {
        int handle;
        std::unique_ptr<SendQueue> queue;
        StreamEnd end;
        SessionLimits limits;
    };

    static void FinishAtShutdown() { Get().Finish(); }

    // Lets what is left finish within a stall window and takes no more streams.
    void Finish()
    {
        std::thread thread;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_finished = true;
            if (m_finishingSince == 0.0)
                m_finishingSince = Core::GetTime();
            thread.swap(m_thread);
        }
        if (thread.joinable())
            thread.join();
    }

    void Run()
    {
        std::list<Entry> active;
        std::vector<pollfd> fds;
        for (;;) {
            double finishingSince;
            {
                std::lock_guard<std::mutex> guard(m_mutex);
                active.splice(active.end(), m_incoming);
                if (active.empty()) {
                    m_running = false;
                    return;
                }
                finishingSince = m_finishingSince;
            }
            const double now = Core::GetTime();
            fds.clear();
            for (auto it = active.begin(); it != active.end();) {
                SessionLimits limits = it->limits;
                if (finishingSince != 0.0) {
                    limits.maxUnsentAgeMs = std::min(limits.maxUnsentAgeMs, limits.stallWindowMs);
                    it->end.deadline = finishingSince + limits.stallWindowMs;
                }
                const StreamEnd::Step step = it->end.Advance(it->handle, *it->queue, now, limits);
                if (step == StreamEnd::Step::Going) {
                    if (it->end.watch)
                        fds.push_back(pollfd{it->handle, it->end.watch, 0});
                    ++it;
                    continue;
                }
                CloseHandle(it->handle, true, step == StreamEnd::Step::Reset);
                it = active.erase(it);
            }
            // Acknowledgements wake nobody: the kernel's share is looked at again every few
            // milliseconds.
            if (fds.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(StreamEnd::LookAgainMs));
            else
                poll(fds.data(), fds.size(), StreamEnd::LookAgainMs);
        }
    }

    static inline std::atomic<bool> s_open{true};
    std::mutex m_mutex;
    std::list<Entry> m_incoming;
    bool m_running = false;
    bool m_hooked = false;
    // Since the core's Shutdown (or the process's end) finished the streams.
    bool m_finished = false;
    double m_finishingSince = 0.0;
    std::thread m_thread;
};

} // namespace

void EndInBackground(int handle, SendQueue& queue, const StreamEnd& end, const SessionLimits& limits)
{
    if (!Drainer::IsOpen()) {
        CloseHandle(handle, true, true);
        return;
    }
    Drainer::Get().Adopt(handle, queue, end, limits);
}

} // namespace Network::Internal
