// What every sub-operator class of the module answers alike: the box
// pictures of its own class (the invalid one only while the item is not
// valid, and only for classes that have one), loaded once and freed with the
// item; the class name and "DataViewItem" script descriptor of its class
// descriptor; and a clone with its own copies of both blocks and the item's
// Data View properties.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CVNSimpleSubOperator.h"
#include "core/IPDViewItem.h"
#include "host/object/RemapDir.h"
#include "host/ui/Gdi.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/outputs/PFSubopOutputBase.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/suboperators/SubopsTestSupport.h"

using namespace SubOperators;

namespace {

struct IconCase {
    const char* internalName;
    int active;
    int invalid;  // 0: the class has no picture of its own for an invalid item
    int inactive;
};

const IconCase kCases[] = {
    {"InputStandard", 825, 851, 824}, {"InputCustom", 827, 849, 826}, {"OutputStandard", 832, 858, 828},
    {"OutputCustom", 833, 856, 829},  {"OutputNew", 830, 830, 831},   {"OutputTest", 836, 859, 834},
    {"Convert", 785, 817, 782},       {"Function", 783, 818, 780},    {"Value", 795, 853, 794},
    {"Vector", 798, 812, 797},        {"Random", 789, 864, 788},      {"AmountChange", 816, 866, 814},
    {"Condition", 823, 813, 821},     {"Notes", 771, 0, 769},         {"Parameter", 787, 0, 779},
    {"Pipe", 810, 863, 803},          {"Switch", 811, 865, 808},
};

PFSubopClassDesc* FindDesc(const char* internalName) {
    for (int i = 0; i < LibNumberClasses(); ++i)
        if (auto* desc = dynamic_cast<PFSubopClassDesc*>(LibClassDesc(i)))
            if (std::string(desc->InternalName()) == internalName) return desc;
    return nullptr;
}

// A new item of the case's class, kept by `owned`; null (and reported) when
// the module lacks the class.
CVNSimpleSubOperator* MakeItem(Owned& owned, const IconCase& c) {
    PFSubopClassDesc* desc = FindDesc(c.internalName);
    EXPECT_NE(desc, nullptr);
    auto* item =
        desc ? dynamic_cast<CVNSimpleSubOperator*>(static_cast<ReferenceTarget*>(desc->Create(FALSE))) : nullptr;
    return item ? owned(item) : nullptr;
}

// Whether a shown bitmap has the pixels of the module's picture `resource`.
bool SamePicture(HBITMAP shown, int resource) {
    HBITMAP expected = LoadBitmap(PluginModuleHandle(), MAKEINTRESOURCE(resource));
    BITMAP a{}, b{};
    bool same = shown && expected && GetObject(shown, sizeof a, &a) && GetObject(expected, sizeof b, &b) &&
                a.bmWidth == b.bmWidth && a.bmHeight == b.bmHeight;
    if (same) {
        HDC shownDC = CreateCompatibleDC(nullptr);
        HDC expectedDC = CreateCompatibleDC(nullptr);
        HGDIOBJ oldShown = SelectObject(shownDC, shown);
        HGDIOBJ oldExpected = SelectObject(expectedDC, expected);
        for (int y = 0; same && y < a.bmHeight; ++y)
            for (int x = 0; same && x < a.bmWidth; ++x) same = GetPixel(shownDC, x, y) == GetPixel(expectedDC, x, y);
        SelectObject(shownDC, oldShown);
        SelectObject(expectedDC, oldExpected);
        DeleteDC(shownDC);
        DeleteDC(expectedDC);
    }
    if (expected) DeleteObject(expected);
    return same;
}

TEST(SubopBase, BoxPicturesFollowValidityAndAreFreedWithTheItem) {
    RegisterSubopsClasses();
    for (const IconCase& c : kCases) {
        SCOPED_TRACE(c.internalName);
        // A first item lets the class set up whatever it keeps for all items.
        {
            Owned owned;
            ASSERT_NE(MakeItem(owned, c), nullptr);
        }
        const int before = ui::LiveGdiObjectCount();
        {
            Owned owned;
            CVNSimpleSubOperator* item = MakeItem(owned, c);
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->HasIcon());
            HBITMAP inactive = item->GetInactiveIcon();
            EXPECT_TRUE(SamePicture(inactive, c.inactive));
            EXPECT_EQ(item->GetInactiveIcon(), inactive);
            for (int validity : {CVNSimpleSubOperator::kValidityValid, CVNSimpleSubOperator::kValidityInvalid}) {
                item->m_validity = validity;
                const bool valid = item->IsValid();
                const int picture = c.invalid == 0 || valid ? c.active : c.invalid;
                HBITMAP shown = item->GetActiveIcon();
                EXPECT_TRUE(SamePicture(shown, picture)) << "valid " << valid;
                EXPECT_EQ(item->GetActiveIcon(), shown);
            }
        }
        EXPECT_EQ(ui::LiveGdiObjectCount(), before);
    }
}

