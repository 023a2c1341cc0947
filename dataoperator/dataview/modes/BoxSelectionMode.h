// The rubber band that selects: from the first point after the drag began to
// the pointer, drawn dotted over the items; the release selects what the
// band meets (adding to the selection, or replacing it). A band without
// width or height selects nothing; the right release cancels it.
#pragma once

#include "dataoperator/dataview/modes/DMMouseMode.h"

namespace RADudeda {

// The band of two points: left and top the smaller coordinates, width and
// height the distances.
RECT BandRect(POINT a, POINT b);
// Draws a band: dotted pen of width 0 in 0x5A5A5A, hollow brush.
void DrawBand(CDC* dc, const RECT& band);

class BoxSelectionMode : public DMMouseMode, public PointModeTemplate {
public:
    // add: the band adds to the selection (else it replaces it).
    explicit BoxSelectionMode(bool add);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override { SetPointTemplate(point); }
    void DrawFeedback(CDC* dc) override;
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap* window) override;
    bool IsStartPending() override { return m_startPending; }

    bool IsAdding() const { return m_add; }
    RECT GetBand() const { return BandRect(m_start, m_current); }

private:
    bool m_add;
    RECT m_lastFeedback{0, 0, 0, 0};
    DataMap* m_window = nullptr;
};

}  // namespace RADudeda
