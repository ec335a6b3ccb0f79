#pragma once
#include <pthread.h>

#include <condition_variable>
#include <mutex>

#include "driver/activity.h"

namespace tav {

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
