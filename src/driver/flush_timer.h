#pragma once
#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tav {

// What the thread that runs the session tells the flush timer.
struct Activity {
    std::atomic<std::uint64_t> lines{0};       // advanced as each line is taken up
    std::atomic<bool> waiting{false};          // for input or a command: nothing runs
    std::atomic<bool> flush_requested{false};  // set by the timer, taken by the session

    void line_started()
    {
        lines.store(lines.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (waiting.load(std::memory_order_relaxed)) {
            waiting.store(false);
            waiting.notify_one();
        }
    }
};

// Once the same line has been running for a tick or two, asks the session
// (through the attention flag) to put out the output waiting in its
// buffer, so that whoever reads the other end of a pipe sees the results
// that came before a long statement while it runs. Sleeps while the
// session waits. If no thread can be started, output is not put out early.
class FlushTimer {
public:
    explicit FlushTimer(Activity& activity);
    ~FlushTimer();
    FlushTimer(const FlushTimer&) = delete;
    FlushTimer& operator=(const FlushTimer&) = delete;

private:
    static void* thread_main(void* self);
    void run();
    bool sleep_one_tick();

    Activity& activity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool started_ = false;
    pthread_t thread_{};
};

}  // namespace tav
