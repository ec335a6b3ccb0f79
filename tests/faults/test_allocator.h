#pragma once
// The test binary's own operator new, in the manner of the allocator of
// Lua's test suite: while armed it counts the session's allocations, keeps
// track of the ones still alive, and can fail the Nth one (or every one
// from the Nth on). Allocations of the sandbox's own records are neither
// counted nor failed (sandbox::Bookkeeping). Not thread-safe: one session
// at a time, on one thread.

#include <cstdint>

namespace tav::testing_allocator {

struct Plan {
    std::uint64_t fail_at = 0;  // 0: none fails
    bool persistent = false;    // every one from `fail_at` on
};

struct Tally {
    std::uint64_t made = 0;              // allocations asked for while armed
    std::int64_t live = 0;               // of those, not freed yet
    std::uint64_t failed = 0;            // failed with std::bad_alloc
    std::uint64_t failed_quietly = 0;    // failed with nullptr (nothrow forms)
};

void arm(Plan plan = {});
Tally disarm();

}  // namespace tav::testing_allocator
