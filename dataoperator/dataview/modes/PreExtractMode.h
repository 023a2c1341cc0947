// A press on a member row of a block, before it becomes a click or an
// extraction. A release selects that member (alone), or deselects it when it
// was selected; a move farther than 6 pixels from the press starts pulling
// the member out of the block (unless the block lies in a closed group).
#pragma once

#include <vector>

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class PreExtractMode : public OperatorMouseMode, public PointModeTemplate {
public:
    // block: the pressed block; member: the pressed member row.
    PreExtractMode(DMItem* block, int member);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override { SetPointTemplate(point); }
    void DrawFeedback(CDC*) override {}
    // Clears the block's highlight.
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap*) override {}

    const std::vector<int>& GetMembers() const { return m_members; }

private:
    std::vector<int> m_members;
};

}  // namespace RADudeda
