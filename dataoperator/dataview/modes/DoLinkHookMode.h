// A new wire snapped onto a socket that accepts it: the left release there
// makes the link (a wire, a converter box between different but convertible
// types, or the replacement of the socket's wire) as one undo step, then
// finds where the new wires cross others. Moving off every socket goes back
// to dragging; a release over a socket that does not accept the wire, or any
// other button, cancels.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class DMHook;

class DoLinkHookMode : public DMMouseMode, public PointModeTemplate {
public:
    DoLinkHookMode(DMHook* start, POINT startPoint, POINT current);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override { m_current = point; }
    void DrawFeedback(CDC* dc) override;
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap* window) override;

    POINT GetStart() const { return m_start; }
    POINT GetCurrent() const { return m_current; }
    void InheritFeedback(const RECT& last) { m_lastFeedback = last; }

private:
    RECT m_lastFeedback{0, 0, 0, 0};
    // Taken at construction: an edit that fails may rebuild the items.
    DataMap* m_window = nullptr;
};

}  // namespace RADudeda
