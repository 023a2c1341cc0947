// Deleting the selection: what Delete, Cut and the Delete key remove.
//
// The visit collects what goes: selected sub-operator boxes, selected wires,
// selected groups with everything inside them (selected or not), and blocks
// that are selected as a whole or have selected members. Items inside a
// closed group are not deleted on their own; a selected closed group goes
// with all it holds.
//
// The update changes only the scene: it removes group objects and
// sub-operators from the operator, clears the evaluation links that the
// removed sub-operators fed, deletes the wire items of selected wires, and
// splits a block that loses some members into the chains of members that
// stay. The caller rebuilds the window's items afterwards (the graphs still
// hold the boxes of removed sub-operators until then). Everything is one undo
// step "Delete", or part of the caller's step when a hold is already open.
//
// Splitting a block keeps the runs of consecutive kept members: each run's
// head is unlocked and moved under the previous piece (25 pixels per kept
// member above it, 45 per gap that ended a run); runs after the first lose
// the block name, so that the rebuild names them anew, and a run of one
// member becomes a plain sub-operator. A member below a deleted one loses
// its sources.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "dataoperator/dataview/items/DMItemGraph.h"

class ICVNDataOperator;
class ReferenceTarget;

namespace RADudeda {

class DMBlock;
class DMGroup;
class DMOperator;
class DMSubop;
class DMWire;

class DeleteSelectedCallback : public ItemUpdateCallback {
public:
    explicit DeleteSelectedCallback(ICVNDataOperator* op);
    BYTE Visit(DMItem* item) override;
    void Update(DataMap* map) override;
    // The visits collected something to delete.
    bool HasCollected() const;

    ICVNDataOperator* m_operator;
    std::vector<DMWire*> m_wires;
    std::vector<DMSubop*> m_subops;
    std::vector<DMBlock*> m_selectedBlocks;
    // Blocks that go entirely because a deleted group holds them.
    std::vector<DMBlock*> m_wholeBlocks;
    std::vector<DMGroup*> m_groups;
    // Single block members to delete (block, member index): the block is cut
    // at the member as a selection split would cut it.
    std::vector<std::pair<DMBlock*, int>> m_members;

private:
    // A block inside a deleted group goes whole, whichever item the walk
    // met first, so it is never split as well.
    void AddWholeBlock(DMBlock* block);
    // Clears the sockets fed by the box's output.
    void UnlinkConsumers(DMOperator* box);
    // Removes the box's member sub-operator from its groups and the operator;
    // each sub-operator once.
    void RemoveMember(DMOperator* box, int member);
    void DeleteWholeBlock(DMBlock* block);
    void SplitBlock(DMBlock* block);
    // Deletes the listed members (ascending) and re-cuts the rest into runs.
    void CutBlock(DMBlock* block, const std::vector<int>& deleted);
    bool Removed(ReferenceTarget* subOperator) const { return m_removed.count(subOperator) > 0; }

    std::set<ReferenceTarget*> m_removed;
};

}  // namespace RADudeda
