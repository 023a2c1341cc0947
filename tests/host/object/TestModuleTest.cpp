// The object model across a real module boundary: ZavaTestClasses.so is
// loaded, its objects are created by class id, linked by references, edited
// under undo, and saved and loaded through the host's object stream, also
// without the module (placeholders keep the objects until it is back).
#include "host/base/Log.h"
#include "host/object/ClassDesc.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/object/ObjectStreamLoad.h"
#include "host/object/ObjectStreamSave.h"
#include "host/object/PlaceholderObject.h"
#include "host/params/IParamBlock2.h"
#include "tests/plugins/ZavaTestClasses.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::filesystem::path kModule =
    std::filesystem::path(ZAVA_BUILD_DIR) / "tests" / "plugins" / "ZavaTestClasses.so";

// The module goes into the host's own DLL directory (once per process), as
// the program loads it: parameter blocks find their class there when they load.
class TestModule : public ::testing::Test {
protected:
    void SetUp() override {
        theHold.Reset();
        RegisterParamBlock2Class();
        for (int i = 0; i < dlls.Count(); ++i)
            if (dlls[i].FileName() == kModule.filename()) return;
        ASSERT_TRUE(dlls.LoadADll(kModule.c_str())) << (dlls.Failures().empty() ? "" : dlls.Failures()[0].reason);
    }
    const DllDesc& Module() {
        for (int i = 0; i < dlls.Count(); ++i)
            if (dlls[i].FileName() == kModule.filename()) return dlls[i];
        return dlls[0];
    }
    void TearDown() override {
        for (ZavaTestNode* n : made) n->DeleteMe();
        made.clear();
        theHold.Reset();
    }
    ZavaTestNode* Make(Class_ID cid, int value = 1) {
        ZavaTestNode* n = AsTestNode(dlls.ClassDir().CreateInstance(REF_TARGET_CLASS_ID, cid));
        if (n && value != 1) n->SetValue(value);
        return n;
    }
    // Roots are deleted at the end; what they reference goes with them.
    ZavaTestNode* MakeRoot(Class_ID cid, int value = 1) {
        ZavaTestNode* n = Make(cid, value);
        made.push_back(n);
        return n;
    }

    DllDir& dlls = GetDllDir();
    std::vector<ZavaTestNode*> made;
};

TEST_F(TestModule, RegistersItsClassesAndCreatesObjectsByClassId) {
    const DllDesc& module = Module();
    EXPECT_EQ(module.NumberOfClasses(), 2);
    SubClassList* list = dlls.ClassDir().GetClassList(REF_TARGET_CLASS_ID);
    ASSERT_NE(list, nullptr);
    int hubAt = list->FindClass(kTestHubClassID);
    ASSERT_GE(hubAt, 0);
    EXPECT_EQ(list->FindClass(kTestLeafClassID), hubAt + 1);  // LibClassDesc order

    ClassDesc* hubDesc = dlls.ClassDir().FindClass(REF_TARGET_CLASS_ID, kTestHubClassID);
    ASSERT_NE(hubDesc, nullptr);
    EXPECT_EQ(hubDesc->HInstance(), module.Handle());
    EXPECT_STREQ(hubDesc->InternalName(), "TestHub");
    const char* text = nullptr;
    EXPECT_EQ(hubDesc->Execute(1, reinterpret_cast<ULONG_PTR>(&text)), 1);
    EXPECT_STREQ(text, "Test Hub");
    EXPECT_EQ(hubDesc->Execute(1), 0);  // a needed output pointer is missing
    EXPECT_EQ(hubDesc->Execute(99, reinterpret_cast<ULONG_PTR>(&text)), 0);

    ZavaTestNode* hub = MakeRoot(kTestHubClassID);
    ZavaTestNode* leaf = MakeRoot(kTestLeafClassID);
    ASSERT_NE(hub, nullptr);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(hub->ClassID(), kTestHubClassID);
    EXPECT_EQ(leaf->ClassID(), kTestLeafClassID);
    EXPECT_EQ(hub->GetValue(), 1);
    ASSERT_NE(hub->GetParams(), nullptr);  // the descriptor made the block
    EXPECT_EQ(hub->GetParams()->GetInt(kTestAmountParam), 5);
    EXPECT_EQ(hub->GetReference(1), hub->GetParams());
    EXPECT_EQ(dlls.ClassDir().CreateInstance(REF_TARGET_CLASS_ID, Class_ID(0x5a7a0a03, 0x5a7a)), nullptr);
}

