// The output-order list's rows (OutputOrderRows.h).
#include "dataoperator/dataview/frame/OutputOrderRows.h"

#include <algorithm>

namespace RADudeda {

// Copies the entries into one bucket per phase, sorts each bucket and flattens them into text rows
// that carry the caller's source back; an empty input gives no rows.
std::vector<OutputOrderRow> BuildOutputOrderRows(const std::vector<OutputOrderEntry>& entries) {
    static const char* const kHeadings[3] = {
        "====================== Pre ==", "=================== Normal ==", "===================== Post =="};
    std::vector<OutputOrderEntry> phases[3];
    // An entry with a phase outside 0 to 2 gets no row, which also keeps the index into phases in
    // bounds.
    for (const OutputOrderEntry& e : entries)
        if (e.phase >= 0 && e.phase <= 2) phases[e.phase].push_back(e);
    for (auto& phase : phases)
        std::stable_sort(phase.begin(), phase.end(), [](const OutputOrderEntry& a, const OutputOrderEntry& b) {
            if (a.executionOrder != b.executionOrder) return a.executionOrder < b.executionOrder;
            return a.priorityOrder < b.priorityOrder;
        });
    const bool othersShown = !phases[0].empty() || !phases[2].empty();
    std::vector<OutputOrderRow> rows;
    for (int p = 0; p < 3; ++p) {
        if (phases[p].empty()) continue;
        if (p != 1 || othersShown) rows.push_back(OutputOrderRow{kHeadings[p], -1});
        // Starts afresh in each phase, so a phase's first row shows its number even if the phase
        // before ended on the same one; orders 3, 3, 5 give "3. ", four spaces, "5. ".
        int previous = -1;
        for (const OutputOrderEntry& e : phases[p]) {
            std::string text = e.executionOrder != previous ? std::to_string(e.executionOrder) + ". " : "    ";
            previous = e.executionOrder;
            text += e.name;
            if (!e.historyDependent) text += " (HI)";
            rows.push_back(OutputOrderRow{text, e.source});
        }
    }
    return rows;
}

}  // namespace RADudeda
