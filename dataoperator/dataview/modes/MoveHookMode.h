// Sliding a socket along the edge of its box: while the left button is held a
// rubber line runs from the press point to the pointer; the release moves the
// socket there (the box clamps it to its allowed range and records the
// change as an undo step of its own) and re-routes the box's wires. The right
// release cancels and rebuilds.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class MoveHookMode : public HookMouseMode, public PointModeTemplate {
public:
    // target: the box whose socket is dragged (it recorded which one at the press).
    explicit MoveHookMode(DMItem* target);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override;
    void DrawFeedback(CDC* dc) override;
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap* window) override;
    bool IsStartPending() override { return m_startPending; }
    void ResetPoints(POINT point) override;

    POINT GetStart() const { return m_start; }
    POINT GetCurrent() const { return m_current; }

private:
    RECT m_lastFeedback{0, 0, 0, 0};
    // Taken at construction: an edit that fails may rebuild the items.
    DataMap* m_window = nullptr;
};

}  // namespace RADudeda
