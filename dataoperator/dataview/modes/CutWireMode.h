// The right button pressed on a wire: releasing it over a wire deletes the
// wire under the release point (one undo step); releasing elsewhere, or a
// left press, cancels. Nothing is drawn while the button is held.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class CutWireMode : public DMMouseMode {
public:
    // target: the wire pressed.
    explicit CutWireMode(DMItem* target);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT) override {}
    void DrawFeedback(CDC*) override {}
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap*) override {}
};

}  // namespace RADudeda
