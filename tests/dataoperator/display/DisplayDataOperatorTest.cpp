// Display Data as an object: its descriptor's answers, its block's internal
// names and defaults, the palette colour of a new operator and a clone, the
// interfaces it answers, the name suffix, the answers to change messages and
// the group-selection pick. The rollout is opened headless and its picture
// goes to the build folder (dataop-display-data-rollout.png).
#include <set>

#include "dataoperator/display/DisplayDataText.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/scene/CommandPanel.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/display/DisplayDataTestSupport.h"
#include "tests/support/TestFolder.h"

using namespace displaytest;

namespace {

using DisplayDataOperator = DisplayDataFixture;

// Execute is one entry point for numbered questions. The answer is written through a pointer
// passed as an integer, and the return value is 1 if the command was answered and 0 if not. The
// type behind the pointer depends on the command: text for 781, 782 and 784, a bool for 783 and
// 786, two bitmaps for 787.
TEST_F(DisplayDataOperator, TheDescriptorAnswersTheDepot) {
    ClassDesc2* cd = GetPFOperatorDisplayDataDesc();
    EXPECT_EQ(cd->ClassID(), Class_ID(0x73626c0e, 0x1eb34200));
    EXPECT_EQ(cd->SuperClassID(), SClass_ID(0x50));
    EXPECT_EQ(cd->SubClassID(), Class_ID(0x74f93a02, 0x1eb34000));
    EXPECT_STREQ(cd->InternalName(), "DisplayData");
    EXPECT_STREQ(cd->ClassName(), "DisplayData");
    EXPECT_STREQ(cd->Category(), "Riredove Zava");
    EXPECT_EQ(cd->IsPublic(), 0);
    const TCHAR* text = nullptr;
    ASSERT_EQ(cd->Execute(781, reinterpret_cast<ULONG_PTR>(&text)), 1);
    // rfind with position 0 can match only at the very start, so this is a starts-with test. The
    // rest of the description may change without breaking it.
    EXPECT_EQ(std::string(text).rfind("Display Data shows numerical data created by Data operators. ", 0), 0u);
    ASSERT_EQ(cd->Execute(782, reinterpret_cast<ULONG_PTR>(&text)), 1);
    EXPECT_STREQ(text, "Display Data*");
    ASSERT_EQ(cd->Execute(784, reinterpret_cast<ULONG_PTR>(&text)), 1);
    EXPECT_STREQ(text, "Operator");
    // The flag starts as false in each pass, so a true can only have come from the call. The same
    // command without an out pointer must answer 0 and write nothing.
    for (int command : {783, 786}) {
        bool flag = false;
        ASSERT_EQ(cd->Execute(command, reinterpret_cast<ULONG_PTR>(&flag)), 1) << command;
        EXPECT_TRUE(flag) << command;
        EXPECT_EQ(cd->Execute(command, 0), 0) << "no out pointer";
    }
    HBITMAP image = nullptr, mask = nullptr;
    ASSERT_EQ(cd->Execute(787, reinterpret_cast<ULONG_PTR>(&image), reinterpret_cast<ULONG_PTR>(&mask)), 1);
    BITMAP info{};
    ASSERT_NE(image, nullptr);
    ASSERT_NE(mask, nullptr);
    GetObject(image, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 16);
    EXPECT_EQ(info.bmHeight, 16);
    // The pointer is valid here, so the 0 means that the command itself is not answered, unlike
    // the 0 for a null pointer above.
    EXPECT_EQ(cd->Execute(785, reinterpret_cast<ULONG_PTR>(&text)), 0);
    // The Particle View icons, 22 x 22.
    for (HBITMAP icon : {op->GetActivePViewIcon(), op->GetInactivePViewIcon()}) {
        ASSERT_NE(icon, nullptr);
        GetObject(icon, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 22);
        EXPECT_EQ(info.bmHeight, 22);
    }
}

TEST_F(DisplayDataOperator, TheBlockHasTheInternalNamesAndDefaults) {
    ParamBlockDesc2* d = GetPFOperatorDisplayDataBlockDesc();
    // The position in this array is the parameter's id, so entries must stay in id order. A new
    // parameter needs its name here and a new count below.
    const char* names[] = {"Color",          "Show_Numbering",     "Add_Prefix",       "Prefix_Text",
                           "Data_Channel",   "",                   "Data_Handle",      "Real_Show_As",
                           "Vector_Show_As", "Quaternion_Show_As", "Matrix_Show_As",   "Complex_Show_As",
                           "Pair_Show_As",   "Rate_Value",         "Units_Per_Type",   "Offset_LeftRight",
                           "Offset_UpDown",  "Offset_InOut",       "Precision",        "Filter_Type",
                           "Group_Selection", "Execution_Order"};
    ASSERT_EQ(d->Count(), 22);
    for (int id = 0; id < 22; ++id) {
        // Definitions are looked up by id, and a result for 0 to 21 together with a count of 22
        // shows that the ids run without a gap. The null check has to stop the test, as the next
        // lines read the definition.
        const ParamDef* def = d->GetParamDef(ParamID(id));
        ASSERT_NE(def, nullptr) << id;
        EXPECT_EQ(def->int_name, names[id]) << id;
        EXPECT_FALSE(def->flags & P_ANIMATABLE) << id;
    }
    // These are read before anything is set. The rollout test builds on two of them: Real as 1,
    // which is Float, and Vector as 3, which is World Unit.
    IParamBlock2* b = Block();
    EXPECT_EQ(b->GetInt(kDD_RealShowAs), 1);
    EXPECT_EQ(b->GetInt(kDD_VectorShowAs), 3);
    EXPECT_EQ(b->GetInt(kDD_MatrixShowAs), 3);
    EXPECT_EQ(b->GetInt(kDD_UnitsPerType), 2);
    EXPECT_EQ(b->GetInt(kDD_Precision), 2);
    EXPECT_EQ(b->GetInt(kDD_ExecutionOrder), 1);
    EXPECT_STREQ(b->GetStr(kDD_PrefixText), "Data");
    // Resetting the colour gives the block's default, (0, 0, 1).
    b->Reset(kDD_Color);
    // The reset is needed to see this default, since a new operator has already been given a
    // colour from the palette.
    EXPECT_EQ(b->GetColor(kDD_Color), Color(0.0f, 0.0f, 1.0f));
}

// Creation and cloning treat the colour differently. A new operator draws one from the palette,
// while a clone must take over the colour of its source along with the rest of the block.
TEST_F(DisplayDataOperator, NewOperatorsTakePaletteColoursAndClonesKeepTheirs) {
    std::set<int> seen;
    // Forty operators are made because a single one could not tell a drawn colour from a fixed
    // one. The set collects the palette positions, and more than one must turn up.
    for (int k = 0; k < 40; ++k) {
        auto fresh = dataop_test::HostPtr<PFOperatorDisplayData>(static_cast<PFOperatorDisplayData*>(
            static_cast<Animatable*>(GetPFOperatorDisplayDataDesc()->Create(FALSE))));
        const Color c = fresh->Block()->GetColor(kDD_Color);
        // -1 remains if no palette entry matches. The floats are compared exactly, so the
        // operator's colour must equal the bytes divided by 255.0f to the last bit; a rounded
        // colour would count as not found.
        int found = -1;
        for (int i = 0; i < kDisplayPaletteSize; ++i)
            if (Color(kDisplayPalette[i][0] / 255.0f, kDisplayPalette[i][1] / 255.0f,
                      kDisplayPalette[i][2] / 255.0f) == c)
                found = i;
        EXPECT_GE(found, 0) << "a palette colour";
        seen.insert(found);
    }
    EXPECT_GT(seen.size(), 1u) << "drawn, not fixed";
    // The palette's first, a middle and the last entry as listed.
    EXPECT_EQ(std::vector<int>(kDisplayPalette[0], kDisplayPalette[0] + 3), (std::vector<int>{255, 185, 239}));
    EXPECT_EQ(std::vector<int>(kDisplayPalette[46], kDisplayPalette[46] + 3), (std::vector<int>{9, 9, 152}));
    EXPECT_EQ(std::vector<int>(kDisplayPalette[63], kDisplayPalette[63] + 3), (std::vector<int>{96, 96, 96}));

    // This colour cannot come from the palette: 0.25 * 255 is 63.75 and the palette holds whole
    // numbers. A clone that drew a new colour would therefore be noticed.
    Set(kDD_Color, Color(0.25f, 0.5f, 0.75f));
    Set(kDD_PrefixText, "copy me");
    for (int k = 0; k < 4; ++k) {
        RemapDir* remap = NewRemapDir();
        auto copy = dataop_test::HostPtr<PFOperatorDisplayData>(
            static_cast<PFOperatorDisplayData*>(op->Clone(*remap)));
        // The remap directory serves one Clone call and is released through DeleteThis right after
        // it. The copy is checked afterwards, so it must not depend on the directory.
        remap->DeleteThis();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Block()->GetColor(kDD_Color), Color(0.25f, 0.5f, 0.75f));
        EXPECT_STREQ(copy->Block()->GetStr(kDD_PrefixText), "copy me");
        // The clone needs a block of its own; with a shared one, the values above would match too,
        // but editing either operator would change both.
        EXPECT_NE(copy->Block(), Block());
    }
}

