// Search visitors: which box shows a sub-operator, which sockets are linked
// in the core but have no wire in the view (and wiring them), where a new
// converter box can stand between two boxes, and which boxes show dynamic
// names.
#pragma once

#include <vector>

#include "dataoperator/dataview/items/DMItemGraph.h"

class ReferenceTarget;

namespace RADudeda {

class DMOperator;
class DMSubop;

// The first box (in walk order) one of whose members is the sub-operator.
class OperatorByNodeSearchCallback : public GraphCallback {
public:
    explicit OperatorByNodeSearchCallback(ReferenceTarget* subOperator);
    BYTE Visit(DMItem* item) override;
    ReferenceTarget* m_subOperator;
    DMOperator* m_found = nullptr;
};

// The first box (in walk order) whose first member stands on top: z-order
// 10000, the value a box is given while it is raised above all others.
class TopSearchCallback : public GraphCallback {
public:
    TopSearchCallback();
    BYTE Visit(DMItem* item) override;
    DMOperator* m_found = nullptr;
};

// A socket linked in the core without a wire in the view.
struct OpenInput {
    ReferenceTarget* source;
    DMOperator* item;
    int hookIndex;  // input i, -2 filter
};

class OpenInputsSearchCallback : public GraphCallback {
public:
    OpenInputsSearchCallback();
    BYTE Visit(DMItem* item) override;
    std::vector<OpenInput> m_open;
};

// Finds the boxes of one open input's source; Update wires them to it.
class OpenLinkResolvingCallback : public ItemUpdateCallback {
public:
    explicit OpenLinkResolvingCallback(const OpenInput& open);
    BYTE Visit(DMItem* item) override;
    void Update(DataMap* map) override;
    ReferenceTarget* m_source;
    DMOperator* m_target;
    int m_hookIndex;
    std::vector<DMOperator*> m_found;
};

// One found box per sought sub-operator (none where no box shows it).
class MultipleOperatorsByNodeSearchCallback : public GraphCallback {
public:
    explicit MultipleOperatorsByNodeSearchCallback(const std::vector<ReferenceTarget*>& sought);
    BYTE Visit(DMItem* item) override;
    std::vector<ReferenceTarget*> m_sought;
    std::vector<DMOperator*> m_found;
};

// Boxes showing a dynamic name (only names showing animated values when
// timeDependentOnly is set).
class DynamicNamesSearchCallback : public GraphCallback {
public:
    explicit DynamicNamesSearchCallback(bool timeDependentOnly);
    BYTE Visit(DMItem* item) override;
    std::vector<DMOperator*> m_items;
    bool m_timeDependentOnly;
};

// Where a converter box wired between two boxes can stand: five candidate
// rectangles, cut back by every box of the window, tried in order.
class ConverterRectSearchCallback : public GraphCallback {
public:
    explicit ConverterRectSearchCallback(DMOperator* converter);
    BYTE Visit(DMItem* item) override;
    POINT GetConverterLocation();
    // Cuts a candidate back so that it no longer overlaps the obstacle.
    static void ReduceCandidate(RECT& candidate, const RECT& obstacle);

    DMOperator* m_converter;
    DMOperator* m_source = nullptr;
    DMOperator* m_target = nullptr;
    RECT m_candidates[5] = {};
};

// The wire of a new link from an output hook to the hook with an index.
void WireToHook(DataMap* map, DMOperator* from, DMOperator* to, int hookIndex);

}  // namespace RADudeda
