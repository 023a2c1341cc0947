// The pointer rests on the size grip (the right edge strip) of an open box;
// a press there starts the width drag.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class PreSizeMode : public OperatorMouseMode {
public:
    explicit PreSizeMode(DMItem* box);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT) override {}
    void DrawFeedback(CDC*) override {}
    void Do(int, bool) override {}
    void InvalidateFeedback(DataMap*) override {}
};

}  // namespace RADudeda
