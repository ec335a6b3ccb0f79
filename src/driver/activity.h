#pragma once
#include <atomic>
#include <cstdint>

#include "runtime/attention.h"

namespace tav {

// What the session tells the flush timer: that it takes up a line, and
// that it waits (for input or a command), when nothing runs; and what the
// timer asks of the session, through the attention of its requests.
class Activity {
public:
    // Runs while the session works on a line, is paused while it waits.
    class Timer {
    public:
        virtual void run() = 0;
        virtual void pause() = 0;

    protected:
        ~Timer() = default;
    };

    explicit Activity(AttentionFlag& attention) : attention_(attention) {}
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

    std::atomic<std::uint64_t> lines{0};  // advanced as each line is taken up

    void set_timer(Timer* timer) { timer_ = timer; }

    // By the timer (from its signal handler): the output waiting in the
    // buffer is to be put out.
    void request_flush()
    {
        flush_requested_.store(true);
        attention_.raise();
    }
    bool take_flush_request() { return flush_requested_.exchange(false); }

    void line_started()
    {
        lines.store(lines.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (waiting_) {
            waiting_ = false;
            if (timer_) timer_->run();
        }
    }
    void start_waiting()
    {
        if (waiting_) return;
        waiting_ = true;
        if (timer_) timer_->pause();
    }

private:
    AttentionFlag& attention_;
    std::atomic<bool> flush_requested_{false};
    bool waiting_ = true;  // for the first line
    Timer* timer_ = nullptr;
};

}  // namespace tav
