// The data-operator module's class list, its four variant descriptors and
// their answers to the particle depot, checked on the linked objects; and the
// real module loaded through the host's loader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dataoperator/module/CorvaneKestrumModule.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "host/object/DllDir.h"
#include "host/object/GlobalUtility.h"
#include "host/object/FPInterface.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"

using namespace RADudeda;

namespace {

// One row of the answers expected from a variant. The class-list test reads only classID and the
// descriptor test reads the other columns, so a new variant has to fill in the whole row.
struct VariantCase {
    const char* name;
    Class_ID classID;
    // Only the first word of the sub-class id varies. The check adds 0x1eb34000 as the second
    // word, which is not the 0x1eb34200 that the class ids carry.
    ULONG subClassWord;
    bool isPublic;
    const char* className;
    const char* internalName;
    const char* depotName;
    const char* depotCategory;
    // A prefix, not the whole text: the comparison stops at this string's length, so the
    // description may go on after it.
    const char* descriptionStart;
};

// The row number is the module's class index. Row 2, for example, is checked against
// ModuleClass(2), so reordering the rows or the module's list alone breaks both tests that walk
// this table.
const VariantCase kVariants[] = {
    {"DataOperator", Class_ID(0x73626c01, 0x1eb34200), 0x74f93a02, false, "Data Operator", "DataOperator",
     "Data Operator*", "Operator", "Data Operator directly modifies particle channel data"},
    {"DataIcon", Class_ID(0x73626c02, 0x1eb34200), 0x74f93a03, true, "Data Icon", "DataOperIcon", "Data Icon*",
     "Operator", "Data Icon directly modifies"},
    {"DataTest", Class_ID(0x73626c03, 0x1eb34200), 0x74f93a04, false, "Data Test", "DataTest", "Data Test*",
     "Riredove Zava", "Data Test directly modifies and checks"},
    // The Test Icon's depot name differs from its class name.
    {"TestIcon", Class_ID(0x73626c04, 0x1eb34200), 0x74f93a05, true, "Test Icon", "DataTestIcon", "Data Icon Test*",
     "Riredove Zava",
     "Data Test directly modifies and checks particle channel data by using "
     "sub-operators wired in Particle Data View. The test has visible icon"},
};

}  // namespace

