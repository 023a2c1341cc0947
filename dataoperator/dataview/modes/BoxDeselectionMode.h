// The rubber band that deselects (Alt held): the release deselects every
// selected item the band meets, a band without width or height as well.
#pragma once

#include "dataoperator/dataview/modes/BoxSelectionMode.h"

namespace RADudeda {

class BoxDeselectionMode : public BandMode {
public:
    BoxDeselectionMode();

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    void DrawFeedback(CDC* dc) override;
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap* window) override;
};

}  // namespace RADudeda
