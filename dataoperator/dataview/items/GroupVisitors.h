// Visitors about groups: the searches behind a group's member queries (which
// member box is met first front to back or back to front, which item tied to
// the members is painted first), the boxes that show a set of sub-operators
// (the members of a group object at a rebuild), and the default names of
// unnamed groups.
#pragma once

#include <vector>

#include "dataoperator/dataview/items/DMItemGraph.h"

class ReferenceTarget;

namespace RADudeda {

class DMOperator;

// The box of the set met first, front to back (hit-test order); applying it
// stops at the first hit.
class TopOperatorFromSetCallback : public GraphCallback {
public:
    explicit TopOperatorFromSetCallback(const std::vector<DMOperator*>& set, int order = 0);
    BYTE Visit(DMItem* item) override;
    std::vector<DMOperator*> m_set;
    DMItem* m_found = nullptr;
};

// The box of the set met first, back to front (painting order).
class BottomOperatorFromSetCallback : public TopOperatorFromSetCallback {
public:
    explicit BottomOperatorFromSetCallback(const std::vector<DMOperator*>& set)
        : TopOperatorFromSetCallback(set, 1) {}
};

// The item painted first that is a box of the set, a hook of one, or a wire
// with an end on one.
class BottomItemByOperatorsSetCallback : public GraphCallback {
public:
    explicit BottomItemByOperatorsSetCallback(const std::vector<DMOperator*>& set);
    BYTE Visit(DMItem* item) override;
    std::vector<DMOperator*> m_set;
    DMItem* m_found = nullptr;
};

// The boxes showing any of a set of sub-operators, in the order met; a block
// counts once, whichever of its members are in the set.
class ItemsByNodesSearchCallback : public GraphCallback {
public:
    explicit ItemsByNodesSearchCallback(const std::vector<ReferenceTarget*>& nodes);
    bool Accept(DMItem* item) override;
    BYTE Visit(DMItem* item) override;
    std::vector<ReferenceTarget*> m_nodes;
    std::vector<DMOperator*> m_found;
};

// Collects the groups of the boxes and groups it visits (and a visited group
// itself) as named or unnamed ("" and "--" count as unnamed); Update names
// the unnamed ones "Group NN", numbered on after the named ones in the order
// met. Existing names are never changed and never compared: numbers may
// repeat a name the user gave.
class GroupNamingCallback : public ItemUpdateCallback {
public:
    GroupNamingCallback();
    bool Accept(DMItem* item) override;
    BYTE Visit(DMItem* item) override;
    void Update(DataMap* map) override;
    std::vector<DMGroup*> m_named;
    std::vector<DMGroup*> m_unnamed;
};

}  // namespace RADudeda