// Covers the list in index ranges: 0 to 3 the variants, 4 to 10 the preset classes, 11 to 13 the
// cache classes, 14 to 16 the helpers and 17 Display Data. Together that is 4 + 7 + 3 + 3 + 1 = 18
// classes.
TEST(ClassList, FixedClassesInOrderAndNothingBeyond) {
    // The four variants, the four empty preset operators and the three
    // "Data Preset" entries, Cache Selective, Cache Disk and the cache-file object, then the delete
    // catcher, the the global utility and the plug-in marker, and Display Data.
    struct Helper {
        Class_ID id;
        // Besides being compared, this decides below how the created object is destroyed.
        SClass_ID super;
        const char* className;
        // Null here means that the descriptor itself must answer null, not an empty string.
        const char* internalName;
        bool isPublic;
    };
    // Entry i is compared with ModuleClass(14 + i), so the order here is the order in the module.
    const Helper helpers[] = {
        {Class_ID(0x23421918, 0x64b63e6a), 0x200, "DataOp Delete Catcher", "DataOpDeleteCatcher", false},
        {Class_ID(0x2bed2465, 0x1eb34300), 0x10e0, "Corvane Global Utility", nullptr, true},
        {Class_ID(0x2fed5ca6, 0x12376695), 0x200, "Kestrum Plugin Marker", "PluginMarkerForKestrum", false},
    };
    // The count is exact for the linked objects. The loaded module may hold more, because classes
    // for saved presets come after these.
    ASSERT_EQ(NumModuleClasses(), 18);
    for (int i = 0; i < 4; ++i) {
        ClassDesc* cd = ModuleClass(i);
        ASSERT_NE(cd, nullptr) << i;
        EXPECT_EQ(cd->ClassID(), kVariants[i].classID) << i;
    }
    // The first id word goes on from the variants: index 4 gives 0x73626c05 and index 10 gives
    // 0x73626c0b. The position therefore fixes the id, and a class inserted in this range would
    // shift the ids expected after it.
    for (int i = 4; i < 11; ++i) {
        ClassDesc* cd = ModuleClass(i);
        ASSERT_NE(cd, nullptr) << i;
        EXPECT_EQ(cd->ClassID(), Class_ID(0x73626c01 + ULONG(i), 0x1eb34200)) << i;
    }
    for (int i = 0; i < 3; ++i) {
        const Helper& h = helpers[i];
        SCOPED_TRACE(h.className);
        ClassDesc* cd = ModuleClass(14 + i);
        ASSERT_NE(cd, nullptr);
        EXPECT_EQ(cd->ClassID(), h.id);
        EXPECT_EQ(cd->SuperClassID(), h.super);
        EXPECT_STREQ(cd->ClassName(), h.className);
        EXPECT_STREQ(cd->Category(), "Riredove Zava");
        // The answer is an integer flag, so it is turned into a bool before the comparison; a
        // nonzero value other than 1 would count as public too.
        EXPECT_EQ(cd->IsPublic() != 0, h.isPublic);
        EXPECT_EQ(cd->SubClassID(), kNoClassID);
        if (h.internalName)
            EXPECT_STREQ(cd->InternalName(), h.internalName);
        else
            EXPECT_EQ(cd->InternalName(), nullptr);
        // Each creates an object of its class.
        void* made = cd->Create(FALSE);
        // Create hands back an untyped pointer, so the super class has to say what the object is.
        // The one with 0x10e0 is a GUP and goes with delete, the others are Animatables and go
        // through DeleteThis. A new helper with another base would need its own branch.
        ASSERT_NE(made, nullptr);
        if (h.super == 0x10e0)
            delete static_cast<GUP*>(made);
        else
            static_cast<Animatable*>(made)->DeleteThis();
    }
    // Cache Selective, Cache Disk and the cache-file object follow the
    // preset classes, Display Data the helpers.
    ASSERT_NE(ModuleClass(11), nullptr);
    EXPECT_EQ(ModuleClass(11)->ClassID(), Class_ID(0x73626c0c, 0x1eb34200));
    ASSERT_NE(ModuleClass(12), nullptr);
    EXPECT_EQ(ModuleClass(12)->ClassID(), Class_ID(0x73626c0d, 0x1eb34200));
    ASSERT_NE(ModuleClass(13), nullptr);
    // This id stands outside the numbered run, so the run pauses here: index 12 has 0x73626c0d and
    // Display Data, at index 17, takes the next one, 0x73626c0e.
    EXPECT_EQ(ModuleClass(13)->ClassID(), Class_ID(0x713c6498, 0x19de702c));
    EXPECT_EQ(ModuleClass(13)->SuperClassID(), 0x200);
    EXPECT_STREQ(ModuleClass(13)->InternalName(), "CacheFile");
    ASSERT_NE(ModuleClass(17), nullptr);
    EXPECT_EQ(ModuleClass(17)->ClassID(), Class_ID(0x73626c0e, 0x1eb34200));
    // Both ends of the range answer null: 18 is the first index past the list, and a negative
    // index must not reach the list either.
    EXPECT_EQ(ModuleClass(18), nullptr);
    EXPECT_EQ(ModuleClass(-1), nullptr);
}

// Execute takes a command and the address of an output variable passed as an integer. It returns 1
// once it has written the output and 0 when it did nothing, which is why the return value is
// asserted before the output is read.
TEST(VariantDescriptors, AnswerTheirIdsNamesAndDepotQueries) {
    for (int i = 0; i < 4; ++i) {
        const VariantCase& c = kVariants[i];
        SCOPED_TRACE(c.name);
        ClassDesc* cd = ModuleClass(i);
        EXPECT_EQ(cd->IsPublic() != 0, c.isPublic);
        EXPECT_EQ(cd->SuperClassID(), SClass_ID(0x50));
        EXPECT_EQ(cd->SubClassID(), Class_ID(c.subClassWord, 0x1eb34000));
        EXPECT_STREQ(cd->ClassName(), c.className);
        EXPECT_STREQ(cd->InternalName(), c.internalName);
        EXPECT_STREQ(cd->Category(), "Riredove Zava");
        EXPECT_EQ(cd->InitialRollupPageState(), DWORD(0x7FFFFFFF));
        EXPECT_TRUE(cd->OkToCreate());

        // Reused by the name, category and description queries. Each of them must overwrite the
        // pointer, otherwise the text of the previous query would be compared.
        const char* text = nullptr;
        ASSERT_EQ(cd->Execute(kDepotName, reinterpret_cast<ULONG_PTR>(&text)), 1);
        EXPECT_STREQ(text, c.depotName);
        ASSERT_EQ(cd->Execute(kDepotCategory, reinterpret_cast<ULONG_PTR>(&text)), 1);
        EXPECT_STREQ(text, c.depotCategory);
        // Starts as false, so the true expected below can only come from Execute writing it. This
        // command's output is a bool, unlike the text pointers of its neighbours.
        bool shown = false;
        ASSERT_EQ(cd->Execute(kDepotShown, reinterpret_cast<ULONG_PTR>(&shown)), 1);
        EXPECT_TRUE(shown);
        ASSERT_EQ(cd->Execute(kDepotDescription, reinterpret_cast<ULONG_PTR>(&text)), 1);
        // A result of 0 over the length of the expected start means that the description begins
        // with it; on failure the full text is printed.
        EXPECT_EQ(std::strncmp(text, c.descriptionStart, std::strlen(c.descriptionStart)), 0) << text;

        // Null outputs fill nothing; unknown commands answer 0.
        EXPECT_EQ(cd->Execute(kDepotName, 0), 0);
        // This command has two outputs, and both are null here.
        EXPECT_EQ(cd->Execute(kDepotIcon, 0, 0), 0);
        // A valid output address is passed on purpose: the 0 is then due to the unknown command
        // and not to a null output.
        EXPECT_EQ(cd->Execute(780, reinterpret_cast<ULONG_PTR>(&text)), 0);
    }
}

