// The choice of rollout templates and the exposed-parameters rollout height:
// the template for an entry bottom (the edges 49, 50, 749, 750), the preset
// variants' "Control" templates, no blocks for a preset without its own
// icons, and the layout word kept by the operator ("Parameters" 11), which an
// inconsistent table leaves alone.
#include <gtest/gtest.h>

#include <vector>

#include "dataoperator/operator/RolloutLayout.h"
#include "host/base/Assert.h"
#include "host/params/ParamBlockDesc2.h"
#include "tests/dataoperator/DataOpTestSupport.h"

namespace {

using namespace RADudeda;
using dataop_test::MakeIcon;
using dataop_test::MakeOperator;

constexpr ParamID kLayoutWord = 11;

// Gives the operator's "Parameters" tables one entry per (kind, height).
void SetEntries(PFDataOperator& op, const std::vector<ExposureEntryLayout>& entries) {
    IParamBlock2* pb = op.ParametersBlock();
    for (ParamID id = 0; id <= 10; ++id) pb->SetCount(id, int(entries.size()));
    for (int i = 0; i < int(entries.size()); ++i) {
        pb->SetValue(0, 0, entries[size_t(i)].kind, i);
        pb->SetValue(3, 0, entries[size_t(i)].height, i);
    }
}

TEST(RolloutTemplates, TheParametersTemplateFollowsTheLargestBottomAndPresetsTheirControlTemplate) {
    struct BottomCase {
        int bottom, templ;
    };
    for (BottomCase c : {BottomCase{0, 410}, {49, 410}, {50, 425}, {74, 425}, {75, 411}, {100, 426}, {349, 416},
                         {350, 428}, {749, 443}, {750, 444}, {4000, 444}})
        EXPECT_EQ(ParametersTemplateForBottom(c.bottom), c.templ) << c.bottom;

    // Through the operator: the word's bottom chooses, once the header is set.
    auto op = MakeOperator();
    ParamBlockDesc2* parametersDesc = op->ParametersBlock()->GetDesc();
    const int declared = parametersDesc->dlg_template;
    EXPECT_EQ(op->NumPViewParamBlocks(), 1);  // no header: "Control" only
    EXPECT_EQ(parametersDesc->dlg_template, declared);
    op->ControlBlock()->SetValue(kCtl_HasExposureHeader, 0, 1);
    for (BottomCase c : {BottomCase{49, 410}, {50, 425}, {749, 443}, {750, 444}}) {
        SetEntries(*op, {{4, c.bottom}});
        op->RecalcExposureLayout();
        EXPECT_EQ(op->NumPViewParamBlocks(), 2);
        EXPECT_EQ(parametersDesc->dlg_template, c.templ) << c.bottom;
        EXPECT_EQ(op->GetPViewParamBlock(1), op->ParametersBlock());
        EXPECT_EQ(op->GetPViewParamBlock(0), op->ControlBlock());
    }
    parametersDesc->dlg_template = declared;

    // Preset variants (their classes are not registered here: the choice itself).
    struct PresetCase {
        bool icon, customIcons, activity, iconShown, header;
        int count, control;
        bool parametersOnly;
    };
    const PresetCase presets[] = {
        {true, true, true, true, false, 1, 419, false},  {true, true, true, false, false, 1, 418, false},
        {true, true, false, true, false, 1, 422, false}, {true, true, false, false, false, 0, 0, true},
        {true, true, false, false, true, 1, 0, true},    {false, true, true, true, false, 1, 418, false},
        {false, true, false, true, true, 1, 0, true},    {true, false, true, true, true, 0, 0, false},
        {false, false, true, false, false, 0, 0, false},
    };
    for (const PresetCase& c : presets) {
        RolloutState s;
        s.preset = true;
        s.icon = c.icon;
        s.customIcons = c.customIcons;
        s.exposeActivity = c.activity;
        s.exposeIcon = c.iconShown;
        s.header = c.header;
        s.layoutWord = MakeLayoutWord(60, 60);
        const RolloutChoice r = ChooseRollouts(s);
        SCOPED_TRACE(testing::Message() << "icon " << c.icon << " 34 " << c.customIcons << " 32 " << c.activity
                                        << " 33 " << c.iconShown << " header " << c.header);
        EXPECT_EQ(r.count, c.count);
        EXPECT_EQ(r.controlTemplate, c.control);
        EXPECT_EQ(r.parametersOnly, c.parametersOnly);
        EXPECT_EQ(r.parametersTemplate, c.customIcons && c.header ? 425 : 0);  // bottom 60
    }
}

TEST(RolloutHeight, TheLayoutWordCountsGroupEndsAsSixteenAndKeepsTheLargestBottom) {
    auto op = MakeIcon();
    IParamBlock2* pb = op->ParametersBlock();
    // A group (kind 1, 25), a spinner (kind 4, 40), the group's end (kind 2,
    // height 30 but counted 16), a spinner (kind 5, 20): bottoms 25, 65, 95, 101.
    SetEntries(*op, {{1, 25}, {4, 40}, {2, 30}, {5, 20}});
    op->RecalcExposureLayout();
    EXPECT_EQ(pb->GetInt(kLayoutWord), MakeLayoutWord(101, 101));
    // A group end last: its bottom reaches past the counted total.
    SetEntries(*op, {{1, 25}, {2, 30}});
    op->RecalcExposureLayout();
    EXPECT_EQ(pb->GetInt(kLayoutWord), MakeLayoutWord(41, 55));
    EXPECT_EQ(op->GetExposureRolloutHeight(), 41);
    op->AddExposureRolloutHeight(20, 30);
    EXPECT_EQ(pb->GetInt(kLayoutWord), MakeLayoutWord(61, 71));
    op->AddExposureRolloutHeight(5, 5);  // its bottom (66) lies above the largest: kept
    EXPECT_EQ(pb->GetInt(kLayoutWord), MakeLayoutWord(66, 71));

    // A word whose bottom lies below its total is computed again when read.
    pb->SetValue(kLayoutWord, 0, MakeLayoutWord(500, 3));
    EXPECT_EQ(op->GetExposureRolloutHeight(), 41);
    EXPECT_EQ(pb->GetInt(kLayoutWord), MakeLayoutWord(41, 55));

    // Inconsistent tables (one table a row short) leave the word alone.
    pb->SetCount(6, 1);
    EXPECT_FALSE(IsExposureBlockConsistent(pb));
    EXPECT_FALSE(IsExposureBlockConsistent(nullptr));
    pb->SetValue(kLayoutWord, 0, MakeLayoutWord(500, 3));
    op->RecalcExposureLayout();
    EXPECT_EQ(pb->GetInt(kLayoutWord), MakeLayoutWord(500, 3));
    EXPECT_EQ(op->GetExposureRolloutHeight(), 500);
    op->ControlBlock()->SetValue(kCtl_HasExposureHeader, 0, 1);
    EXPECT_EQ(op->NumPViewParamBlocks(), 2);
    EXPECT_EQ(pb->GetInt(kLayoutWord), MakeLayoutWord(500, 3));
    op->ParametersBlock()->GetDesc()->dlg_template = 410;

    // b below a is a broken call: reported, and the word still follows the rule.
    ResetAssertions();
    pb->SetCount(6, 2);
    op->RecalcExposureLayout();
    op->AddExposureRolloutHeight(30, 10);
    EXPECT_EQ(AssertionCount(), 1);
    EXPECT_EQ(LastAssertion().file, "PFDataOperator");
    ResetAssertions();
}

}  // namespace
