// The pan drag: every event scrolls the view by the pointer's movement since
// the previous event (dragging right by d moves the view origin left by d, so
// the graph follows the pointer); the left release scrolls once more and
// arms the tool again. Holds the mouse captured while it lives.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class PanToolMode : public DMMouseMode, public ToolModeTemplate, public PointModeTemplate {
public:
    explicit PanToolMode(DataMap* window);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override;
    void DrawFeedback(CDC*) override {}
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap*) override {}
    bool IsStartPending() override { return m_startPending; }

private:
    POINT m_previous{0, 0};
};

}  // namespace RADudeda
