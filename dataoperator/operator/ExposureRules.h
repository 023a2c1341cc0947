// The rules of parameter exposure, without the host.
//
// A Data Operator shows chosen parameters of its sub-operators, with group
// boxes, text labels and spacers, on its own "Parameters" rollout. The
// entries live in eleven parallel tables of that block (ids 0 to 10, one
// element per entry); an entry's kind (table 0) says what it shows and which
// value slots it owns. The n-th entry of a kind, counted from the top, owns
// the n-th slot of that kind. Kinds 4 to 11 share the source parameter's
// controller with their slot; kinds 12 to 15 keep a copy in their slot.
//
// The rollout has a fixed number of controls: 30 label rows and 8 frames.
// Label rows are kinds 3 to 9 and narrow (width 95 or less) kinds 11, 12 and
// 14; framed entries are kinds 2, 13, 15 and wide kinds 11, 12 and 14. A
// check box (kind 10) counts as neither.
//
// The tables of a file may break these limits (a damaged or hand-made
// scene); ReadExposureEntries tells which entries a reader may use and which
// slot each owns, so that nothing past a kind's slots or past the rollout's
// control pools is ever touched.
#pragma once

#include <span>
#include <vector>

namespace RADudeda {

enum ExposureKind : int {
    kExposeSpacer = 1,
    kExposeGroupBox = 2,
    kExposeLabel = 3,
    kExposeInt = 4,
    kExposeFloat = 5,
    kExposeTime = 6,
    kExposeWorld = 7,
    kExposePercent = 8,
    kExposeAngle = 9,
    kExposeCheckBox = 10,
    kExposeList = 11,
    kExposeNode = 12,
    kExposeNodeList = 13,
    kExposeString = 14,
    kExposeStringList = 15,
};
inline constexpr int kExposeFirstKind = 1;
inline constexpr int kExposeLastKind = 15;

// "Parameters" ids of the tables, the layout word and the slot ranges.
enum ExposureTable : int {
    kExpKind = 0,
    kExpWidth = 1,
    kExpOffset = 2,
    kExpHeight = 3,
    kExpLabel = 4,
    kExpSource = 5,
    kExpCode = 6,
    kExpMaster = 7,
    kExpRangeType = 8,
    kExpRangeMin = 9,
    kExpRangeMax = 10,
    kExpLayoutWord = 11,
};
inline constexpr int kExposureTableCount = 11;
// The order in which an edit walks the tables: table 6 (the source code)
// after table 7, so that an append or delete of all tables changes table 6
// last but one and the counts stay unequal until the very end.
inline constexpr int kExposureTableOrder[kExposureTableCount] = {0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 10};

// The widths above this are "full width".
inline constexpr int kNarrowWidthLimit = 95;
inline constexpr int kMaxLabelRows = 30;
inline constexpr int kMaxFrames = 8;
// A rollout at or above this height takes no new entry; no change may take it above the second.
inline constexpr int kExposureAddHeightLimit = 764;
inline constexpr int kExposureHeightLimit = 780;
// The spacer's label, and the heights of the spacer that comes with a first entry.
inline constexpr const char* kSpacerLabel = "---";
inline constexpr int kLeadingSpacerHeight = 5;
inline constexpr int kLeadingSpacerHeightBeforeFrame = 3;

// Value slots of kinds 4 to 15 (the first slot id and how many).
struct ExposureSlots {
    int first = -1;
    int count = 0;
};
ExposureSlots SlotsOfKind(int kind);
// The kind whose slots hold the id, 0 for none.
int KindOfSlot(int slot);
bool IsKnownExposureKind(int kind);
// Kinds 4 to 11 share their source's controller.
bool IsControllerKind(int kind);
// Kinds 12 to 15 hold a copy of their source's nodes or names.
bool IsCopyKind(int kind);
// The base height of a kind at a width (list, node and string: 25 narrow, 50
// wide); 0 for spacers and unknown kinds.
int ExposureBaseHeight(int kind, int width);
// Whether an entry of the kind at the width takes a label row, or a frame.
bool TakesLabelRow(int kind, int width);
bool TakesFrame(int kind, int width);
// The height of an entry as the layout counts it: 16 for a group box, the
// entry's own height otherwise.
int CountedHeight(int kind, int height);

// The kind of a sub-operator parameter from its definition (0: not
// exposable). A spinner control (which is also what a definition without a
// control declares) makes a spinner kind unless the type is a node or a
// string; otherwise the type decides, ints by their number of choices.
struct ExposedParamShape {
    int type = 0;           // the host's type code, table bit included
    int controlType = 0;    // the definition's control (TYPE_SPINNER 0)
    int editType = 0;       // the spinner's edit type
    int numChoices = 0;     // the source's named choices
    bool checkBox = false;  // "Show As Check Box"
};
int ExposureKindOf(const ExposedParamShape& shape);
// The kind the Expose window enables its controls by: two choices give a
// check box and time spinners an int.
int ExposureSlotTypeOf(const ExposedParamShape& shape);

// What the existing entries take: entries per kind, label rows and frames.
struct ExposureCounts {
    int perKind[kExposeLastKind + 1] = {};
    int labelRows = 0;
    int frames = 0;
};
struct ExposureEntryShape {
    int kind = 0;
    int width = 0;
};
ExposureCounts CountExposure(std::span<const ExposureEntryShape> entries);
// Whether one more entry of the kind at the width fits the slots and the
// rollout's pools (the check box only its slots).
bool FitsExposure(const ExposureCounts& counts, int kind, int width);
// The slot a new entry of the kind takes, -1 for a kind without slots or
// with all its slots taken.
int FreeExposureSlot(const ExposureCounts& counts, int kind);

// What a reader may use of each entry: whether it is read at all (a known
// kind, within its kind's slots, within the label-row and frame pools) and
// the slot it owns (-1 for kinds without slots). Entries are taken in table
// order; one that is skipped takes no slot and no control.
struct ExposureEntryRead {
    bool readable = false;
    int slot = -1;
};
std::vector<ExposureEntryRead> ReadExposureEntries(std::span<const ExposureEntryShape> entries);

}  // namespace RADudeda