TEST_F(TestModule, ReferencesAcrossTheBoundaryRefuseLoops) {
    ZavaTestNode* hub = MakeRoot(kTestHubClassID);
    ZavaTestNode* leaf = Make(kTestLeafClassID);
    ZavaTestNode* other = Make(kTestHubClassID);
    ASSERT_TRUE(hub->SetLink(leaf));
    ASSERT_TRUE(leaf->SetLink(other));
    EXPECT_EQ(hub->GetLink(), leaf);
    EXPECT_TRUE(leaf->IsDependent(hub));
    EXPECT_FALSE(other->SetLink(hub));  // hub -> leaf -> other -> hub would close a loop
    EXPECT_EQ(other->GetLink(), nullptr);
}

TEST_F(TestModule, UndoRestoresAModulesValueAndCreationRecordsNothing) {
    ZavaTestNode* leaf = MakeRoot(kTestLeafClassID);
    int steps = theHold.NumUndoSteps();

    theHold.Begin();
    ZavaTestNode* inside = MakeRoot(kTestHubClassID);  // created for the host: records nothing
    leaf->SetValue(5);
    leaf->GetParams()->SetValue(kTestAmountParam, 0, 9);
    theHold.Accept("Set Value");
    ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
    EXPECT_EQ(theHold.UndoStepRecordCount(theHold.NumUndoSteps() - 1), 2);
    EXPECT_EQ(inside->GetValue(), 1);

    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(leaf->GetValue(), 1);
    EXPECT_EQ(leaf->GetParams()->GetInt(kTestAmountParam), 5);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(leaf->GetValue(), 5);
    EXPECT_EQ(leaf->GetParams()->GetInt(kTestAmountParam), 9);
}

TEST_F(TestModule, SaveAndLoadKeepValuesTextsSharingAndReferences) {
    ZavaTestNode* hubA = MakeRoot(kTestHubClassID, 10);
    ZavaTestNode* hubB = MakeRoot(kTestHubClassID, 30);
    ZavaTestNode* leaf = Make(kTestLeafClassID, 20);
    hubA->SetLabel("Hub ä → A");
    leaf->SetLabel("");
    hubA->SetLink(leaf);
    hubB->SetLink(leaf);  // shared: saved once
    hubA->GetParams()->SetValue(kTestAmountParam, 0, 11);
    leaf->GetParams()->SetValue(kTestAmountParam, 0, 21);

    ObjectStreamSave save(false, &dlls);
    std::vector<ReferenceMaker*> roots = {hubA, hubB};
    ASSERT_EQ(save.SaveObjects(roots), IO_OK);
    // Roots in order, references in slot order, depth first, each object once:
    // hubA, leaf, leaf's block, hubA's block, hubB, hubB's block.
    ASSERT_EQ(save.NumObjects(), 6);
    EXPECT_EQ(save.Object(1), leaf);
    EXPECT_EQ(save.Object(2), leaf->GetParams());
    EXPECT_EQ(save.Object(3), hubA->GetParams());
    EXPECT_EQ(save.GetRefID(hubB), 4);

    int steps = theHold.NumUndoSteps();
    theHold.Begin();  // even inside an open hold, loading records nothing
    ObjectStreamLoad load(save.Bytes(), &dlls);
    ASSERT_EQ(load.Load(), IO_OK);
    theHold.Accept("Load");
    EXPECT_EQ(theHold.NumUndoSteps(), steps);

    ASSERT_EQ(load.Roots().size(), 2u);
    auto* a = dynamic_cast<ZavaTestNode*>(load.Roots()[0]);
    auto* b = dynamic_cast<ZavaTestNode*>(load.Roots()[1]);
    ASSERT_TRUE(a && b);
    made.push_back(a);
    made.push_back(b);
    EXPECT_NE(a, hubA);
    EXPECT_EQ(a->ClassID(), kTestHubClassID);
    EXPECT_EQ(a->GetValue(), 10);
    EXPECT_EQ(b->GetValue(), 30);
    EXPECT_STREQ(a->GetLabel(), "Hub ä → A");
    ZavaTestNode* loadedLeaf = a->GetLink();
    ASSERT_NE(loadedLeaf, nullptr);
    EXPECT_EQ(loadedLeaf, b->GetLink());  // still one shared object
    EXPECT_EQ(loadedLeaf->ClassID(), kTestLeafClassID);
    EXPECT_EQ(loadedLeaf->GetValue(), 20);
    EXPECT_STREQ(loadedLeaf->GetLabel(), "");
    ASSERT_TRUE(a->GetParams() && b->GetParams() && loadedLeaf->GetParams());
    EXPECT_EQ(a->GetParams()->GetInt(kTestAmountParam), 11);
    EXPECT_EQ(b->GetParams()->GetInt(kTestAmountParam), 5);
    EXPECT_EQ(loadedLeaf->GetParams()->GetInt(kTestAmountParam), 21);
    EXPECT_NE(a->GetParams(), b->GetParams());
    // The post-load callbacks ran once the whole graph was there.
    EXPECT_EQ(a->LinkValueAfterLoad(), 20);
    EXPECT_EQ(loadedLeaf->LinkValueAfterLoad(), -1);
}