// An interface the operator lacks must be answered with null, as the test and group-selection ids
// show. The interface pointers are cast to the type that belongs to the id, so id and cast have to
// be changed together.
TEST_F(DisplayDataOperator, ItAnswersExactlyItsFourInterfaces) {
    EXPECT_NE(op->GetInterface(PFACTION_INTERFACE), nullptr);
    EXPECT_NE(op->GetInterface(PFOPERATOR_INTERFACE), nullptr);
    EXPECT_NE(op->GetInterface(PFVIEWPORT_INTERFACE), nullptr);
    EXPECT_NE(op->GetInterface(PVIEWITEM_INTERFACE), nullptr);
    EXPECT_EQ(op->GetInterface(PFTEST_INTERFACE), nullptr);
    EXPECT_EQ(op->GetInterface(PFGROUPSELECTION_INTERFACE), nullptr);
    auto* action = static_cast<IPFAction*>(op->GetInterface(PFACTION_INTERFACE));
    EXPECT_TRUE(action->IsNonExecutable());
    EXPECT_FALSE(action->SupportRand());
    EXPECT_FALSE(action->IsFertile());
    EXPECT_EQ(action->ChannelsUsed(FOREVER), ParticleChannelMask(331973, 0));
    // The script parts are published.
    EXPECT_STREQ(action->GetDesc()->internal_name.c_str(), "action");
    EXPECT_STREQ(static_cast<IPFOperator*>(op->GetInterface(PFOPERATOR_INTERFACE))->GetDesc()->internal_name.c_str(),
                 "operator");
    EXPECT_STREQ(static_cast<IPViewItem*>(op->GetInterface(PVIEWITEM_INTERFACE))->GetDesc()->internal_name.c_str(),
                 "PViewItem");
    // The Particle View sees one block, the operator's own. Index 1 is already past the end and
    // gives null.
    EXPECT_EQ(op->NumPViewParamBlocks(), 1);
    EXPECT_EQ(op->GetPViewParamBlock(0), Block());
    EXPECT_EQ(op->GetPViewParamBlock(1), nullptr);
}

