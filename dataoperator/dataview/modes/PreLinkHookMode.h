// The pointer rests on a socket marker: a left press starts a new wire from
// it (LinkHookMode). Leaving the marker goes back to the normal mode and
// hides again the filter sockets without a wire that an output able to feed
// a filter had shown.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class PreLinkHookMode : public HookMouseMode {
public:
    // target: the hook under the pointer.
    explicit PreLinkHookMode(DMItem* target);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override { m_current = point; }
    void DrawFeedback(CDC*) override {}
    void Do(int, bool) override {}
    void InvalidateFeedback(DataMap*) override {}

private:
    POINT m_current{0, 0};
};

}  // namespace RADudeda
