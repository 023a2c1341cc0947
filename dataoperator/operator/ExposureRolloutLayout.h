// Where the exposed-parameters rollout puts its controls, without the host.
//
// The rollout's template holds every control once; the layout takes them
// from their pools in entry order and gives each a rectangle in pixels.
// Positions run in layout units: a hidden reference box of the template
// (Wref by Href pixels) defines a margin M = Wref / 50, a usable width
// W = Wref - 2M, a gap G = Wref / 100 and one unit as Href / 50 pixels, so a
// height of v units is U(v) = Href * v / 50 (integer arithmetic, quotients
// truncated). The other measures are the template's control sizes in pixels.
#pragma once

#include <span>
#include <vector>

namespace RADudeda {

struct ExposureMeasures {
    int Wref = 0, Href = 0;   // the reference box
    int Eh = 0;               // int edit height
    int Sw = 0, Sh = 0;       // spinner width and height
    int Gw = 0, Gh = 0;       // group box width and height
    int Ch = 0;               // label and check-box height
    int Cw = 0, Ci = 0;       // drop-down width and closed height
    int Bw = 0, Bh = 0;       // node button width and height
    int Lx = 0, Lw = 0;       // node list box offset and width
    int Ax = 0, Ah = 0, Aw = 0;  // "Add": offset, height, width
    int Yx = 0, Yw = 0;       // "By List": offset and width
    int Rx = 0, Rw = 0;       // "Remove": offset and width
    int Dw = 0;               // "Add By List" width
    int M() const { return Wref / 50; }
    int W() const { return Wref - 2 * M(); }
    int G() const { return Wref / 100; }
    int U(int v) const { return Href * v / 50; }
};

enum ExposurePool : int {
    kPoolGroupBox,
    kPoolLabel,
    kPoolInt,
    kPoolFloat,
    kPoolTime,
    kPoolWorld,
    kPoolPercent,
    kPoolAngle,
    kPoolCheckBox,
    kPoolList,
    kPoolNodeButton,
    kPoolNodeList,
    kPoolStringButton,
    kPoolStringList,
    kPoolCount,
};
// The number of controls (or control sets) of each pool.
int ExposurePoolSize(int pool);

// One entry as the layout reads it.
struct ExposureLayoutEntry {
    int kind = 0;
    int width = 0;
    int offset = 0;
    int height = 0;
    int choices = 0;  // the source's named choices (lists)
};

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};

// One control taken from a pool: which one (index in its pool), which part
// of a set (spinners: 0 edit, 1 spinner; node lists: 0 list box, 1 "Add",
// 2 "By List", 3 "Remove"; string lists: 0 list box, 1 "Add By List",
// 2 "Remove"), its rectangle and the entry it shows.
struct PlacedControl {
    int pool = 0;
    int index = 0;
    int part = 0;
    PixelRect rect;
    int entry = 0;
};

// The controls of the entries in table order. An entry whose pools have no
// control left is skipped (its space stays); entries of kind 0 or unknown
// kinds are skipped. A list box is never taller than what is left, nor
// below 0 pixels.
std::vector<PlacedControl> ComputeExposureRolloutLayout(const ExposureMeasures& m,
                                                        std::span<const ExposureLayoutEntry> entries);

// The value pool of a kind (kinds 4 to 15), -1 for the others.
int ExposurePoolOfKind(int kind);

}  // namespace RADudeda
