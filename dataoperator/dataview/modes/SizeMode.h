// The width drag of an open box by its size grip. Each move widens or
// narrows the box by the pointer's horizontal step, a step that would leave
// the box's width range not being taken; the wires near the box follow and
// the frames around it preview their fit. The left release stores the width
// ("Resize") and fits the groups around the box; the right release discards
// the dragged width (the window rebuilds).
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class WireUpdateCallback;

class SizeMode : public OperatorMouseMode, public PointModeTemplate {
public:
    explicit SizeMode(DMItem* box);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    // Stores the width, unless the drag was cancelled.
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override;
    void DrawFeedback(CDC*) override {}
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap*) override {}
    bool IsStartPending() override { return m_startPending; }

private:
    void CommitWidth();

    WireUpdateCallback* m_wires = nullptr;
};

}  // namespace RADudeda
