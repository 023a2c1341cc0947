// The pan tool, armed: the window installs it on message 0x46A (the frame's
// Pan Tool button or the middle button). A left press, or a move with the
// middle button held, starts a pan drag. The tool stays armed after each
// drag until the window's mode is cancelled (0x469) or replaced (0x467, a
// rebuild).
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class PrePanToolMode : public DMMouseMode, public ToolModeTemplate {
public:
    explicit PrePanToolMode(DataMap* window);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT) override {}
    void DrawFeedback(CDC*) override {}
    void Do(int, bool) override {}
    void InvalidateFeedback(DataMap*) override {}
};

}  // namespace RADudeda
