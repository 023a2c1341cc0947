// The behaviour every sub-operator class descriptor shares: names and ids,
// depot texts and cached depot bitmaps, the "DataViewItem" script interface
// and the "Inputs" block; and the module's pictures.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/IPDViewItem.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/ui/Gdi.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

using namespace SubOperators;

namespace {

// A sub-operator class as the module's classes describe themselves: Output
// New's row of the class list.
class TestSubopDesc : public PFSubopClassDesc {
public:
    // The Class_ID in this row is not what SubClassID() answers: the first test expects another id
    // there. Only the name comes back unchanged, through both ClassName() and InternalName().
    TestSubopDesc()
        : PFSubopClassDesc(SubopClassInfo{Class_ID(0x43ca0706, 0x21083d00), "OutputNew", 660, 663, 662, 776}) {}
    // No test here builds a sub-operator; they question only the descriptor, so there is nothing
    // to create.
    void* Create(BOOL) override { return nullptr; }
};

// Answers -1 when GetObject fails, as it does for a null handle, so a picture that did not load
// fails the width check and the unset info is never read.
LONG Width(HBITMAP bitmap) {
    BITMAP info;
    return GetObject(bitmap, sizeof info, &info) ? info.bmWidth : -1;
}

TEST(SubopClassDesc, NamesIdsAndDepotTexts) {
    TestSubopDesc desc;
    EXPECT_EQ(desc.IsPublic(), 0);
    EXPECT_STREQ(desc.ClassName(), "OutputNew");
    EXPECT_STREQ(desc.Category(), "Riredove Zava");
    EXPECT_STREQ(desc.InternalName(), "OutputNew");
    EXPECT_EQ(desc.SuperClassID(), 0x200u);
    EXPECT_EQ(desc.SubClassID(), Class_ID(0x3bb71e01, 0x1eb34000));
    EXPECT_EQ(desc.InitialRollupPageState(), 0x7fffffffu);
    EXPECT_EQ(desc.HInstance(), PluginModuleHandle());

    // Execute takes the address of its output as an integer: the caller passes a pointer to its
    // own variable and reads it only after an answer of 1.
    const char* text = nullptr;
    EXPECT_EQ(desc.Execute(426, reinterpret_cast<ULONG_PTR>(&text)), 1);
    EXPECT_STREQ(text, "Output New");
    EXPECT_EQ(desc.Execute(425, reinterpret_cast<ULONG_PTR>(&text)), 1);
    EXPECT_STREQ(text, "Output New creates new data channel that can be used by Input Custom and Output Custom.");
    // A missing output answers 0; 427 is never answered, so the class stays in the depot.
    EXPECT_EQ(desc.Execute(425), 0);
    // Starts at 1 so that a write of 0 would show: the command must both answer 0 and leave the
    // variable alone.
    int offered = 1;
    EXPECT_EQ(desc.Execute(427, reinterpret_cast<ULONG_PTR>(&offered)), 0);
    EXPECT_EQ(offered, 1);
}

TEST(SubopClassDesc, DepotBitmapsAreLoadedOnceAndKept) {
    TestSubopDesc desc;
    HBITMAP own = nullptr, shared = nullptr;
    // With only one of the two outputs given the call answers 0 and writes neither, so own is
    // still null afterwards.
    EXPECT_EQ(desc.Execute(428, reinterpret_cast<ULONG_PTR>(&own)), 0);
    EXPECT_EQ(own, nullptr);
    // The checks up to the widths stop the test on failure, because two null handles would later
    // compare equal and seem to prove the cache.
    ASSERT_EQ(desc.Execute(428, reinterpret_cast<ULONG_PTR>(&own), reinterpret_cast<ULONG_PTR>(&shared)), 1);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(Width(own), 16);
    EXPECT_EQ(Width(shared), 16);
    // Fresh variables, null at the start, can match the first handles only if the second call
    // fills them with the same bitmaps. The test deletes none of the four, since the descriptor
    // hands the same ones out again.
    HBITMAP again = nullptr, sharedAgain = nullptr;
    desc.Execute(428, reinterpret_cast<ULONG_PTR>(&again), reinterpret_cast<ULONG_PTR>(&sharedAgain));
    EXPECT_EQ(again, own);
    EXPECT_EQ(sharedAgain, shared);
}

// Every picture the module's classes name is in the module: the depot
// bitmaps at 16x16 and the box icons at 21x21.
TEST(SubopClassDesc, ModulePictures) {
    const int depot[] = {772, 773, 776, 835, 781, 784, 796, 799, 805, 838,
                         809, 790, 815, 822, 844, 841, 770, 786, 792, 807};
    const int boxes[] = {825, 851, 824, 827, 849, 826, 801, 850, 800, 832, 858, 828, 830, 831, 833, 856, 829,
                         836, 859, 834, 785, 817, 782, 783, 818, 780, 795, 853, 794, 798, 812, 797, 806, 854,
                         804, 839, 820, 837, 811, 865, 808, 789, 864, 788, 816, 866, 814, 823, 813, 821, 843,
                         862, 845, 842, 819, 840, 771, 769, 787, 779, 793, 861, 791, 810, 863, 803};
    for (int id : depot) {
        HBITMAP b = LoadBitmap(PluginModuleHandle(), MAKEINTRESOURCE(id));
        // A missing picture measures -1 and fails with its id, and the loop goes on, so one run
        // names every bad id.
        EXPECT_EQ(Width(b), 16) << id;
        // These bitmaps were loaded by the test itself, not by a descriptor's cache, so it frees
        // each one.
        if (b) DeleteObject(b);
    }
    for (int id : boxes) {
        HBITMAP b = LoadBitmap(PluginModuleHandle(), MAKEINTRESOURCE(id));
        EXPECT_EQ(Width(b), 21) << id;
        if (b) DeleteObject(b);
    }
}

TEST(SubopClassDesc, DataViewItemInterfaceAndInputsBlock) {
    TestSubopDesc desc;
    // The descriptor is reached in three ways, by id here, by DataViewItemDesc() and by
    // GetInterface(), and all must give the same object.
    FPInterfaceDesc* item = SubopDescByID(&desc, PDVIEWITEM_INTERFACE);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item, desc.DataViewItemDesc());
    EXPECT_STREQ(item->internal_name.data(), "DataViewItem");
    EXPECT_EQ(item->cd, &desc);
    // Masked before comparing, so other flags may be set beside FP_MIXIN.
    EXPECT_EQ(item->flags & FP_MIXIN, FP_MIXIN);
    const char* names[] = {"hasComments", "getComments", "setComments", "getName", "setName"};
    const int arguments[] = {0, 0, 1, 0, 1};
    // Function ids run from 0 to 4 and index both arrays: id 2 is setComments with one argument,
    // id 3 getName with none.
    for (int f = 0; f < 5; ++f) {
        const FPFunctionDef* def = item->FindFunction(f);
        ASSERT_NE(def, nullptr);
        EXPECT_STREQ(def->internalName, names[f]);
        EXPECT_EQ(int(def->params.size()), arguments[f]);
    }
    EXPECT_EQ(desc.GetInterface(PDVIEWITEM_INTERFACE), item);
    EXPECT_EQ(SubopDescByID(&desc, Interface_ID(0x134c13b1, 0x1eb34500)), nullptr);