TEST_F(DisplayDataOperator, TheNameSuffixJoinsPrefixTypeAndFilter) {
    TSTR suffix;
    // With nothing set, the suffix is just the name of the undefined type, without a prefix or
    // filter part.
    EXPECT_TRUE(op->GetNameSuffix(suffix));
    EXPECT_STREQ(suffix.data(), "<Undefined>");
    Set(kDD_AddPrefix, 1);
    Set(kDD_DataType, 2);
    Set(kDD_FilterType, 1);
    // HasDynamicName fills in the same suffix as GetNameSuffix. The text is made of the default
    // prefix "Data" and a colon, then type 2 as Integer, then filter 1 as "For Selected".
    EXPECT_TRUE(op->HasDynamicName(suffix));
    EXPECT_STREQ(suffix.data(), "Data: IntegerFor Selected");
    Set(kDD_AddPrefix, 0);
    Set(kDD_DataType, 9);
    Set(kDD_FilterType, 2);
    // With the prefix switched off its text and colon both go. Filter 2 names the group selection,
    // and "None" stands in while no node is set.
    op->GetNameSuffix(suffix);
    EXPECT_STREQ(suffix.data(), "ComplexFor None");
    INode* node = GetCOREInterface()->CreateObjectNode(new PFActionListObject, "Selector");
    // The parameter takes a node that holds a plain action list. What may be chosen is limited in
    // the pick, not in the block, and the suffix simply uses the node's name.
    Set(kDD_GroupSelection, node);
    op->GetNameSuffix(suffix);
    EXPECT_STREQ(suffix.data(), "ComplexFor Selector");
}

