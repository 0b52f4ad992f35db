#pragma once
// A few worker threads for CPU work that does not need the GL context (preparing the pixels of a
// texture while the level that asked for it goes on building). Jobs are owned by their callers;
// the workers only run them. GL is never touched here.
#include <cstddef>
#include <functional>

namespace Renderer {

class BackgroundJob {
public:
    BackgroundJob() = default;
    virtual ~BackgroundJob() = default;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Runs once, on a worker or on the thread that finishes the job.
    virtual void Run() = 0;

private:
    friend class BackgroundWork;
    enum class State { Idle, Queued, Running, Done };
    State m_state = State::Idle; // guarded by the workers' mutex
};

class BackgroundWork {
public:
    // Queues the job; a worker starts on it when one is free. At most one submission per job.
    // A job that a running job split off goes first: it finishes work that has begun.
    static void Submit(BackgroundJob& job, bool first = false);
    // Returns once the job has run: runs it on the calling thread if no worker has taken it yet,
    // otherwise waits for the worker. Everything the job wrote is then visible to the caller.
    static void Finish(BackgroundJob& job);
    // Returns once no worker runs the job, which may then be destroyed: a job still waiting is
    // taken back without running.
    static void Withdraw(BackgroundJob& job);
    // Workers there are at most: one per hardware thread but one, within limits.
    static std::size_t MaxWorkers();
    // Calls work(first, end) over [0, count) cut into bands of at least minimum items, side by
    // side on the workers and the calling thread; returns when all are done. An exception from
    // a band is thrown again here once every band has finished.
    static void ForEachBand(int count, int minimum, const std::function<void(int first, int end)>& work);
};

} // namespace Renderer
