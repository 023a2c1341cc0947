// The pointer rests on a group title's colour button (mode 21) or lock button
// (mode 22). The mode stays while the pointer is over the button, pressed or
// not, and also over empty space; the release runs the button's action in the
// group's own release test (the colour dialog, or opening and closing the
// group) and ends the mode, as does moving onto anything with another code.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class GroupButtonMode : public GroupMouseMode {
public:
    // id: kGroupPreColorPickMode or kGroupPreLockMode.
    GroupButtonMode(int id, DMItem* group);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT) override {}
    void DrawFeedback(CDC*) override {}
    // A press on the group brings its graph entry to the front.
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap*) override {}
};

}  // namespace RADudeda
