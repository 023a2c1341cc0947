// Resizing a group frame by one side or corner (modes 31 to 38, 31 + the side
// index of GroupSide). Each move shifts the side's edges by the pointer's
// step, an edge never reaching into the group's limit (its members and
// their sockets with a margin, or 36 pixels of height for a group without
// members; DMGroup::ResizeSide); the groups around preview their fit. The
// release stores the frame and loosens the group ("Resize Group"). The
// movement between the press and the first event is not applied, and the
// right button does not cancel. The south-east corner leaves the scroll
// ranges and the navigator alone.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class GroupSizeMode : public GroupMouseMode, public PointModeTemplate {
public:
    GroupSizeMode(int side, DMItem* group);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override;
    void DrawFeedback(CDC*) override {}
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap*) override {}
    bool IsStartPending() override { return m_startPending; }

    int GetSide() const { return m_side; }

private:
    int m_side;
};

}  // namespace RADudeda
