#include "driver/flush_timer.h"

#include <sys/time.h>

#include <atomic>
#include <cstdint>

namespace tav {

namespace {

// Two ticks at most pass between the start of a line and the request.
constexpr suseconds_t kTickMicroseconds = 40'000;

// What the signal handler reads: the activity of the one timer, and the
// line it saw running at the tick before.
std::atomic<Activity*> g_activity{nullptr};
std::atomic<std::uint64_t> g_line_seen{0};

void set_ticks(suseconds_t microseconds)
{
    itimerval ticks{};
    ticks.it_interval.tv_usec = microseconds;
    ticks.it_value.tv_usec = microseconds;
    setitimer(ITIMER_REAL, &ticks, nullptr);
}

}  // namespace

// The handler restarts what it interrupts: reads, writes and waits for a
// command go on as if no tick had come.
FlushTimer::FlushTimer(Activity& activity) : activity_(activity)
{
    struct sigaction action {};
    action.sa_handler = on_tick;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, &previous_);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
    g_activity.store(&activity_);
    activity_.set_timer(this);
}

FlushTimer::~FlushTimer()
{
    activity_.set_timer(nullptr);
    pause();
    g_activity.store(nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
}

void FlushTimer::run()
{
    g_line_seen.store(activity_.lines.load(std::memory_order_relaxed));
    set_ticks(kTickMicroseconds);
}

void FlushTimer::pause()
{
    set_ticks(0);
}

void FlushTimer::on_tick(int)
{
    Activity* activity = g_activity.load();
    if (!activity) return;
    const std::uint64_t now = activity->lines.load(std::memory_order_relaxed);
    if (g_line_seen.exchange(now) == now) activity->request_flush();
}

}  // namespace tav
