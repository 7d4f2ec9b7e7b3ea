// A fixed number of threads running jobs from a queue of bounded length. A job is called with
// true to run, or with false when the pool stops before its turn, so it can let go of what
// it holds.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quendrix::service {

class WorkerPool {
public:
    using Job = std::function<void(bool run)>;

    WorkerPool(std::size_t threads, std::size_t queueLength);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // False, with the job untouched, when the queue is full or the pool stopped.
    bool submit(Job& job);
    // Drops the queued jobs and waits for the running ones.
    void stop();

private:
    void work();

    std::size_t m_queueLength;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace quendrix::service
