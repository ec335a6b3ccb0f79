#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace tav {

// Objects of one kind taken from blocks: a released object is reused
// first, then the untouched rest of the newest block, so that a block is
// not walked when it is added. Blocks go back only with the pool, whole.
template <class T, std::size_t kPerBlock>
class ObjectPool {
    static_assert(std::is_trivially_destructible_v<T>);

public:
    T* take()
    {
        Slot* slot = free_;
        if (slot) {
            free_ = slot->next;
        } else {
            if (fresh_ == fresh_end_) add_block();
            slot = fresh_++;
        }
        return new (slot->storage) T{};
    }
    void give_back(T* object)
    {
        Slot* slot = reinterpret_cast<Slot*>(object);
        slot->next = free_;
        free_ = slot;
    }

private:
    union Slot {
        Slot* next;
        alignas(T) std::byte storage[sizeof(T)];
    };

    void add_block()
    {
        blocks_.push_back(std::make_unique_for_overwrite<Slot[]>(kPerBlock));
        fresh_ = blocks_.back().get();
        fresh_end_ = fresh_ + kPerBlock;
    }

    Slot* free_ = nullptr;  // released objects, through `next`
    Slot* fresh_ = nullptr;
    Slot* fresh_end_ = nullptr;
    std::vector<std::unique_ptr<Slot[]>> blocks_;
};

}  // namespace tav
