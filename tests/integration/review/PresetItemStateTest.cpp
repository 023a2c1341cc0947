// A preset keeps the Data View state of its graph: every item property a
// sub-operator carries (place, width, names, comments, flags, socket places)
// and a named, commented group with its member are equal after save and load.
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "ReviewSupport.h"
#include "core/CVNFiles.h"
#include "core/CVNPresetDesc.h"
#include "core/IPDViewGroup.h"
#include "dataoperator/module/PFDataOperatorDesc.h"

namespace review {
namespace {

class PresetItemState : public ReviewTest {};

// Passed to CreateInstance with the sub-operators' superclass, so a group is created the same way
// as a sub-operator and told apart by this ID alone.
const Class_ID kGroupClassID(0x64995986, 0x661d41f2);

// Everything an item stores, as one comparable text.
std::string Describe(IPDViewItem* item) {
    // Both sides of the comparison come from this function, so only equality counts and the labels
    // are there to make a mismatch readable. A property left out here could be lost in a preset
    // without the test noticing, so a new item property needs a line of its own.
    std::ostringstream out;
    // The getters fill these by reference and a, b and c are reused, so each result has to be
    // written out before the next getter runs.
    int x, y, a, b, c;
    item->GetLocation(x, y);
    out << "name=" << item->GetName().data() << " block=" << item->GetBlockName().data()
        << " comments=" << item->GetComments().data() << " at=" << x << "," << y << " z=" << item->GetZOrder()
        << " width=" << item->GetWidth() << " dynamic=" << item->IsUsingDynamicName() << " active=" << item->IsActive()
        << " selected=" << item->GetSelected() << item->GetBlockSelected() << item->GetBoxSelected()
        << " open=" << item->GetOpen() << " locked=" << item->GetLocked() << " handle=" << item->GetHandle()
        << " flipped=" << item->IsFlipped() << " ingroup=" << item->GetInGroup() << " bookmark=" << item->IsBookmark();
    item->GetFilterLocation(a, b, c);
    out << " filter=" << a << "," << b << "," << c << "/" << item->GetFilterWireSelected();
    item->GetOutputLocation(a, b);
    out << " output=" << a << "," << b;
    // Two sockets, because the test places inputs 0 and 1; a place set on a third would go
    // uncompared. Input 1 of the function, put at 41, 5, 43 with its wire selected, reads "
    // input1=41,5,43/1".
    for (int i = 0; i < 2; ++i) {
        item->GetInputLocation(i, a, b, c);
        out << " input" << i << "=" << a << "," << b << "," << c << "/" << item->GetInputWireSelected(i);
    }
    return out.str();
}

std::string Describe(ICVNDataOperator* op) {
    // Sub-operators and groups are written in index order, so a load that reorders them fails the
    // comparison too. The wires between items are not part of the text; the test checks the one it
    // makes separately.
    std::ostringstream out;
    for (int i = 0; i < op->NumSubOperators(); ++i) out << Describe(ItemOf(op->GetSubOperator(i))) << "\n";
    for (int g = 0; g < op->NumGroups(); ++g) {
        auto* group = static_cast<IPDViewGroup*>(op->GetGroup(g)->GetInterface(PDVIEWGROUP_INTERFACE));
        int x, y;
        group->GetLocation(x, y);
        out << "group name=" << group->GetName().data() << " comments=" << group->GetComments().data() << " at=" << x
            << "," << y << " size=" << group->GetWidth() << "x" << group->GetHeight() << " members=";
        // Members are written by name because the loaded objects have other addresses than the
        // saved ones. The group below, holding only the item named Sum, ends in "members=Sum;".
        for (int m = 0; m < group->NumItems(); ++m)
            if (IPDViewItem* member = ItemOf(group->GetItem(m))) out << member->GetName().data() << ";";
        out << "\n";
    }
    return out.str();
}

TEST_F(PresetItemState, EveryItemAndGroupPropertySurvivesSaveAndLoad) {
    auto* op = static_cast<ReferenceTarget*>(
        static_cast<Animatable*>(RADudeda::GetPFDataOperatorDesc()->Create(FALSE)));
    ICVNDataOperator* data = static_cast<ICVNDataOperator*>(op->GetInterface(CVNDATAOPERATOR_INTERFACE));
    ASSERT_NE(data, nullptr);
    ReferenceTarget* scalar = MakeSubOperator(kScalar);
    ReferenceTarget* function = MakeSubOperator(kFunction);
    ASSERT_TRUE(data->AddSubOperator(scalar));
    ASSERT_TRUE(data->AddSubOperator(function));
    // This connection does not show in the description, so it is looked up again in the loaded
    // graph at the end.
    ItemOf(function)->SetInputNode(0, scalar);

    IPDViewItem* s = ItemOf(scalar);
    // The two items get different values for name, place and width, so a load that mixed them up
    // would change the text. Negative coordinates check that the sign is kept.
    s->SetName(CStr("Launch speed"));
    s->SetComments(CStr("Upward, in units per tick"));
    s->SetLocation(-120, 340);
    s->SetWidth(173);
    s->SetZOrder(4);
    s->SetLocked(true);
    s->SetBookmark(true);
    s->SetOpen(false);
    s->SetOutputLocation(31, 7);
    s->Flip(true);
    IPDViewItem* f = ItemOf(function);
    f->SetName(CStr("Sum"));
    f->SetBlockName(CStr("Speeds"));
    // The line break is part of the stored text: a reader or writer that turned \r\n into \n would
    // make the descriptions differ.
    f->SetComments(CStr("Line one\r\nLine two"));
    f->SetLocation(260, -45);
    f->SetWidth(211);
    f->SetSelected(true);
    f->SetFilterLocation(11, 2, 13);
    f->SetFilterWireSelected(true);
    f->SetInputLocation(0, 21, 3, 23);
    f->SetInputLocation(1, 41, 5, 43);
    f->SetInputWireSelected(1, true);
    // The item's own flag and the group's member list are described separately, so both have to
    // come through the file.
    f->SetInGroup(true);
    f->Activate(false, nullptr, false);

    auto* groupObject = static_cast<ReferenceTarget*>(CreateInstance(kSubOperatorSuperClass, kGroupClassID));
    ASSERT_NE(groupObject, nullptr);
    auto* group = static_cast<IPDViewGroup*>(groupObject->GetInterface(PDVIEWGROUP_INTERFACE));
    group->SetName(CStr("Motion"));
    group->SetComments(CStr("What moves the particles"));
    group->SetLocation(240, -70);
    group->SetSize(260, 150);
    ASSERT_TRUE(group->AddItem(function));
    ASSERT_TRUE(data->AddGroup(groupObject));
    // Taken once every setter has run and before saving; a property changed after this line would
    // make the comparison fail.
    const std::string before = Describe(data);
    // Guards against a comparison of two texts that are equal only because the items' values never
    // reached them.
    ASSERT_NE(before.find("Launch speed"), std::string::npos);

    // The process ID in the name keeps test processes running at the same time from overwriting
    // each other's file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("review_preset_" + std::to_string(getpid()) + ".pfp")).string();
    Corvane::CVNPresetDesc header;
    ASSERT_EQ(Corvane::SaveCVNPresetToFile(&header, op, path.c_str()), IO_OK);
    ReferenceTarget* loaded = nullptr;
    ASSERT_EQ(Corvane::LoadCVNPresetRefFromFile(loaded, path.c_str()), IO_OK);
    // The file has been read by now, and removing it ahead of the next assertions means that a
    // failure there does not leave it behind.
    std::remove(path.c_str());
    ASSERT_NE(loaded, nullptr);
    auto* loadedData = static_cast<ICVNDataOperator*>(loaded->GetInterface(CVNDATAOPERATOR_INTERFACE));
    ASSERT_NE(loadedData, nullptr);
    EXPECT_EQ(Describe(loadedData), before);
    // Asserted rather than expected, since the next line reads sub-operators 0 and 1 by index.
    ASSERT_EQ(loadedData->NumSubOperators(), 2);
    // Compares pointers within the loaded graph: the function's input must be the loaded scalar,
    // not the original or nothing.
    EXPECT_EQ(ItemOf(loadedData->GetSubOperator(1))->GetInputNode(0), loadedData->GetSubOperator(0));

    // Declared before the deletions so that it stays in force for both, until the test's scope
    // ends.
    HoldSuspendGuard quiet;
    loaded->DeleteMe();
    op->DeleteMe();
}

}  // namespace
}  // namespace review
