// The order finders of the Data Operator's outputs: given the orders that the
// outputs of a graph hold (one entry per sub-operator, -1 for those that do
// not count), the smallest positive order none of them holds. A new output
// gets its execution and priority orders this way, so outputs keep apart.
#pragma once

#include <span>
#include <vector>

namespace RADudeda {

// Tries 1, 2, ... up to the number of entries and answers the count + 1 when
// all are taken (1 for none).
inline int SmallestFreeOrder(std::span<const int> taken) {
    const int n = static_cast<int>(taken.size());
    std::vector<bool> used(static_cast<size_t>(n) + 2, false);
    for (int v : taken)
        if (v >= 1 && v <= n) used[static_cast<size_t>(v)] = true;
    for (int v = 1; v <= n; ++v)
        if (!used[static_cast<size_t>(v)]) return v;
    return n + 1;
}

}  // namespace RADudeda
