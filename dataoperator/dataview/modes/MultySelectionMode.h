// The mode while Shift or Ctrl is held: a click toggles the item under the
// pointer and keeps the rest of the selection; a drag adds a rubber band, or
// with Shift on an item clones the item (or the whole selection when the item
// is selected).
#pragma once

#include <vector>

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class MultySelectionMode : public DMMouseMode {
public:
    // shift: entered by Shift (else by Ctrl).
    explicit MultySelectionMode(bool shift);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int keyEvent, UINT key) override;
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override { m_last = point; }
    void DrawFeedback(CDC*) override {}
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap*) override {}

    bool IsShift() const { return m_shift; }

private:
    // Hands a new clone mode the press point as its origin.
    DMMouseMode* StartedAtPress(DMMouseMode* clone) const;

    bool m_shift;
    // The last point and where the left button went down in this mode (a
    // band starts there).
    POINT m_last{0, 0};
    POINT m_press{0, 0};
    bool m_pressed = false;
};

}  // namespace RADudeda
