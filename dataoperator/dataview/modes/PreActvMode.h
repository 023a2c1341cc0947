// The pointer rests on a box's activity button. A press there goes on as a
// press on the box (the release on the button toggles the activity); moving
// off the button returns to the normal mode.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class PreActvMode : public OperatorMouseMode {
public:
    explicit PreActvMode(DMItem* box);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    // Kept for the press that follows, so a drag counts from the press.
    void SetPoint(POINT point) override { m_last = point; }
    void DrawFeedback(CDC*) override {}
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap*) override {}

private:
    POINT m_last{0, 0};
};

}  // namespace RADudeda
