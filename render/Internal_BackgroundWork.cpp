/*
 * Runs jobs on a small pool of threads that grows on demand. One mutex guards the queue, the idle
 * count and the state of each job, and two condition variables announce queued work and finished
 * jobs. A submitted job is run by a worker or, if none has taken it yet, by the thread that calls
 * Finish, so nobody waits for a worker to become free. Callers own the jobs and have to finish or
 * withdraw each one before destroying it.
 */
#include "render/Internal_BackgroundWork.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Renderer {

namespace {

class Workers {
public:
    ~Workers()
    {
        {
            // Set under the lock so that a worker which has just found the queue empty cannot go
            // to sleep after the notification and miss it.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_work.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }

    std::mutex m_mutex;
    std::condition_variable m_work; // a job was queued, or the workers stop
    std::condition_variable m_done; // a worker finished a job
    std::deque<BackgroundJob*> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};

// Made on the first submission, after the core's start-up; stopped and joined at exit.
Workers& GetWorkers()
{
    static Workers workers;
    return workers;
}

bool Dequeue(std::deque<BackgroundJob*>& queue, BackgroundJob* job)
{
    auto found = std::find(queue.begin(), queue.end(), job);
    if (found == queue.end())
        return false;
    queue.erase(found);
    return true;
}

} // namespace

std::size_t BackgroundWork::MaxWorkers()
{
    // One hardware thread stays for the thread that builds the level and owns the context.
    // Counted once: the count reads /sys, and Submit asks under the workers' lock.
    static const std::size_t count = [] {
        // The hardware count is 0 when it is not known: 0 and 1 both give one worker, 8 gives 7
        // and 32 is cut to 16.
        const unsigned hardware = std::thread::hardware_concurrency();
        return std::clamp<std::size_t>(hardware > 1 ? hardware - 1 : 1, 1, 16);
    }();
    return count;
}

void BackgroundWork::Submit(BackgroundJob& job, bool first)
{
    Workers& workers = GetWorkers();
    {
        std::lock_guard<std::mutex> lock(workers.m_mutex);
        job.m_state = BackgroundJob::State::Queued;
        if (first)
            workers.m_queue.push_front(&job);
        else
            workers.m_queue.push_back(&job);
        // A thread is added only when queued jobs outnumber idle workers: with two jobs queued and
        // one worker idle another thread starts, up to the limit.
        if (workers.m_idle < workers.m_queue.size() && workers.m_threads.size() < MaxWorkers()) {
            workers.m_threads.emplace_back([&workers] {
                std::unique_lock<std::mutex> lock(workers.m_mutex);
                for (;;) {
                    ++workers.m_idle;
                    workers.m_work.wait(lock, [&] { return workers.m_stopping || !workers.m_queue.empty(); });
                    --workers.m_idle;
                    if (workers.m_stopping)
                        return;
                    BackgroundJob* next = workers.m_queue.front();
                    workers.m_queue.pop_front();
                    next->m_state = BackgroundJob::State::Running;
                    // Unlocked while the job runs, so other threads can queue work and the job
                    // itself can call Submit or Finish without locking the mutex twice.
                    lock.unlock();
                    next->Run();
                    lock.lock();
                    // The owner may destroy the job once the lock is next released, so the loop
                    // does not touch it after this.
                    next->m_state = BackgroundJob::State::Done;
                    workers.m_done.notify_all();
                }
            });
        }
    }
    workers.m_work.notify_one();
}

void BackgroundWork::Finish(BackgroundJob& job)
{
    Workers& workers = GetWorkers();
    std::unique_lock<std::mutex> lock(workers.m_mutex);
    if (job.m_state == BackgroundJob::State::Queued && Dequeue(workers.m_queue, &job)) {
        job.m_state = BackgroundJob::State::Running;
        lock.unlock();
        job.Run();
        lock.lock();
        job.m_state = BackgroundJob::State::Done;
        return;
    }
    workers.m_done.wait(lock, [&] { return job.m_state != BackgroundJob::State::Running; });
}

void BackgroundWork::Withdraw(BackgroundJob& job)
{
    Workers& workers = GetWorkers();
    std::unique_lock<std::mutex> lock(workers.m_mutex);
    if (job.m_state == BackgroundJob::State::Queued && Dequeue(workers.m_queue, &job)) {
        job.m_state = BackgroundJob::State::Idle;
        return;
    }
    workers.m_done.wait(lock, [&] { return job.m_state != BackgroundJob::State::Running; });
}

namespace {

class Band : public BackgroundJob {
public:
    Band(const std::function<void(int, int)>& work, int first, int end) : m_work(work), m_first(first), m_end(end) {}
    void Run() override
    {
        try {
            m_work(m_first, m_end);
        } catch (...) {
            // Kept for ForEachBand to rethrow: an exception that left a worker's thread function
            // would end the process.
            m_error = std::current_exception();
        }
    }
    std::exception_ptr m_error;

private:
    const std::function<void(int, int)>& m_work;
    int m_first;
    int m_end;
};

} // namespace

void BackgroundWork::ForEachBand(int count, int minimum, const std::function<void(int first, int end)>& work)
{
    const int most = static_cast<int>(MaxWorkers());
    // A count of 10 with a minimum of 3 gives three bands, starting at 0, 3 and 6, if the worker
    // limit allows; a count of 0 still calls work(0, 0) once.
    const int bands = std::clamp(count / std::max(minimum, 1), 1, most);
    if (bands == 1) {
        work(0, count);
        return;
    }
    std::vector<std::unique_ptr<Band>> others;
    auto start = [&](int band) { return static_cast<int>(static_cast<long long>(count) * band / bands); };
    for (int band = 1; band < bands; ++band) {
        others.push_back(std::make_unique<Band>(work, start(band), start(band + 1)));
        Submit(*others.back(), true);
    }
    std::exception_ptr error;
    // An exception is held back until the other bands are finished, since they live in this vector
    // and refer to the caller's work.
    try {
        work(0, start(1));
    } catch (...) {
        error = std::current_exception();
    }
    for (auto& band : others) {
        Finish(*band);
        if (!error && band->m_error)
            error = band->m_error;
    }
    if (error)
        std::rethrow_exception(error);
}

} // namespace Renderer