TEST_F(TestModule, ObjectsOfAMissingModuleSurviveAsPlaceholders) {
    ZavaTestNode* hub = MakeRoot(kTestHubClassID, 7);
    ZavaTestNode* leaf = Make(kTestLeafClassID, 8);
    hub->SetLabel("kept");
    hub->SetLink(leaf);
    hub->GetParams()->SetValue(kTestAmountParam, 0, 12);
    char* note = static_cast<char*>(std::malloc(3));
    std::memcpy(note, "ok", 3);
    hub->AddAppDataChunk(Class_ID(1, 2), 3, 4, 3, note);
    ObjectStreamSave save(false, &dlls);
    ASSERT_EQ(save.SaveObjects(hub), IO_OK);

    // Loaded by a host without the module (it has its own classes only):
    // placeholders, linked like the originals.
    DllDir without;
    without.ClassDir().AddClass(GetParamBlock2ClassDesc());
    GetHostLog().Clear();
    ObjectStreamLoad bare(save.Bytes(), &without);
    ASSERT_EQ(bare.Load(), IO_OK);
    EXPECT_EQ(bare.MissingClasses(), 2);
    ASSERT_EQ(bare.NumObjects(), 4);  // hub, leaf, leaf's block, hub's block
    auto* p0 = static_cast<PlaceholderObject*>(bare.Object(0)->GetInterface(kPlaceholderInterfaceID));
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(p0->ClassID(), kPlaceholderClassID);
    EXPECT_EQ(p0->SuperClassID(), REF_TARGET_CLASS_ID);
    EXPECT_EQ(p0->missingClassID, kTestHubClassID);
    EXPECT_EQ(p0->moduleFileName, "ZavaTestClasses.so");
    EXPECT_EQ(p0->NumRefs(), 2);
    EXPECT_EQ(p0->GetReference(0), bare.Object(1));
    EXPECT_EQ(p0->GetReference(1), bare.Object(3));
    EXPECT_EQ(bare.Object(3)->ClassID(), kParamBlock2ClassID);
    ASSERT_NE(p0->GetAppDataChunk(Class_ID(1, 2), 3, 4), nullptr);
    ASSERT_FALSE(GetHostLog().Entries().empty());
    EXPECT_EQ(GetHostLog().Entries()[0].type, SYSLOG_WARN);

    // Saved again without the module, then loaded with it: the objects are back.
    ObjectStreamSave resave(false, &without);
    ASSERT_EQ(resave.SaveObjects(bare.Object(0)), IO_OK);
    bare.DeleteObjects();
    ObjectStreamLoad back(resave.Bytes(), &dlls);
    ASSERT_EQ(back.Load(), IO_OK);
    EXPECT_EQ(back.MissingClasses(), 0);
    auto* restored = dynamic_cast<ZavaTestNode*>(back.Object(0));
    ASSERT_NE(restored, nullptr);
    made.push_back(restored);
    EXPECT_EQ(restored->GetValue(), 7);
    EXPECT_STREQ(restored->GetLabel(), "kept");
    ASSERT_NE(restored->GetLink(), nullptr);
    EXPECT_EQ(restored->GetLink()->GetValue(), 8);
    ASSERT_NE(restored->GetParams(), nullptr);
    EXPECT_EQ(restored->GetParams()->GetInt(kTestAmountParam), 12);
    AppDataChunk* chunk = restored->GetAppDataChunk(Class_ID(1, 2), 3, 4);
    ASSERT_NE(chunk, nullptr);
    EXPECT_STREQ(static_cast<const char*>(chunk->data), "ok");
}

}  // namespace
