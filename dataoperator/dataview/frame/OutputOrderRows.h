// The rows of the Data View's output-order list: the operator's active
// outputs in the order they run, grouped by phase.
//
// Each phase (Pre, Normal, Post) lists its outputs by ascending execution
// order, then ascending priority order; outputs equal in both keep the order
// they were given in. A non-empty Pre or Post phase starts with its heading
// row; the Normal phase has its heading only when another phase is shown. A
// row shows its execution order ("3. ") when it differs from the row before
// it in the phase, else four spaces, then the output's name, then " (HI)"
// for an output that does not depend on its history.
//
// Pure computation: the frame turns the operator's outputs into entries and
// the rows into list-box lines.
#pragma once

#include <string>
#include <vector>

namespace RADudeda {

struct OutputOrderEntry {
    int phase = 1;  // 0 Pre, 1 Normal, 2 Post
    int executionOrder = 0;
    int priorityOrder = 0;
    std::string name;
    bool historyDependent = true;
    int source = -1;  // what the caller wants back in the row (an index)
};

struct OutputOrderRow {
    std::string text;
    int source = -1;  // -1 for heading rows
};

std::vector<OutputOrderRow> BuildOutputOrderRows(const std::vector<OutputOrderEntry>& entries);

}  // namespace RADudeda
