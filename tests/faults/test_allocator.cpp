/*
 * Replaces the global forms of operator new and delete, so that allocations made through them can
 * be counted and made to fail on request. Each block carries a hidden header that lets the
 * matching delete find the start of the memory and decide whether the block belongs to the current
 * count. arm() starts a new count and disarm() returns it; outside that span blocks are still
 * given headers but are not counted. The shared state has no locking, so a counted run must stay
 * on one thread.
 */
#include "test_allocator.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "sandbox/sandbox_host.h"

namespace tav::testing_allocator {

namespace {

// Before every block: where it was allocated from, and the arming it was
// counted in (0: none).
struct alignas(16) Header {
    void* base;
    std::uint64_t generation;
};
static_assert(sizeof(Header) == 16);

bool g_armed = false;
// Tells armings apart: a block counted in generation 3 but freed during generation 4 leaves the
// new tally alone.
std::uint64_t g_generation = 0;
Plan g_plan;
Tally g_tally;

Header& header_of(void* block)
{
    return *(static_cast<Header*>(block) - 1);
}

// nullptr when the plan fails this one.
void* allocate(std::size_t size, std::size_t alignment, bool nothrow)
{
    const bool counted = g_armed && !sandbox::Bookkeeping::active();
    if (counted) {
        // Failed requests take a number too. With fail_at 3, a plan that is not persistent fails
        // only the 3rd, a persistent one the 3rd and all after it; fail_at 0 fails none.
        const std::uint64_t n = ++g_tally.made;
        const bool fail = g_plan.fail_at != 0 && (g_plan.persistent ? n >= g_plan.fail_at : n == g_plan.fail_at);
        if (fail) {
            ++(nothrow ? g_tally.failed_quietly : g_tally.failed);
            return nullptr;
        }
    }
    // Also replaces the 0 passed by the forms without an alignment, and guarantees room for the
    // header before the block.
    if (alignment < sizeof(Header)) alignment = sizeof(Header);
    void* base = nullptr;
    // Room for the header is one whole alignment, which keeps the block aligned: 100 bytes at 64
    // take 164, with the block at base + 64 and its header at base + 48. An empty request still
    // gets one byte.
    if (posix_memalign(&base, alignment, alignment + (size ? size : 1)) != 0) return nullptr;
    void* block = static_cast<char*>(base) + alignment;
    header_of(block) = {base, counted ? g_generation : 0};
    if (counted) ++g_tally.live;
    return block;
}

void* allocate_or_throw(std::size_t size, std::size_t alignment)
{
    void* block = allocate(size, alignment, false);
    if (!block) throw std::bad_alloc();
    return block;
}

void release(void* block) noexcept
{
    if (!block) return;
    const Header h = header_of(block);
    // The generation outlasts disarm(), so a late delete still lowers g_tally, but not the copy
    // already returned.
    if (h.generation != 0 && h.generation == g_generation) --g_tally.live;
    std::free(h.base);
}

}  // namespace

void arm(Plan plan)
{
    ++g_generation;
    g_plan = plan;
    g_tally = {};
    g_armed = true;
}

Tally disarm()
{
    g_armed = false;
    return g_tally;
}

}  // namespace tav::testing_allocator

namespace alloc = tav::testing_allocator;

void* operator new(std::size_t size) { return alloc::allocate_or_throw(size, 0); }
void* operator new[](std::size_t size) { return alloc::allocate_or_throw(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return alloc::allocate_or_throw(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return alloc::allocate_or_throw(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return alloc::allocate(size, 0, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return alloc::allocate(size, 0, true); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return alloc::allocate(size, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return alloc::allocate(size, static_cast<std::size_t>(a), true);
}

// Every form of delete can ignore size and alignment, because the header holds what release()
// needs.
void operator delete(void* p) noexcept { alloc::release(p); }
void operator delete[](void* p) noexcept { alloc::release(p); }
void operator delete(void* p, std::size_t) noexcept { alloc::release(p); }
void operator delete[](void* p, std::size_t) noexcept { alloc::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { alloc::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { alloc::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { alloc::release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { alloc::release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { alloc::release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { alloc::release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { alloc::release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { alloc::release(p); }
