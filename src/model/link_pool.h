#pragma once
#include <cstdint>
#include <vector>

namespace tav {

// Doubly linked lists of items, all kept in one array and linked by index,
// so that the head of a list and the place of an item take 32 bits each.
// Index 0 is no entry: a list whose head is 0 is empty. Adding, removing
// and finding an item's neighbours take constant time.
template <class Item>
class LinkPool {
public:
    using Index = std::uint32_t;

    // So that the next push_front allocates nothing.
    void make_room()
    {
        if (free_ == 0 && entries_.size() == entries_.capacity()) entries_.reserve(2 * entries_.size());
    }

    Index push_front(Index& head, const Item& item)
    {
        Index i = free_;
        if (i != 0) {
            free_ = entries_[i].next;
        } else {
            i = static_cast<Index>(entries_.size());
            entries_.emplace_back();
        }
        entries_[i] = {item, head, 0};
        if (head != 0) entries_[head].prev = i;
        head = i;
        return i;
    }

    // `i` must be in the list that starts at `head`.
    void erase(Index& head, Index i)
    {
        Entry& e = entries_[i];
        if (e.prev != 0)
            entries_[e.prev].next = e.next;
        else
            head = e.next;
        if (e.next != 0) entries_[e.next].prev = e.prev;
        e.next = free_;
        free_ = i;
    }

    Item& operator[](Index i) { return entries_[i].item; }
    const Item& operator[](Index i) const { return entries_[i].item; }
    Index next(Index i) const { return entries_[i].next; }

private:
    struct Entry {
        Item item{};
        Index next = 0;
        Index prev = 0;
    };
    std::vector<Entry> entries_ = std::vector<Entry>(1);  // entry 0 is never used
    Index free_ = 0;                                      // released entries, through `next`
};

}  // namespace tav
