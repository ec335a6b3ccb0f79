#include "driver/signals.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <iterator>

namespace tav {

namespace {

std::atomic<int> g_ending_signal{0};
// What the handler raises: the attention of the program's requests.
std::atomic<AttentionFlag*> g_attention{nullptr};

void set_disposition(int sig, void (*handler)(int), struct sigaction* saved = nullptr)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a wait returns, to act on the signal
    sigaction(sig, &action, saved);
}

extern "C" void note_ending_signal(int sig)
{
    int none = 0;
    g_ending_signal.compare_exchange_strong(none, sig);
    set_disposition(sig, SIG_DFL);
    if (AttentionFlag* attention = g_attention.load()) attention->raise();
}

bool ignored(int sig)
{
    struct sigaction current {};
    sigaction(sig, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

// The interrupt that Ctrl-C requests, for the handler.
std::atomic<Interrupt*> g_interrupt{nullptr};

extern "C" void note_interrupt(int)
{
    if (Interrupt* interrupt = g_interrupt.load()) interrupt->request();
}

}  // namespace

void catch_ending_signals(AttentionFlag& attention)
{
    g_attention.store(&attention);
    for (int sig : {SIGTERM, SIGHUP, SIGINT})
        if (!ignored(sig)) set_disposition(sig, note_ending_signal);
}

namespace {
bool g_file_size_signal_was_ignored = false;
}

void ignore_file_size_signal()
{
    g_file_size_signal_was_ignored = ignored(SIGXFSZ);
    set_disposition(SIGXFSZ, SIG_IGN);
}

bool file_size_signal_was_ignored() { return g_file_size_signal_was_ignored; }

int pending_ending_signal()
{
    return g_ending_signal.load();
}

void end_with_signal(int sig)
{
    set_disposition(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);  // should the signal not end the program after all
}

InterruptSignal::InterruptSignal(Interrupt& interrupt)
{
    g_interrupt.store(&interrupt);
    set_disposition(SIGINT, note_interrupt, &previous_);
    // Started with Ctrl-C ignored (as a background job): it stays ignored.
    if (previous_.sa_handler == SIG_IGN) sigaction(SIGINT, &previous_, nullptr);
}

InterruptSignal::~InterruptSignal()
{
    sigaction(SIGINT, &previous_, nullptr);
    g_interrupt.store(nullptr);
}

bool signal_noted()
{
    if (pending_ending_signal() != 0) return true;
    const Interrupt* interrupt = g_interrupt.load();
    return interrupt && interrupt->pending();
}

// Those that readline does not look after itself.
constexpr int kPromptSignals[] = {SIGPIPE, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                                  SIGVTALRM, SIGPROF, SIGIO, SIGPWR};
static_assert(std::size(kPromptSignals) == PromptSignals::kCount);

PromptSignals::PromptSignals()
{
    for (int i = 0; i < kCount; ++i) {
        set_disposition(kPromptSignals[i], note_ending_signal, &saved_[i]);
        if (saved_[i].sa_handler == SIG_IGN) sigaction(kPromptSignals[i], &saved_[i], nullptr);
    }
}

PromptSignals::~PromptSignals()
{
    for (int i = 0; i < kCount; ++i) sigaction(kPromptSignals[i], &saved_[i], nullptr);
}

namespace {

// Every signal that does not come from a fault of the thread itself.
sigset_t asynchronous_signals()
{
    sigset_t set;
    sigfillset(&set);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(&set, sig);
    return set;
}

}  // namespace

SignalsHeld::SignalsHeld()
{
    const sigset_t block = asynchronous_signals();
    pthread_sigmask(SIG_BLOCK, &block, &usual_);
}

SignalsHeld::~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &usual_, nullptr); }

bool wait_ready(int fd, short events, bool (*signal_noted)(), int timeout)
{
    SignalsHeld held;
    if (signal_noted()) return false;
    pollfd p{fd, events, 0};
    const timespec span{timeout / 1000, (timeout % 1000) * 1'000'000L};
    // An error other than a signal is left for the read or write to report.
    return ::ppoll(&p, 1, timeout < 0 ? nullptr : &span, &held.usual()) >= 0 || errno != EINTR;
}

}  // namespace tav
