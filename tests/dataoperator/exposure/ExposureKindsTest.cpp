// The kind an exposed parameter gets from its definition: the type, the
// control the definition declares, the spinner's edit type, the source's
// number of named choices and the "Show As Check Box" option; and what the
// Expose window enables its controls by.
#include <gtest/gtest.h>

#include "dataoperator/operator/ExposureRules.h"
#include "host/object/ParamType.h"
#include "host/params/ParamTypes.h"
#include "host/ui/CustomControls.h"

namespace {

using namespace RADudeda;

struct KindCase {
    const char* what;
    ExposedParamShape shape;
    int kind;      // with the option as given
    int slotType;  // what the window enables its controls by
};

const KindCase kKinds[] = {
    // type, control, edit type, choices, check box
    {"float spinner", {TYPE_FLOAT, TYPE_SPINNER, EDITTYPE_FLOAT, 0, false}, 5, 5},
    {"float without a control", {TYPE_FLOAT, TYPE_SPINNER, 0, 0, false}, 5, 5},
    {"int spinner", {TYPE_INT, TYPE_SPINNER, EDITTYPE_INT, 0, false}, 4, 4},
    {"int spinner of positive ints", {TYPE_INT, TYPE_SPINNER, EDITTYPE_POS_INT, 3, true}, 4, 4},
    {"int spinner editing time", {TYPE_INT, TYPE_SPINNER, EDITTYPE_TIME, 0, false}, 6, 4},
    {"time spinner", {TYPE_TIMEVALUE, TYPE_SPINNER, EDITTYPE_TIME, 0, false}, 6, 4},
    {"world spinner", {TYPE_WORLD, TYPE_SPINNER, EDITTYPE_UNIVERSE, 0, false}, 7, 7},
    {"percent spinner", {TYPE_PCNT_FRAC, TYPE_SPINNER, EDITTYPE_FLOAT, 0, false}, 8, 8},
    {"angle spinner", {TYPE_ANGLE, TYPE_SPINNER, EDITTYPE_FLOAT, 0, false}, 9, 9},
    {"colour spinner", {TYPE_RGBA, TYPE_SPINNER, EDITTYPE_FLOAT, 0, false}, 0, 0},
    {"bool without a control", {TYPE_BOOL, TYPE_SPINNER, 0, 2, true}, 0, 0},
    {"int list of two, check box", {TYPE_INT, TYPE_INTLISTBOX, 0, 2, true}, 10, 10},
    {"int list of two, no check box", {TYPE_INT, TYPE_INTLISTBOX, 0, 2, false}, 11, 10},
    {"int list of three, check box", {TYPE_INT, TYPE_INTCOMBOBOX, 0, 3, true}, 11, 11},
    {"int list of eight", {TYPE_INT, TYPE_INTCOMBOBOX, 0, 8, false}, 11, 11},
    {"int list of one", {TYPE_INT, TYPE_INTCOMBOBOX, 0, 1, true}, 0, 0},
    {"int radio of none", {TYPE_INT, TYPE_RADIO, 0, 0, false}, 0, 0},
    {"bool check box", {TYPE_BOOL, TYPE_SINGLECHECKBOX, 0, 2, true}, 0, 0},
    {"node button", {TYPE_INODE, TYPE_PICKNODEBUTTON, 0, 0, false}, 12, 12},
    {"node without a control", {TYPE_INODE, TYPE_SPINNER, 0, 0, false}, 12, 12},
    {"string without a control", {TYPE_STRING, TYPE_SPINNER, 0, 0, false}, 14, 14},
    {"string table list box", {TYPE_STRING_TAB, TYPE_STRINGLISTBOX, 0, 0, false}, 15, 15},
    {"node table list box", {TYPE_INODE_TAB, TYPE_NODELISTBOX, 0, 0, false}, 13, 13},
    {"node table without a control", {TYPE_INODE_TAB, TYPE_SPINNER, 0, 0, false}, 0, 0},
    {"float table spinner", {TYPE_FLOAT_TAB, TYPE_SPINNER, EDITTYPE_FLOAT, 0, false}, 0, 0},
    {"reference target", {TYPE_REFTARG, TYPE_PICKNODEBUTTON, 0, 0, false}, 0, 0},
};

TEST(ExposureKinds, FollowTypeControlEditTypeChoicesAndCheckBox) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExposureKindOf(c.shape), c.kind);
        EXPECT_EQ(ExposureSlotTypeOf(c.shape), c.slotType);
    }
}