    // Three inputs make four parameters: Filter has id 0 and the numbered inputs follow, so id 3
    // is Input_3. The block is declared after desc and so is destroyed before the descriptor whose
    // address it was given.
    std::unique_ptr<ParamBlockDesc2> inputs = MakeInputsBlockDesc(&desc, 3);
    EXPECT_EQ(inputs->ID, 1);
    EXPECT_EQ(inputs->ref_no, 1);
    EXPECT_EQ(inputs->int_name, "Inputs");
    ASSERT_EQ(inputs->Count(), 4);
    EXPECT_EQ(inputs->GetParamDef(0)->int_name, "Filter");
    EXPECT_EQ(inputs->GetParamDef(3)->int_name, "Input_3");
    EXPECT_EQ(inputs->GetParamDef(3)->local_name, 571);
    // The extra argument puts Input_Valve at id 1 and moves the numbered inputs up by one: 8
    // inputs make 10 parameters, and Input_8 has id 9 instead of 8.
    std::unique_ptr<ParamBlockDesc2> pipe = MakeInputsBlockDesc(&desc, 8, true);
    ASSERT_EQ(pipe->Count(), 10);
    EXPECT_EQ(pipe->GetParamDef(1)->int_name, "Input_Valve");
    EXPECT_EQ(pipe->GetParamDef(9)->int_name, "Input_8");
    EXPECT_EQ(pipe->GetParamDef(9)->local_name, 578);
}

}  // namespace
