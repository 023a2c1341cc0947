// The move drag of a box, a block, a group or the selection.
//
// Every mouse move shifts the dragged items' drag positions (nothing is
// stored yet; a group takes all its members along), previews the frames of
// the groups around them, re-routes the wires near them, and looks for a box
// under a dragged box that it would stack with: dragged boxes show highlight
// 2, a dragged box and its partner highlight 3. The left release either
// builds the blocks found ("Create Block"; the window rebuilds), or stores
// the new places ("Move"), or, for a drag shorter than 4 pixels, puts
// everything back without an undo step. The right release cancels: the
// rebuild that follows shows the stored places again.
//
// Block names: the upper box's name when it is a block, else the lower
// box's when that is a block, else a two-digit number (blocks in the map
// when the block is built, plus the pair's index, plus 1) and a random
// suffix.
#pragma once

#include <vector>

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class BlockCounterCallback;
class DMGroup;
class OverlapBlockOperatorCallback;
class WireUpdateCallback;

class MoveMode : public OperatorMouseMode, public PointModeTemplate {
public:
    // One dragged item (box, block or group).
    explicit MoveMode(DMItem* item);
    // The dragged selection.
    explicit MoveMode(const std::vector<DMItem*>& items);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    // The first point after construction starts the drag; later points move
    // the current point into the previous one.
    void SetPoint(POINT point) override;
    void DrawFeedback(CDC*) override {}
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap*) override {}
    bool IsStartPending() override { return m_startPending; }

    // The dragged items (the target alone when one item is dragged).
    const std::vector<DMItem*>& GetDragged() const { return m_dragged; }

private:
    void Init();
    void MoveItems(POINT delta);
    void PutBack();
    void BuildBlocks();
    void StorePlaces();
    // The groups around the dragged items, each once, innermost first.
    std::vector<DMGroup*> GroupsAround() const;

    std::vector<DMItem*> m_list;
    // What the drag moves: the target or the list.
    std::vector<DMItem*> m_dragged;
    POINT m_first{0, 0};
    WireUpdateCallback* m_wires = nullptr;
    OverlapBlockOperatorCallback* m_overlap = nullptr;
    BlockCounterCallback* m_counter = nullptr;
};

}  // namespace RADudeda
