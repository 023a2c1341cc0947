// The press on an item before it becomes a click or a drag. A release turns
// it into a click (the item is selected alone, or deselected when it was
// selected; a release on a box's activity button has toggled the activity in
// the box's own release test and changes no selection). A move farther than
// 6 pixels from the press starts the move drag: of the whole selection when
// the pressed item is selected, else of the item alone. An item inside a
// closed group is never dragged.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class PreMoveMode : public OperatorMouseMode, public PointModeTemplate {
public:
    // item: the pressed box, block or group.
    explicit PreMoveMode(DMItem* item);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override { SetPointTemplate(point); }
    void DrawFeedback(CDC*) override {}
    void Do(int, bool) override {}
    void InvalidateFeedback(DataMap*) override {}
    bool IsStartPending() override { return m_startPending; }

    POINT GetStart() const { return m_start; }
};

// The distance between two points, as the drag thresholds measure it.
float DragDistance(POINT a, POINT b);

}  // namespace RADudeda
