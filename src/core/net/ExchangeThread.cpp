// An exchange off the main loop: a worker thread per call, the caller serving the loop until
// the worker ends. The worker touches nothing but its own job; the loop's thread reads the
// result only after the worker has said that it is done.
#include "net/ExchangeThread.h"

#include <glib.h>

#include <atomic>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>

namespace quendrix {

namespace {

struct Job {
    std::function<std::string()> work;
    std::string result;
    std::exception_ptr error;
    std::atomic<bool> done{false};
};

// The job in flight; read and written on the main context's thread alone.
std::shared_ptr<Job> g_current;

void serveUntil(GMainContext* context, const Job& job)
{
    while (!job.done.load(std::memory_order_acquire))
        g_main_context_iteration(context, TRUE);
}

}  // namespace

std::string ExchangeThread::run(const std::function<std::string()>& work)
{
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return work();
    // Held to the end: handlers of this very context run from here.
    struct Release {
        GMainContext* context;
        ~Release() { g_main_context_release(context); }
    } release{context};

    if (g_current)
        serveUntil(context, *g_current);
    auto job = std::make_shared<Job>();
    job->work = work;
    std::thread worker;
    try {
        worker = std::thread([job, context] {
            try {
                job->result = job->work();
            } catch (...) {
                job->error = std::current_exception();
            }
            job->done.store(true, std::memory_order_release);
            g_main_context_wakeup(context);
        });
    } catch (const std::system_error&) {
        return work();  // no thread to be had: the old way, blocking
    }
    g_current = job;
    serveUntil(context, *job);
    worker.join();
    if (g_current == job)
        g_current.reset();
    if (job->error)
        std::rethrow_exception(job->error);
    return std::move(job->result);
}

bool ExchangeThread::busy()
{
    return g_current && !g_current->done.load(std::memory_order_acquire);
}

}  // namespace quendrix
