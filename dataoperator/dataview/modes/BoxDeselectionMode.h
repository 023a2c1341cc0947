// The rubber band that deselects (Alt held): the release deselects every
// selected item the band meets, a band without width or height as well.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

class BoxDeselectionMode : public DMMouseMode, public PointModeTemplate {
public:
    BoxDeselectionMode();

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override { SetPointTemplate(point); }
    void DrawFeedback(CDC* dc) override;
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap* window) override;
    bool IsStartPending() override { return m_startPending; }

    RECT GetBand() const;

private:
    RECT m_lastFeedback{0, 0, 0, 0};
    DataMap* m_window = nullptr;
};

}  // namespace RADudeda