// Slots, heights and the pools of the rollout, as the kinds table gives them.
TEST(ExposureKinds, SlotsHeightsAndPools) {
    struct Row {
        int kind, first, count, narrowHeight, wideHeight;
        bool labelNarrow, frameWide;
    };
    const Row rows[] = {
        {1, -1, 0, 0, 0, false, false},      {2, -1, 0, 16, 16, false, true},   {3, -1, 0, 16, 16, true, false},
        {4, 12, 16, 20, 20, true, false},    {5, 28, 16, 20, 20, true, false},  {6, 44, 11, 20, 20, true, false},
        {7, 55, 16, 20, 20, true, false},    {8, 71, 11, 20, 20, true, false},  {9, 82, 11, 20, 20, true, false},
        {10, 93, 16, 16, 16, false, false},  {11, 109, 8, 25, 50, true, true},  {12, 117, 6, 25, 50, true, true},
        {13, 123, 2, 93, 93, false, true},   {14, 125, 2, 25, 50, true, true},  {15, 127, 2, 93, 93, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(SlotsOfKind(r.kind).first, r.first);
        EXPECT_EQ(SlotsOfKind(r.kind).count, r.count);
        EXPECT_EQ(ExposureBaseHeight(r.kind, 95), r.narrowHeight);
        EXPECT_EQ(ExposureBaseHeight(r.kind, 96), r.wideHeight);
        EXPECT_EQ(TakesLabelRow(r.kind, 95), r.labelNarrow);
        EXPECT_EQ(TakesFrame(r.kind, 100), r.frameWide);
        if (r.count > 0) {
            EXPECT_EQ(KindOfSlot(r.first), r.kind);
            EXPECT_EQ(KindOfSlot(r.first + r.count - 1), r.kind);
        }
    }
    EXPECT_EQ(KindOfSlot(11), 0);
    EXPECT_EQ(KindOfSlot(129), 0);
    EXPECT_EQ(CountedHeight(kExposeGroupBox, 56), 16);
    EXPECT_EQ(CountedHeight(kExposeFloat, 26), 26);
}

// What a reader may use of tables a file brought: 20 int entries own slots
// 12 to 27 and four are passed over; a 31st label row and a 9th frame are
// passed over, the check box counts as neither; unknown kinds are passed over.
TEST(ExposureKinds, ReadersSkipWhatLiesBeyondSlotsAndPools) {
    std::vector<ExposureEntryShape> entries(20, ExposureEntryShape{kExposeInt, 50});
    std::vector<ExposureEntryRead> read = ReadExposureEntries(entries);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(read[size_t(i)].readable, i < 16) << i;
        EXPECT_EQ(read[size_t(i)].slot, i < 16 ? 12 + i : -1) << i;
    }

    entries.assign(30, ExposureEntryShape{kExposeLabel, 50});
    entries.push_back({kExposeFloat, 50});    // a 31st label row
    entries.push_back({kExposeCheckBox, 50}); // no row: read
    for (int i = 0; i < 9; ++i) entries.push_back({kExposeGroupBox, 100});
    entries.push_back({0, 50});
    entries.push_back({16, 50});
    entries.push_back({kExposeSpacer, 50});
    read = ReadExposureEntries(entries);
    EXPECT_FALSE(read[30].readable);
    EXPECT_TRUE(read[31].readable);
    EXPECT_EQ(read[31].slot, 93);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(read[size_t(32 + i)].readable, i < 8) << i;
    EXPECT_FALSE(read[41].readable);
    EXPECT_FALSE(read[42].readable);
    EXPECT_TRUE(read[43].readable);
}

}  // namespace
