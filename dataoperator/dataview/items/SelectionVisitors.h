// The selection visitors: what the mouse modes apply to change the selection.
//
// A plain click selects one item and deselects the rest (SelectionUpdate-
// Callback); with Shift or Ctrl held a click toggles the clicked item and
// keeps the others (MultySelection*), with Alt it deselects what lies under
// the point (MultyDeselectionUpdateCallback). A drag over empty space draws a
// rubber band that selects (BoxSelectionCallback, adding to the selection or
// replacing it) or deselects (BoxDeselectionCallback) what it touches. Every
// change is one undo step bracketed by the redraw records.
//
// Items inside a closed group are never selected on their own: the outermost
// closed group whose parents are open stands for them. A block is selected as
// a whole (its head's block flag) or member by member (the members' own
// flags); a band selects the block and marks the member rows it touches.
//
// The visitors that change something collect during the walk and change in
// Update, after it. The others here show and hide filter sockets while a
// wire is drawn, and collect what a drag of the selection moves.
#pragma once

#include <vector>

#include "dataoperator/dataview/items/MouseVisitors.h"

namespace RADudeda {

class DMBlock;

// The multi-selection mode's press: the left-button press of the shared visit
// without bringing anything to the front, and with closed groups respected
// (a box in a closed group is not asked; the frames of groups inside a closed
// group are skipped). Wires and hooks are never hit.
class MultySelectionLBottonDownCallback : public OnLButtonDownCallback {
public:
    MultySelectionLBottonDownCallback();
    BYTE Visit(DMItem* item) override;

protected:
    void OnPressHit(DMOperator*) override {}
};

// The multi-selection mode's release: toggles the item (or the block member)
// under the point, one undo step.
class MultySelectionUpdateCallback : public OnLButtonUpCallback {
public:
    MultySelectionUpdateCallback();
    BYTE Visit(DMItem* item) override;
    // The items the clicks selected (blocks: left with some member selected).
    std::vector<DMItem*> m_clicked;
};

// The multi-deselection mode's release: deselects every selected item under
// the point, each in an undo step of its own.
class MultyDeselectionUpdateCallback : public OnLButtonUpCallback {
public:
    MultyDeselectionUpdateCallback();
    BYTE Visit(DMItem* item) override;
    // A block once for each member still selected after a member click.
    std::vector<DMItem*> m_deselectedBlocks;
};

// The rubber band. The box is in window coordinates (the mode normalises the
// rectangle from the press point to the release point).
class BoxSelectionCallback : public ItemUpdateCallback {
public:
    BoxSelectionCallback(bool additive, const RECT& box);
    bool Accept(DMItem* item) override;
    BYTE Visit(DMItem* item) override;
    // Applies the collected changes as one undo step; with nothing collected
    // it rebuilds the window instead. The rebuild may delete the mode that
    // owns this visitor, so it is the last thing Update does.
    void Update(DataMap* map) override;

    bool m_additive;
    RECT m_box;
    std::vector<DMItem*> m_subopsToSelect;
    std::vector<DMItem*> m_subopsToDeselect;
    std::vector<DMItem*> m_blocksMeeting;
    std::vector<DMItem*> m_blocksToDeselect;
    std::vector<DMItem*> m_wiresToSelect;
    std::vector<DMItem*> m_wiresToDeselect;
    std::vector<DMItem*> m_groupsToSelect;
    std::vector<DMItem*> m_groupsToDeselect;
    DataMap* m_window = nullptr;

private:
    void Clear();
};

// The rubber band of the deselection mode.
class BoxDeselectionCallback : public ItemUpdateCallback {
public:
    explicit BoxDeselectionCallback(const RECT& box);
    bool Accept(DMItem* item) override;
    BYTE Visit(DMItem* item) override;
    void Update(DataMap* map) override;

    RECT m_box;
    std::vector<DMItem*> m_subops;
    std::vector<DMItem*> m_blocks;
    std::vector<DMItem*> m_wires;
    std::vector<DMItem*> m_groups;
    DataMap* m_window = nullptr;

private:
    void Clear();
};

// Shows the filter sockets of open boxes (while the pointer is over an output
// that could feed a filter).
class FilterShowCallback : public ItemUpdateCallback {
public:
    FilterShowCallback();
    BYTE Visit(DMItem* item) override;
    void Update(DataMap*) override {}
};

// Hides the filter sockets that carry no wire (the link modes).
class FilterHideCallback : public ItemUpdateCallback {
public:
    FilterHideCallback();
    BYTE Visit(DMItem* item) override;
    void Update(DataMap*) override {}
};

// What a drag of the selection moves: the selected items outside closed and
// selected groups, and the outermost selected groups (each once).
class SelectedMovableSearchCallback : public ItemUpdateCallback {
public:
    SelectedMovableSearchCallback();
    bool Accept(DMItem* item) override;
    BYTE Visit(DMItem* item) override;
    void Update(DataMap*) override {}
    std::vector<DMItem*> m_items;
};

// A plain click: the target (m_item, set by the window before the walk) is
// toggled; when it becomes selected, everything else selected is deselected.
// m_member names a block member when the click was on one.
class SelectionUpdateCallback : public ItemUpdateCallback {
public:
    SelectionUpdateCallback();
    BYTE Visit(DMItem* item) override;
    void Update(DataMap* map) override;
    // Entry i of the selected items; an index outside the list is a broken
    // invariant (reported; none).
    DMItem** GetSelectedItem(int i);

    std::vector<DMItem*> m_items;
    std::vector<DMItem*> m_groups;
    int m_targetIndex = -1;
    int m_targetGroupIndex = -1;
    int m_member = -1;

private:
    void Clear();
};

}  // namespace RADudeda