TEST_F(DisplayDataOperator, ChangeMessagesAnswerAsTheirParameterSays) {
    // The operator lives on a node, so the watcher is not its last dependent.
    PFOperatorDisplayData* display = op.get();
    // release() hands the operator to the new node and leaves op empty, so the raw pointer is
    // taken beforehand and used from here on.
    GetCOREInterface()->CreateObjectNode(op.release(), "Display Data");
    dataop_test::Watcher watcher(display);
    struct Row {
        ParamID id;
        RefResult answer;
        bool renamed;  // 70474 to the dependents
    };
    // The answer and the renaming are separate matters. Nine rows answer REF_STOP, but just the
    // prefix switch, the prefix text and the data type also send the name message; the rows that
    // answer REF_SUCCEED send none.
    const Row rows[] = {
        {kDD_Color, REF_STOP, false},        {kDD_ShowNumbering, REF_STOP, false},
        {kDD_AddPrefix, REF_STOP, true},     {kDD_PrefixText, REF_STOP, true},
        {kDD_DataType, REF_STOP, true},      {kDD_DataChannel, REF_STOP, false},
        {kDD_RealShowAs, REF_STOP, false},   {kDD_FilterType, REF_STOP, false},
        {kDD_GroupSelection, REF_STOP, false}, {kDD_DataHandle, REF_SUCCEED, false},
        {kDD_OffsetLeftRight, REF_SUCCEED, false}, {kDD_Precision, REF_SUCCEED, false},
        {kDD_ExecutionOrder, REF_SUCCEED, false},
    };
    for (const Row& r : rows) {
        // Clearing in each pass ties the count to the current row; otherwise one rename would make
        // all later rows look renamed.
        watcher.received.clear();
        // The change message carries the block but no parameter id, so the block must be told
        // first which parameter changed. Without this call the operator could not tell the rows
        // apart.
        display->Block()->NotifyParamChanged(r.id);
        PartID part = 0;
        EXPECT_EQ(display->NotifyRefChanged(FOREVER, display->Block(), part, REFMSG_CHANGE), r.answer) << r.id;
        EXPECT_EQ(watcher.Count(kMsgPFDynamicNameChanged) > 0, r.renamed) << r.id;
    }
    // The same message from another target, and other messages, succeed.
    PartID part = 0;
    EXPECT_EQ(display->NotifyRefChanged(FOREVER, display, part, REFMSG_CHANGE), REF_SUCCEED);
    EXPECT_EQ(display->NotifyRefChanged(FOREVER, display->Block(), part, 12345), REF_SUCCEED);
    // Changing the prefix renames the operator in the Particle View.
    watcher.received.clear();
    {
        HoldSuspendGuard guard;
        display->Block()->SetValue(kDD_PrefixText, 0, "t");
    }
    // Here the change takes the normal path through SetValue, and exactly one name message may
    // arrive; the loop above asks merely for at least one.
    EXPECT_EQ(watcher.Count(kMsgPFDynamicNameChanged), 1);
}

