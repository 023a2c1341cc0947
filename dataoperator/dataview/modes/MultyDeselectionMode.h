// The mode while Alt is held: a click deselects every item under the
// pointer, each in an undo step of its own; a drag removes a rubber band.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class MultyDeselectionMode : public DMMouseMode {
public:
    MultyDeselectionMode();

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int keyEvent, UINT key) override;
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override { m_last = point; }
    void DrawFeedback(CDC*) override {}
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap*) override {}

private:
    // The last point and where the left button went down in this mode (a
    // band starts there).
    POINT m_last{0, 0};
    POINT m_press{0, 0};
    bool m_pressed = false;
};

}  // namespace RADudeda
