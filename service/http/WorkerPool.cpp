// The worker threads and their bounded queue of jobs.
#include "service/http/WorkerPool.h"

namespace quendrix::service {

// Threads start here and wait at once; with zero threads, jobs only queue until stop calls them
// with false.
WorkerPool::WorkerPool(std::size_t threads, std::size_t queueLength) : m_queueLength(queueLength)
{
    for (std::size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    stop();
}

bool WorkerPool::submit(Job& job)
{
    {
        std::lock_guard guard(m_mutex);
        if (m_stopping || m_queue.size() >= m_queueLength)
            return false;
        // The job is moved only after both checks pass, so on false the caller still holds it.
        m_queue.push_back(std::move(job));
    }
    m_ready.notify_one();
    return true;
}

void WorkerPool::stop()
{
    std::deque<Job> dropped;
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
        // Swapping empties the queue under the lock, so waking workers find nothing and return
        // after any job they are running; dropped jobs are then called outside the lock.
        dropped.swap(m_queue);
    }
    m_ready.notify_all();
    for (auto& job : dropped)
        job(false);
    for (auto& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

void WorkerPool::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        job(true);
    }
}

}  // namespace quendrix::service
