// Tab<T>: the host's ordered, growable array of plain values (pointers, ints,
// floats, small records). Insertion order is kept. Indexing out of range is a
// broken invariant: it goes to the assertion routine and answers a scratch
// element instead of touching memory outside the array.
#pragma once

#include "host/base/Assert.h"
#include "host/base/WinTypes.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

template <class T>
class Tab {
public:
    typedef int (*CompareFnc)(const void* a, const void* b);

    Tab() = default;

    int Count() const { return int(items.size()); }
    bool empty() const { return items.empty(); }
    void ZeroCount() { items.clear(); }

    // Sets the count; new elements are value-initialised. Answers whether it took.
    bool SetCount(int n, BOOL resize = TRUE) {
        (void)resize;
        if (n < 0) return false;
        items.resize(std::size_t(n));
        return true;
    }
    // Reserves room for n elements; never drops any.
    bool Resize(int n) {
        if (n > Count()) items.reserve(std::size_t(n));
        return true;
    }
    void Shrink() { items.shrink_to_fit(); }

    // Appends n elements copied from el; answers the index of the first one.
    int Append(int n, const T* el, int allocExtra = 0) {
        int at = Count();
        if (n <= 0 || !el) return at;
        if (allocExtra > 0) items.reserve(items.size() + std::size_t(n + allocExtra));
        // One by one: GCC 12 misreads a ranged insert at the end as an overflow.
        for (int i = 0; i < n; ++i) items.push_back(el[i]);
        return at;
    }
    // Inserts n elements copied from el before index `at` (clamped to 0..Count).
    int Insert(int at, int n, const T* el) {
        at = std::clamp(at, 0, Count());
        if (n <= 0 || !el) return at;
        items.insert(items.begin() + at, el, el + n);
        return at;
    }
    // Deletes up to n elements from `start`; answers the new count.
    int Delete(int start, int n) {
        if (start < 0 || start >= Count() || n <= 0) return Count();
        n = std::min(n, Count() - start);
        items.erase(items.begin() + start, items.begin() + start + n);
        return Count();
    }
    // Removes every element equal to `value`; answers how many went.
    int RemoveValue(const T& value) {
        auto it = std::remove(items.begin(), items.end(), value);
        int removed = int(items.end() - it);
        items.erase(it, items.end());
        return removed;
    }
    // Index of the first element equal to `value`, -1 when absent.
    int Find(const T& value) const {
        auto it = std::find(items.begin(), items.end(), value);
        return it == items.end() ? -1 : int(it - items.begin());
    }

    T& operator[](int i) {
        if (i < 0 || i >= Count()) return OutOfRange(i);
        return items[std::size_t(i)];
    }
    const T& operator[](int i) const { return const_cast<Tab*>(this)->operator[](i); }
    T* Addr(int i) { return (i >= 0 && i < Count()) ? items.data() + i : nullptr; }
    const T* Addr(int i) const { return (i >= 0 && i < Count()) ? items.data() + i : nullptr; }

    // Sorts with a qsort-style comparison function, as the host's callers write
    // it; elements are moved as objects, so any element type is safe.
    void Sort(CompareFnc cmp) {
        if (!cmp || items.size() < 2) return;
        std::sort(items.begin(), items.end(), [cmp](const T& a, const T& b) { return cmp(&a, &b) < 0; });
    }

    T* begin() { return items.data(); }
    T* end() { return items.data() + items.size(); }
    const T* begin() const { return items.data(); }
    const T* end() const { return items.data() + items.size(); }

    std::vector<T>& Vector() { return items; }
    const std::vector<T>& Vector() const { return items; }

private:
    T& OutOfRange(int i) {
        (void)i;
        HostAssert("Tab", __LINE__, "index out of range");
        static T scratch{};
        scratch = T{};
        return scratch;
    }

    std::vector<T> items;
};