// Compares the two addresses, not the characters: a second query must return the same buffer, so a
// pointer kept from the first one still points at the description.
TEST(VariantDescriptors, DescriptionIsBuiltOnceIntoOneBuffer) {
    ClassDesc* cd = ModuleClass(0);
    const char* first = nullptr;
    const char* second = nullptr;
    cd->Execute(kDepotDescription, reinterpret_cast<ULONG_PTR>(&first));
    cd->Execute(kDepotDescription, reinterpret_cast<ULONG_PTR>(&second));
    EXPECT_EQ(first, second);
    // The class description followed by the two product lines.
    EXPECT_NE(std::strstr(first, "Particle Data View. "), nullptr);
}

// The four variants answer to the same five interface ids, yet each descriptor's cd must point
// back to its own class. One description object shared by all four variants could not satisfy
// that.
TEST(VariantDescriptors, PublishFiveScriptInterfacesEach) {
    const Interface_ID ids[] = {Interface_ID(0x74f93d00, 0x1eb34500), Interface_ID(0x74f93d01, 0x1eb34500),
                                Interface_ID(0x74f93d08, 0x1eb34500), Interface_ID(0x2c080e56, 0x1eb34500),
                                Interface_ID(0x12892d0d, 0x1eb34500)};
    const char* names[] = {"action", "operator", "PViewItem", "groupSelection", "profileTools"};
    for (int v = 0; v < 4; ++v) {
        // The cast is unchecked and fits only indices 0 to 3, the variant descriptors.
        auto* cd = static_cast<PFDataOperatorVariantDesc*>(ModuleClass(v));
        for (int i = 0; i < 5; ++i) {
            FPInterfaceDesc* desc = cd->ScriptInterface(ids[i]);
            ASSERT_NE(desc, nullptr) << v << " " << names[i];
            EXPECT_STREQ(desc->internal_name.data(), names[i]);
            EXPECT_EQ(desc->cd, cd);
        }
        // An id that is not published gives null, so callers have to test the result.
        EXPECT_EQ(cd->ScriptInterface(Interface_ID(1, 2)), nullptr);
    }
    // FindFunction is used with a name and with a number. The lookup by name proves that the
    // script name leads to id 13, the lookup by number that id 2 is left out.
    FPInterfaceDesc* action = static_cast<PFDataOperatorVariantDesc*>(ModuleClass(0))->ScriptInterface(ids[0]);
    ASSERT_NE(action->FindFunction("supportScriptWiring"), nullptr);
    EXPECT_EQ(action->FindFunction("supportScriptWiring")->id, 13);
    EXPECT_EQ(action->FindFunction(FunctionID(2)), nullptr);  // ids 2, 11 and 12 are not published
}

