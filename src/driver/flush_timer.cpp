#include "driver/flush_timer.h"

#include <signal.h>

#include <chrono>

#include "runtime/faults.h"

namespace tav {

namespace {

// Two ticks at most pass between the start of a line and the request.
constexpr auto kTick = std::chrono::milliseconds(40);
constexpr size_t kStackBytes = 64 * 1024;

}  // namespace

FlushTimer::FlushTimer(Activity& activity) : activity_(activity)
{
    // The thread starts with every signal blocked: they are the session's.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackBytes);
    started_ = pthread_create(&thread_, &attr, thread_main, this) == 0;
    pthread_attr_destroy(&attr);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

FlushTimer::~FlushTimer()
{
    if (!started_) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    activity_.waiting.store(false);
    activity_.waiting.notify_all();
    pthread_join(thread_, nullptr);
}

void* FlushTimer::thread_main(void* self)
{
    static_cast<FlushTimer*>(self)->run();
    return nullptr;
}

// False once the timer is to stop.
bool FlushTimer::sleep_one_tick()
{
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, kTick, [this] { return stop_; });
}

void FlushTimer::run()
{
    std::uint64_t seen = activity_.lines.load();
    while (sleep_one_tick()) {
        if (activity_.waiting.load()) {
            activity_.waiting.wait(true);
            seen = activity_.lines.load();
            continue;
        }
        std::uint64_t now = activity_.lines.load();
        if (now == seen) {
            activity_.flush_requested.store(true);
            g_attention.store(true);
        }
        seen = now;
    }
}

}  // namespace tav
