// The pointer rests where a socket sits on a box: a left press there starts
// sliding that socket along the box edge (MoveHookMode); anything else goes
// back to the normal mode.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class PreMoveHookMode : public OperatorMouseMode, public PointModeTemplate {
public:
    // target: the box under the pointer.
    explicit PreMoveHookMode(DMItem* target);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override { m_current = point; }
    void DrawFeedback(CDC*) override {}
    void Do(int, bool) override {}
    void InvalidateFeedback(DataMap*) override {}
};

}  // namespace RADudeda