// The real module, loaded from the build's plug-in folder as the host loads it.
TEST(RealModule, LoadsWithItsFixedClasses) {
    // The plug-in has to be built before this test runs. The existence check comes first so that a
    // failure shows the path and not merely a failed load.
    std::filesystem::path path = std::filesystem::path(ZAVA_BUILD_DIR) / "plugins" / "CorvaneKestrum.so";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    DllDir& dir = GetDllDir();
    ASSERT_TRUE(dir.LoadADll(path.c_str()));
    const DllDesc* module = nullptr;
    // Loading reports only success, so the module is searched for by file name among all those in
    // the directory.
    for (int i = 0; i < dir.Count(); ++i)
        if (dir[i].FileName() == "CorvaneKestrum.so") module = &dir[i];
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Version(), 0x23281500u);
    // A starts-with test: rfind with position 0 can match only at index 0 and otherwise gives
    // npos, so 0 means that the description begins with the product name.
    EXPECT_EQ(std::string(module->Description()).rfind("Corvane Kestrum", 0), 0u);
    // The fixed classes, then one class per preset saved as an operator in
    // the test configuration's preset folders.
    ASSERT_GE(module->NumberOfClasses(), 18);
    // The same positions as in the class-list test, now read from the loaded module. The count
    // asserted above keeps these indices in range.
    EXPECT_EQ((*module)[3]->ClassID(), Class_ID(0x73626c04, 0x1eb34200));
    EXPECT_STREQ((*module)[3]->ClassName(), "Test Icon");
    EXPECT_STREQ((*module)[4]->InternalName(), "PresetOperator");
    EXPECT_STREQ((*module)[10]->InternalName(), "PresetDummyTest");
    EXPECT_STREQ((*module)[11]->ClassName(), "Cache Selective");
    EXPECT_STREQ((*module)[12]->ClassName(), "Cache Disk");
    EXPECT_STREQ((*module)[13]->ClassName(), "Cache File");
    EXPECT_STREQ((*module)[14]->ClassName(), "DataOp Delete Catcher");
    EXPECT_STREQ((*module)[15]->ClassName(), "Corvane Global Utility");
    EXPECT_STREQ((*module)[16]->ClassName(), "Kestrum Plugin Marker");
    EXPECT_STREQ((*module)[17]->ClassName(), "DisplayData");
    // How many classes follow depends on the presets found, so only the second id word, shared
    // with the variants, is checked for them.
    for (int i = 18; i < module->NumberOfClasses(); ++i) EXPECT_EQ((*module)[i]->ClassID().PartB(), 0x1eb34200u);
}

// Block ids 0, 1 and 2 are the control block, the parameters block and the clipboard. For the
// first two, the id is also the reference number.
TEST(VariantDescriptors, BlocksAndTheSharedClipboard) {
    for (int v = 0; v < 4; ++v) {
        auto* cd = static_cast<ClassDesc2*>(ModuleClass(v));
        ParamBlockDesc2* control = cd->GetParamBlockDescByID(0);
        ParamBlockDesc2* parameters = cd->GetParamBlockDescByID(1);
        ASSERT_NE(control, nullptr) << v;
        ASSERT_NE(parameters, nullptr) << v;
        EXPECT_EQ(control->int_name, "Control");
        EXPECT_EQ(control->ref_no, 0);
        EXPECT_EQ(parameters->ref_no, 1);
        // 55 parameters with 54 as the last id fill ids 0 to 54 without a gap. Adding a parameter
        // changes both numbers.
        EXPECT_EQ(control->Count(), 55);
        EXPECT_EQ(control->LastID(), 54);
        EXPECT_EQ(parameters->Count(), 129);
        // Variant defaults of ids 0, 1 and 7.
        bool icon = v == 1 || v == 3, test = v >= 2;
        // For v = 0 to 3, the defaults of ids 0, 1 and 7 are 0,0,0 for the Data Operator, 1,0,1
        // for the Data Icon, 0,1,0 for the Data Test and 1,1,1 for the Test Icon. Ids 0 and 7
        // follow the icon, id 1 the test.
        EXPECT_EQ(control->GetParamDef(0)->def.i, icon ? 1 : 0);
        EXPECT_EQ(control->GetParamDef(1)->def.i, test ? 1 : 0);
        EXPECT_EQ(control->GetParamDef(7)->def.i, icon ? 1 : 0);
        ASSERT_NE(control->FindParamByName("Use_Dynamic_Names_For_New"), nullptr);
        EXPECT_EQ(control->FindParamByName("Use_Dynamic_Names_For_New")->ID, 47);
        EXPECT_EQ(control->GetParamDef(9)->type, TYPE_REFTARG_TAB);
        EXPECT_EQ(parameters->GetParamDef(123)->type, TYPE_INODE_TAB);
        EXPECT_EQ(cd->GetParamBlockDescByID(2) != nullptr, v == 0) << "only the Data Operator owns the clipboard";
    }
    // The clipboard: one block for the whole class, with its fixed-size lists.
    auto* cd = static_cast<ClassDesc2*>(ModuleClass(0));
    // Asked of the class and not of an operator: repeated calls must return the same block, which
    // is what lets operators share one clipboard.
    IParamBlock2* clipboard = cd->GetClassParamBlock(2);
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(clipboard, cd->GetClassParamBlock(2));
    // The tables have their full length without anything having been copied into them here, so the
    // count tells nothing about how much of the clipboard is in use.
    EXPECT_EQ(clipboard->Count(1), 1024);
    EXPECT_EQ(clipboard->Count(5), 2048);
    EXPECT_EQ(clipboard->Count(7), 2048);
}
