#pragma once
#include <atomic>
#include <cstdint>

namespace tav {

// What the session tells the flush timer: that it takes up a line, and
// that it waits (for input or a command), when nothing runs.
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

    std::atomic<std::uint64_t> lines{0};       // advanced as each line is taken up
    std::atomic<bool> flush_requested{false};  // set by the timer, taken by the session

    void set_timer(Timer* timer) { timer_ = timer; }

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
    bool waiting_ = true;  // for the first line
    Timer* timer_ = nullptr;
};

}  // namespace tav
