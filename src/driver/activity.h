#pragma once
#include <atomic>
#include <cstdint>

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

}  // namespace tav
