// Dragging a new wire from a socket: a rubber line follows the pointer until
// it comes onto a socket that accepts the wire (plainly or through a
// converter), where the gesture snaps (DoLinkHookMode). A release or press
// anywhere else cancels.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class DMHook;

class LinkHookMode : public HookMouseMode, public PointModeTemplate {
public:
    // start: the hook the drag starts from; the points are client points.
    LinkHookMode(DMHook* start, POINT startPoint);
    LinkHookMode(DMHook* start, POINT startPoint, POINT current);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override { m_current = point; }
    void DrawFeedback(CDC* dc) override;
    void Do(int, bool) override { m_current = m_start; }
    void InvalidateFeedback(DataMap* window) override;

    POINT GetStart() const { return m_start; }
    POINT GetCurrent() const { return m_current; }
    // The line drawn by the mode before this one, erased at the next paint.
    void InheritFeedback(const RECT& last) { m_lastFeedback = last; }

private:
    RECT m_lastFeedback{0, 0, 0, 0};
    // Taken at construction: an edit that fails may rebuild the items.
    DataMap* m_window = nullptr;
};

}  // namespace RADudeda
