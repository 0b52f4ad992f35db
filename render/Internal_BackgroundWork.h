#pragma once
// A few worker threads for CPU work that does not need the GL context (preparing the pixels of a
// texture while the level that asked for it goes on building). Jobs are owned by their callers;
// the workers only run them. GL is never touched here.
#include <cstddef>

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
    static void Submit(BackgroundJob& job);
    // Returns once the job has run: runs it on the calling thread if no worker has taken it yet,
    // otherwise waits for the worker. Everything the job wrote is then visible to the caller.
    static void Finish(BackgroundJob& job);
    // Returns once no worker runs the job, which may then be destroyed: a job still waiting is
    // taken back without running.
    static void Withdraw(BackgroundJob& job);
    // Workers there are at most: one per hardware thread, within limits.
    static std::size_t MaxWorkers();
};

} // namespace Renderer
