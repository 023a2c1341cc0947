// The pointer rests on a border strip or corner of an open group frame; a
// press there starts resizing the frame by that side or corner. One class
// serves the eight sides (modes 23 to 30, 23 + the side index of GroupSide).
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

// The cursor shown while a frame side is hovered or dragged.
HCURSOR GroupSideCursor(int side);

class GroupPreSizeMode : public GroupMouseMode {
public:
    // side: a GroupSide.
    GroupPreSizeMode(int side, DMItem* group);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT) override {}
    void DrawFeedback(CDC*) override {}
    void Do(int, bool) override {}
    void InvalidateFeedback(DataMap*) override {}

    int GetSide() const { return m_side; }

private:
    int m_side;
};

}  // namespace RADudeda