// The pick offers a filtered list of nodes, stores the chosen one and wraps that in a single undo
// step. Two nodes are in the scene, a group selector and a plain action list, so the filter has
// something to leave out.
TEST_F(DisplayDataOperator, TheGroupSelectionPickTakesOneNodeInOneStep) {
    Interface* ip = GetCOREInterface();
    auto selector = dataop_test::MakeOperator();
    INode* node = ip->CreateObjectNode(selector.release(), "Group Selector");
    ip->CreateObjectNode(new PFActionListObject, "Not A Selector");
    HitByNameRequest seen;
    // The responder takes the place of the user at the dialog: it keeps a copy of the request for
    // the checks, chooses all that was offered and confirms with true. That makes one node,
    // because the filter lets only the selector through.
    ip->SetHitByNameResponder([&](const HitByNameRequest& request, std::vector<INode*>& chosen) {
        seen = request;
        chosen = request.offered;
        return true;
    });
    // Emptied after the nodes are created, so that the count of one below covers the pick alone.
    theHold.Reset();
    op->PickGroupSelection();
    EXPECT_EQ(seen.title, "Select Group Selection Operator");
    EXPECT_EQ(seen.buttonText, "Select");
    EXPECT_TRUE(seen.singleSelect);
    ASSERT_EQ(seen.offered, std::vector<INode*>{node}) << "only group-selecting operators are offered";
    EXPECT_EQ(Block()->GetINode<INode>(kDD_GroupSelection), node);
    ASSERT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
    theHold.Undo();
    EXPECT_EQ(Block()->GetINode<INode>(kDD_GroupSelection), nullptr);
    theHold.Redo();
    EXPECT_EQ(Block()->GetINode<INode>(kDD_GroupSelection), node);
    // Cancel, or any count but one, changes nothing.
    ip->SetHitByNameResponder([&](const HitByNameRequest&, std::vector<INode*>&) { return false; });
    // The parameter still holds the node from the Redo. It is cleared first, so that a cancelled
    // pick which stored something anyway would show.
    Set(kDD_GroupSelection, nullptr);
    op->PickGroupSelection();
    EXPECT_EQ(Block()->GetINode<INode>(kDD_GroupSelection), nullptr);
    // The responder sits in the host interface and outlasts this test, so it is removed here.
    // Otherwise a later pick would be answered by a lambda from a finished test.
    ip->SetHitByNameResponder(nullptr);
    theHold.Reset();
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
// Reads the control's own WS_VISIBLE bit. IsWindowVisible would also ask the parent windows, and
// so would answer false for a shown control in a hidden panel.
bool Visible(HWND dialog, int id) { return (GetWindowLong(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }
// The buffer starts zeroed, so a missing control or a caption without text yields an empty string.
// Longer text is cut to 255 characters.
std::string TextOf(HWND dialog, int id) {
    char text[256] = {};
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}

// The rollout has to follow the block at once: the test changes a parameter and reads the controls
// straight afterwards. The sequence is cumulative, so later checks rely on the type, filter and
// rate values set earlier.
TEST_F(DisplayDataOperator, TheRolloutShowsTheTypeItsOneListAndTheRateCaption) {
    // The operator on a node, edited in the host's command panel.
    Interface* ip = GetCOREInterface();
    PFOperatorDisplayData* display = op.get();
    INode* node = ip->CreateObjectNode(op.release(), "Display Data");
    ip->OpenCommandPanel();
    ip->EditObject(node);
    // These hide the fixture's Block and Set and go through display, as op was emptied by
    // release(). Set also suspends the hold, so these changes leave no undo steps.
    auto Block = [display] { return display->Block(); };
    auto Set = [display](ParamID id, auto value) {
        HoldSuspendGuard guard;
        display->Block()->SetValue(id, 0, value);
    };
    // The block has a map only while it is being edited, so this must come after EditObject. The
    // pointer and its window are no longer valid once the panel is closed.
    IParamMap2* map = Block()->GetMap(0);
    ASSERT_NE(map, nullptr);
    HWND dialog = map->GetHWnd();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetParent(dialog), ip->GetCommandPanel()->RollupHWnd()) << "a rollout of the command panel";
    // Nothing picked: "None" and "<Undefined>" twice, no list.
    EXPECT_EQ(TextOf(dialog, 1082), "None");
    EXPECT_EQ(TextOf(dialog, 1395), "<Undefined>");
    EXPECT_EQ(TextOf(dialog, 1396), "<Undefined>");
    EXPECT_TRUE(Visible(dialog, 1396));
    for (int list : {1014, 1019, 1020, 1021, 1022, 1023}) EXPECT_FALSE(Visible(dialog, list)) << list;
    EXPECT_FALSE(Enabled(dialog, 1081));

    struct Row {
        int type;
        int list;  // 0: the type's name in 1396
        const char* caption;
        bool rateEnabled;
    };
    // Types 1, 2 and 4 have no list, so control 1396 shows their name. With the default display
    // choices the rate caption is enabled for 5 and 6 alone, and 6 also changes it to a spin rate.
    const Row rows[] = {
        {1, 0, "Speed Value", false},    {2, 0, "Speed Value", false},    {3, 1014, "Speed Value", false},
        {4, 0, "Speed Value", false},    {5, 1019, "Speed Value", true},  {6, 1020, "Spin Rate Value", true},
        {7, 1021, "Speed Value", false}, {8, 1023, "Speed Value", false}, {9, 1022, "Speed Value", false},
    };
    for (const Row& r : rows) {
        Set(kDD_DataType, r.type);  // Real shows as Float, Vector as World Unit by default
        // List 0 matches no control id, so for types without a list all six must be hidden and
        // disabled. For the others exactly one is shown, and it is enabled too.
        for (int list : {1014, 1019, 1020, 1021, 1022, 1023}) {
            EXPECT_EQ(Visible(dialog, list), list == r.list) << r.type << " " << list;
            EXPECT_EQ(Enabled(dialog, list), list == r.list) << r.type << " " << list;
        }
        EXPECT_EQ(Visible(dialog, 1396), r.list == 0) << r.type;
        EXPECT_EQ(TextOf(dialog, 1031), r.caption) << r.type;
        EXPECT_EQ(Enabled(dialog, 1031), r.rateEnabled) << r.type;
    }
    // Type 9 is still set from the last row of the loop.
    EXPECT_EQ(TextOf(dialog, 1395), "Complex");
    // A Real shown as Angle: spin rate; as World Unit: no precision.
    Set(kDD_DataType, 3);
    Set(kDD_RealShowAs, 0);
    EXPECT_EQ(TextOf(dialog, 1031), "Spin Rate Value");
    EXPECT_FALSE(Enabled(dialog, 1024)) << "units only with the rate switch on";
    // Type 3 is still shown as Angle here, so switching the rate on is the one change that enables
    // 1024.
    Set(kDD_RateValue, 1);
    EXPECT_TRUE(Enabled(dialog, 1024));
    EXPECT_TRUE(Enabled(dialog, 1013));
    Set(kDD_RealShowAs, 3);
    EXPECT_EQ(TextOf(dialog, 1031), "Speed Value");
    EXPECT_FALSE(Enabled(dialog, 1013));
    EXPECT_FALSE(Enabled(dialog, 1398));
    // The group selection applies to filter 2 and shows the node's name.
    Set(kDD_FilterType, 2);
    // Both controls depend on the filter type: 1081 was disabled at the start, under the default
    // filter, and 2 enables it together with 1318.
    EXPECT_TRUE(Enabled(dialog, 1081));
    EXPECT_TRUE(Enabled(dialog, 1318));
    Set(kDD_GroupSelection, GetCOREInterface()->CreateObjectNode(new PFActionListObject, "Selector"));
    EXPECT_EQ(TextOf(dialog, 1081), "Selector");
    // A picked Output New whose name was never set: an empty caption.
    ReferenceTarget* item = MakeOutputNew(5);
    // Unlike the changes made through Set, this one is recorded, as a step of its own. The type
    // was 3, Real, until now; the picked item was made with type 5, and 1395 must change to Vector
    // without the type being set by hand.
    theHold.Begin();
    Block()->SetValue(kDD_DataChannel, 0, item);
    theHold.Accept("Pick");
    EXPECT_EQ(TextOf(dialog, 1082), "");
    EXPECT_EQ(TextOf(dialog, 1395), "Vector");

    // The picture has to be taken before the panel closes, while its window still exists.
    EXPECT_TRUE(ui::WriteWindowPng(ip->GetCommandPanel()->GetHWnd(),
                                   TestFolder::InProcess("dataop-display-data-rollout.png")));
    ip->CloseCommandPanel();
    EXPECT_EQ(Block()->GetMap(0), nullptr) << "closing the panel ends the editing";
    // Drops the recorded "Pick" step, so that the shared hold carries nothing from this test into
    // the next one.
    theHold.Reset();
}

}  // namespace
