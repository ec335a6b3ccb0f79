#pragma once
#include <signal.h>

#include "driver/activity.h"

namespace tav {

// Once the same line has been running for a tick or two, asks the session
// (through the attention flag) to put out the output waiting in its
// buffer, so that whoever reads the other end of a pipe sees the results
// that came before a long statement while it runs. The ticks are the
// signals of an interval timer (SIGALRM), which runs only while the
// session works on a line: no thread is needed. There is one at a time.
class FlushTimer final : public Activity::Timer {
public:
    explicit FlushTimer(Activity& activity);
    ~FlushTimer();
    FlushTimer(const FlushTimer&) = delete;
    FlushTimer& operator=(const FlushTimer&) = delete;

    void run() override;
    void pause() override;

private:
    static void on_tick(int);

    Activity& activity_;
    struct sigaction previous_ {};
};

}  // namespace tav
