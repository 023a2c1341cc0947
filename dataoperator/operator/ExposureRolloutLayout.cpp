// Where the exposed-parameters rollout puts its controls (see ExposureRolloutLayout.h).
#include "dataoperator/operator/ExposureRolloutLayout.h"

#include <algorithm>

#include "dataoperator/operator/ExposureRules.h"

namespace RADudeda {

namespace {

// Indexed by ExposurePool, so the order must follow that enum. The first two sizes equal
// kMaxFrames and kMaxLabelRows, and the others equal the slot counts of kinds 4 to 15; a change to
// one side needs the same change on the other, or the layout and ReadExposureEntries stop skipping
// the same entries.
constexpr int kPoolSizes[kPoolCount] = {8, 30, 16, 16, 11, 16, 11, 11, 16, 8, 6, 2, 2, 2};

}  // namespace

// A pool outside 0 to kPoolCount - 1 answers 0, so it reads as having no controls.
int ExposurePoolSize(int pool) { return pool >= 0 && pool < kPoolCount ? kPoolSizes[pool] : 0; }

// Spacers, group boxes and plain labels give -1 because they show no value; the layout tests for
// this before it indexes a pool.
int ExposurePoolOfKind(int kind) {
    switch (kind) {
        case kExposeInt: return kPoolInt;
        case kExposeFloat: return kPoolFloat;
        case kExposeTime: return kPoolTime;
        case kExposeWorld: return kPoolWorld;
        case kExposePercent: return kPoolPercent;
        case kExposeAngle: return kPoolAngle;
        case kExposeCheckBox: return kPoolCheckBox;
        case kExposeList: return kPoolList;
        case kExposeNode: return kPoolNodeButton;
        case kExposeNodeList: return kPoolNodeList;
        case kExposeString: return kPoolStringButton;
        case kExposeStringList: return kPoolStringList;
        default: return -1;
    }
}

// One pass from top to bottom: y runs in layout units and becomes pixels only through U, so the
// truncation of one row is not carried into the next. Each entry first proves that its pools have
// controls left, then places them, then counts them as used.
std::vector<PlacedControl> ComputeExposureRolloutLayout(const ExposureMeasures& m,
                                                        std::span<const ExposureLayoutEntry> entries) {
    std::vector<PlacedControl> out;
    int used[kPoolCount] = {};
    const int M = m.M(), W = m.W(), G = m.G();
    int y = 0;
    for (int i = 0; i < int(entries.size()); ++i) {
        const ExposureLayoutEntry& e = entries[size_t(i)];
        // An unknown kind leaves y alone, unlike an entry skipped for lack of controls, which
        // keeps its space.
        if (!IsKnownExposureKind(e.kind)) continue;
        const int d = e.width, h = e.height;
        // Width and offset are percentages of W, measured from the right edge. With Wref 200, M is
        // 4, W 192 and G 2; width 50 at offset 0 gives R = 100, D = 96 and F = 96, so a label of F
        // - G ends at 98, one gap before the control.
        const int R = M + W - (d + e.offset) * W / 100;
        const int D = d * W / 100;
        const int F = W - (d + e.offset) * W / 100;
        const bool wide = d > kNarrowWidthLimit;
        const int top = m.U(y);
        // A group box moves y by only 16 units while its frame is drawn at full height, so the
        // entries that follow land inside it.
        const int next = y + (e.kind == kExposeGroupBox ? 16 : h);
        // The pools the entry takes a control from must each have one left.
        const int value = ExposurePoolOfKind(e.kind);
        const bool label = TakesLabelRow(e.kind, d);
        const bool frame = TakesFrame(e.kind, d);
        // All pools are tested before anything is placed, so an entry is shown whole or not at
        // all. As the limits match the slot ranges, a value control's index is also the entry's
        // position among its kind's slots.
        if ((value >= 0 && used[value] >= kPoolSizes[value]) || (label && used[kPoolLabel] >= kPoolSizes[kPoolLabel]) ||
            (frame && used[kPoolGroupBox] >= kPoolSizes[kPoolGroupBox])) {
            y = next;
            continue;
        }
        // The index is the pool's count before this entry, which gives all parts of one set the
        // same index.
        auto take = [&](int pool, int part, PixelRect r) {
            out.push_back({pool, used[pool], part, r, i});
        };
        auto labelAt = [&](PixelRect r) { take(kPoolLabel, 0, r); };
        auto frameAt = [&](PixelRect r) { take(kPoolGroupBox, 0, r); };
        switch (e.kind) {
            case kExposeSpacer:
                break;
            case kExposeGroupBox:
                frameAt({M, top, m.Gw, m.U(h)});
                break;
            case kExposeLabel:
                labelAt({R, top, D, m.Ch});
                break;
            case kExposeInt:
            case kExposeFloat:
            case kExposeTime:
            case kExposeWorld:
            case kExposePercent:
            case kExposeAngle:
                // The edit gives up the spinner's width and a gap, so the pair ends at R + D. In
                // the example above with Sw 10, the edit is 84 wide and the spinner runs from 186
                // to 196.
                take(value, 0, {R, top, D - m.Sw - G, m.Eh});
                take(value, 1, {R + (D - m.Sw - G) + G, top, m.Sw, m.Sh});
                labelAt({M, top + m.Href / 50, F - G, m.Ch});
                break;
            case kExposeCheckBox:
                // Here the offset counts from the left margin, not from the right edge.
                take(value, 0, {M + e.offset * W / 100, top, D, m.Ch});
                break;
            case kExposeList:
                if (wide) {
                    // The height covers the closed box and one further Ci per choice: 3 choices at
                    // Ci 20 give 80 pixels.
                    take(value, 0, {3 * M, m.U(y + 17), m.Cw, (e.choices + 1) * m.Ci});
                    frameAt({M, top, m.Gw, m.Gh});
                } else {
                    take(value, 0, {R, top, D, (e.choices + 1) * m.Ci});
                    labelAt({M, m.U(y + 4), F - G, m.Ch});
                }
                break;
            case kExposeNode:
            case kExposeString:
                if (wide) {
                    take(value, 0, {3 * M, m.U(y + 17), m.Bw, m.Bh});
                    frameAt({M, top, m.Gw, m.Gh});
                } else {
                    take(value, 0, {R, top, D, m.Bh});
                    labelAt({M, m.U(y + 4), F - G, m.Ch});
                }
                break;
            case kExposeNodeList:
            case kExposeStringList: {
                frameAt({M, top, m.Gw, m.U(h - 5)});
                const int L = m.U(y + 16);
                // The rule mixes the "Add" button's pixel height into a height in
                // units; a tall button on a low entry would give a negative box.
                const int K = std::max(0, m.U(h - m.Ah - 29));
                // The buttons sit 3 units under the list box. With Href 50 a unit is one pixel, so
                // h 93, Ah 14 and y 0 give L 16, K 50 and T 69.
                const int T = L + K + m.U(3);
                take(value, 0, {m.Lx, L, m.Lw, K});
                if (e.kind == kExposeNodeList) {
                    take(value, 1, {m.Ax, T, m.Aw, m.Ah});
                    take(value, 2, {m.Yx, T, m.Yw, m.Ah});
                    take(value, 3, {m.Rx, T, m.Rw, m.Ah});
                } else {
                    take(value, 1, {m.Ax, T, m.Dw, m.Ah});
                    take(value, 2, {m.Rx, T, m.Rw, m.Ah});
                }
                break;
            }
            default:
                break;
        }
        // Counted only after placing, since take reads these counts. The label and frame flags
        // must agree with the labelAt and frameAt calls above, or two entries would get the same
        // control.
        if (value >= 0) ++used[value];
        if (label) ++used[kPoolLabel];
        if (frame) ++used[kPoolGroupBox];
        y = next;
    }
    return out;
}

}  // namespace RADudeda
