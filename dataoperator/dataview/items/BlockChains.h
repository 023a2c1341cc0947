// Block chains: turning locked sub-operators into block items at every
// rebuild, naming unnamed blocks, and finding, during a drag, which dragged
// box can be stacked onto which other box.
//
// Nothing of a block is stored as an object. A sub-operator's Data View state
// says whether it is locked to the item above it (the source of its first
// wired input, else of its filter) and names the head of its block. At a
// rebuild the sub-operator boxes that belong to blocks are gathered into
// chains, ordered from the head (most upstream) down; chains that meet end to
// end are joined; and each chain of two or more boxes is replaced by one
// block item, its outer wires moved onto the block's sockets. The replaced
// boxes, their hooks and their inner wires then belong to the chain, which
// deletes them.
//
// Two boxes stack (the stacking relation of a and b) when a's output feeds b
// by a wire that is the only one on a's output and b has no other wired input
// or filter (1), or the same with the roles exchanged (2); else 0. Both must
// be flipped alike and lie in the same groups. At a rebuild the group items
// do not exist yet (they are built after the blocks), so the groups compared
// are the group objects holding the sub-operators; a block never spans two
// groups. At a rebuild they must also belong to the same block head; for a drop the lower box must have no other
// input of a defined data type instead.
//
// "Can not create block" and "Can not join groups" go to the host log instead
// of a message box while undo or redo rebuilds.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dataoperator/dataview/items/DMItemGraph.h"
#include "host/ui/WinDefs.h"

class IPDViewItem;
class ReferenceTarget;

namespace RADudeda {

class DMOperator;

// The block heads of boxes, each found once. Asking a sub-operator for its
// head makes it search its operator's whole list, and heads do not change
// while one rebuild gathers and joins its chains; so the rebuild asks once
// per block top and follows the locks itself: a locked item's head is the
// head of its first wired input's source (else of its filter's), and an
// unlocked item can only be a head when some locked item reads it.
class BlockHeads {
public:
    IPDViewItem* Of(DMOperator* op);
    IPDViewItem* Of(IPDViewItem* state);
    // The group objects holding the box's sub-operator, directly or through
    // nested groups, sorted (computed once per rebuild).
    const std::vector<ReferenceTarget*>& GroupsOf(DMOperator* op);

private:
    void Prepare(DMOperator* op);
    bool m_prepared = false;
    bool m_knowsReaders = false;
    std::unordered_set<IPDViewItem*> m_readByLocked;
    std::unordered_map<IPDViewItem*, IPDViewItem*> m_heads;
    std::unordered_map<ReferenceTarget*, std::vector<ReferenceTarget*>> m_groups;
};

// The stacking relation used at a rebuild: 1 a lies directly above b, 2 b
// above a, 0 neither. Heads come from the cache when one is given.
int GetChainOrder(DMOperator* a, DMOperator* b, BlockHeads* heads = nullptr);

// Boxes of one block found during a rebuild, head first.
class BlockChain {
public:
    BlockChain(DMOperator* first, DMItemGraph* graph, BlockHeads* heads = nullptr);
    // A chain whose boxes a block replaced deletes them with their hooks and
    // the wires still on them; any other chain deletes nothing.
    ~BlockChain();
    BlockChain(const BlockChain&) = delete;
    BlockChain& operator=(const BlockChain&) = delete;

    // Inserts the box above or below the member it stacks with; false when it
    // has another block head or stacks with no member.
    bool AddOperator(DMOperator* op);

    std::vector<DMOperator*> m_members;
    // The graph the first member was found in (re-rooted when a member was
    // its root).
    DMItemGraph* m_graph;
    // A block replaced the members: the chain owns them.
    bool m_replaced = false;
    // The rebuild's head cache, or none.
    BlockHeads* m_heads;
};

// Moves b's members into a when the chains meet end to end (b's bottom above
// a's top, or a's bottom above b's top); b is left empty. Chains meeting the
// wrong way round report "Can not join groups".
bool JoinBlockChains(BlockChain& a, BlockChain& b);

// Replaces the chain's boxes by one block item: the wires into the head and
// out of the bottom are moved onto the block, the block takes the root of the
// chain's graph when a member held it. A chain of fewer than two boxes
// reports "Can not create block" and answers none.
DMOperator* CreateBlockFromChain(BlockChain& chain);

// Gathers the chains over the sub-operator boxes (chain walk); Update joins
// them and builds the blocks. The chains live as long as the visitor.
class StackingCallback : public ItemUpdateCallback {
public:
    StackingCallback();
    ~StackingCallback() override;
    BYTE Visit(DMItem* item) override;
    void Update(DataMap* map) override;
    std::vector<BlockChain*> m_chains;
    BlockHeads m_heads;
};

// Counts the block items.
class BlockCounterCallback : public ItemUpdateCallback {
public:
    BlockCounterCallback();
    BYTE Visit(DMItem* item) override;
    void Update(DataMap*) override {}
    int m_count = 0;
};

// Names the blocks without a name ("" or "--"): the i-th unnamed block found
// gets the two-digit number of (named blocks + i + 1), each member with its
// own random suffix.
class BlockNamingCallback : public ItemUpdateCallback {
public:
    BlockNamingCallback();
    BYTE Visit(DMItem* item) override;
    void Update(DataMap* map) override;
    int m_named = 0;
    std::vector<DMOperator*> m_unnamed;
};

// One stacking found during a drag: upper feeds lower.
struct StackPair {
    DMOperator* upper;
    DMOperator* lower;
    int draggedIsLower;  // 0 the dragged box is the upper one, 1 the lower
};

// Finds, while boxes are dragged, the boxes under them that they would stack
// with. The move mode builds it when the drag starts, calls UpdateTrackRect
// after each mouse move, applies it over the graphs and calls Update; the
// pairs of the last pass stay for the drop. Dragged boxes get highlight 2,
// boxes in a pair highlight 3; clearing them at the end of the drag is the
// move mode's.
class OverlapBlockOperatorCallback : public ItemUpdateCallback {
public:
    // A drag of several items: the boxes among them.
    explicit OverlapBlockOperatorCallback(const std::vector<DMItem*>& dragged);
    // A drag of one item (none when it is not a box).
    explicit OverlapBlockOperatorCallback(DMItem* dragged);

    // The stacking relation used for a drop.
    static int GetStackOrder(DMOperator* a, DMOperator* b);

    void UpdateTrackRect();
    BYTE Visit(DMItem* item) override;
    void Update(DataMap* map) override;

    bool m_firstVisit = true;
    RECT m_track{0, 0, 0, 0};
    std::vector<StackPair> m_pairs;
    std::vector<DMOperator*> m_dragged;
    std::vector<DMOperator*> m_partners;
    std::vector<DMOperator*> m_draggedWithPartner;
    std::vector<DMOperator*> m_highlighted;

private:
    DMOperator* Single() const;
};

}  // namespace RADudeda