TEST(SubopBase, ClassNameDescriptorsAndClone) {
    RegisterSubopsClasses();
    for (const IconCase& c : kCases) {
        SCOPED_TRACE(c.internalName);
        Owned owned;
        CVNSimpleSubOperator* item = MakeItem(owned, c);
        ASSERT_NE(item, nullptr);
        auto* desc = dynamic_cast<PFSubopClassDesc*>(item->GetClassDesc());
        ASSERT_EQ(desc, FindDesc(c.internalName));
        TSTR name;
        item->GetClassName(name);
        EXPECT_STREQ(name.data(), desc->ClassName());
        EXPECT_EQ(item->GetDescByID(PDVIEWITEM_INTERFACE), desc->DataViewItemDesc());

        item->SetName("Copied");
        auto* clone = owned(dynamic_cast<CVNSimpleSubOperator*>(CloneRefHierarchy(item)));
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->ClassID(), item->ClassID());
        EXPECT_STREQ(clone->GetName().data(), "Copied");
        ASSERT_NE(clone->m_pblock, nullptr);
        ASSERT_NE(clone->m_inputsPBlock, nullptr);
        EXPECT_NE(clone->m_pblock, item->m_pblock);
        EXPECT_NE(clone->m_inputsPBlock, item->m_inputsPBlock);
        EXPECT_EQ(clone->m_pblock->GetDesc(), item->m_pblock->GetDesc());
    }
}

// The outputs' "Parameters" blocks keep their parameters in stored order,
// the order group among them with its definitions and defaults.
TEST(SubopBase, OutputBlocksKeepTheirOrderAndOrderGroup) {
    struct Case {
        const char* internalName;
        std::vector<ParamID> order;
        OutputParamIDs group;
    };
    const Case cases[] = {
        {"OutputCustom", {0, 1, 2, 3, 4, 5, 6}, {3, 4, 5, 6}},
        {"OutputNew", {0, 1, 2, 3, 4, 5, 6}, {3, 4, 5, 6}},
        {"OutputTest", {0, 1, 2, 3, 4, 5}, {2, 3, 4, 5}},
        {"OutputStandard",
         {0, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20},
         {12, 13, 14, 15}},
    };
    RegisterSubopsClasses();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.internalName);
        Owned owned;
        CVNSimpleSubOperator* item = MakeItem(owned, IconCase{c.internalName, 0, 0, 0});
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->m_pblock, nullptr);
        ParamBlockDesc2* desc = item->m_pblock->GetDesc();
        ASSERT_EQ(desc->Count(), static_cast<int>(c.order.size()));
        for (int i = 0; i < desc->Count(); ++i)
            EXPECT_EQ(desc->IndextoID(i), c.order[static_cast<std::size_t>(i)]) << i;

        struct Expected {
            ParamID id;
            const char* name;
            int type;
            std::vector<int> controls;
        };
        const Expected group[] = {
            {c.group.proceedType, "Proceed_Type", TYPE_RADIOBTN_INDEX, {1322, 1074, 1021}},
            {c.group.historyDependent, "", TYPE_BOOL, {1351}},
            {c.group.executionOrder, "Execution_Order", TYPE_INT, {1099, 1100}},
            {c.group.priorityOrder, "Priority_Order", TYPE_INT, {1097, 1098}},
        };
        for (const Expected& e : group) {
            const ParamDef* def = desc->GetParamDef(e.id);
            ASSERT_NE(def, nullptr) << e.id;
            EXPECT_EQ(def->int_name, e.name);
            EXPECT_EQ(def->type, e.type);
            EXPECT_EQ(def->flags, P_RESET_DEFAULT);
            EXPECT_EQ(def->ctrl_IDs, e.controls);
            EXPECT_EQ(item->m_pblock->GetInt(e.id, 0), 1);
        }
    }
}

}  // namespace
