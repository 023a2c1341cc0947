// The mode in which the graph window rests. A hover lets the item under the
// pointer name the gesture to come (its hit code); a press on a wire selects
// the wire; a press on an item brings its graph to the front and names the
// mode that takes the press over; a drag on empty space starts a rubber band;
// Shift, Ctrl and Alt enter the selection modes. A hit code keeps this mode
// when the item cannot serve the mode it names (12, extraction, on a box that
// is no block).
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class NormalMode : public DMMouseMode {
public:
    NormalMode();

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int keyEvent, UINT key) override;
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override { m_last = point; }
    void DrawFeedback(CDC*) override {}
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap*) override {}

    // The mode a hit code names for the item, or this mode when the code
    // leads nowhere for that item. sub is a block's member row.
    DMMouseMode* ModeForHitCode(int code, DMItem* item, int sub);

private:
    POINT m_last{0, 0};
    // Where the left button went down in this mode (a band starts there).
    POINT m_press{0, 0};
    bool m_pressed = false;
};

}  // namespace RADudeda
