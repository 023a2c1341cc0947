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

// What the selecting and the deselecting band share: the band from the
// first point to the pointer, its last feedback area, and the end of the band
// (that area repainted, then the normal mode).
class BandMode : public DMMouseMode, public PointModeTemplate {
public:
    DMMouseMode* OnKey(int, UINT) override { return this; }
    DMMouseMode* NextMode(int event, bool hit) override;
    void SetPoint(POINT point) override { SetPointTemplate(point); }
    bool IsStartPending() override { return m_startPending; }

    RECT GetBand() const { return BandRect(m_start, m_current); }
    // A band made once the drag is under way spans from where the button
    // was pressed, not from where the drag was first noticed.
    BandMode* StartAt(POINT press, POINT current) {
        m_start = press;
        m_current = current;
        m_startPending = false;
        return this;
    }

protected:
    BandMode(int id, HCURSOR cursor) : DMMouseMode(id, nullptr, cursor) {}

    RECT m_lastFeedback{0, 0, 0, 0};
    DataMap* m_window = nullptr;
};

class BoxSelectionMode : public BandMode {
public:
    // add: the band adds to the selection (else it replaces it).
    explicit BoxSelectionMode(bool add);

    unsigned HandleEvent(int event, bool hit, UINT keyFlags) override;
    void DrawFeedback(CDC* dc) override;
    void Do(int event, bool hit) override;
    void InvalidateFeedback(DataMap* window) override;

    bool IsAdding() const { return m_add; }

private:
    bool m_add;
};

}  // namespace RADudeda
