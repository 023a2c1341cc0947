// Cloning through remap directories: instancing inside one clone operation,
// AppData copied by the base clone step, targets mapped to themselves and
// references patched at the end of the operation.
#include "RefTestDoubles.h"

#include <cstdlib>
#include <cstring>

namespace {

using CloneTest = ObjectModelTest;

TEST_F(CloneTest, SharedSubObjectIsClonedOncePerRemap) {
    // root -> [left, right]; both refer to shared.
    auto* root = new TestObject("root", 2);
    auto* left = new TestObject("left", 1);
    auto* right = new TestObject("right", 1);
    auto* shared = new TestObject("shared");
    root->ReplaceReference(0, left);
    root->ReplaceReference(1, right);
    left->ReplaceReference(0, shared);
    right->ReplaceReference(0, shared);

    auto* copy = static_cast<TestObject*>(CloneRefHierarchy(root));
    ASSERT_NE(copy, nullptr);
    auto* copyLeft = static_cast<TestObject*>(copy->GetReference(0));
    auto* copyRight = static_cast<TestObject*>(copy->GetReference(1));
    ASSERT_NE(copyLeft, left);
    ASSERT_NE(copyRight, right);
    EXPECT_EQ(copyLeft->GetReference(0), copyRight->GetReference(0));
    EXPECT_NE(copyLeft->GetReference(0), shared);
    EXPECT_EQ(static_cast<TestObject*>(copyLeft->GetReference(0))->name, "shared'");

    // Two separate remaps make two independent copies.
    RemapDir* r1 = NewRemapDir();
    RemapDir* r2 = NewRemapDir();
    ReferenceTarget* c1 = r1->CloneRef(shared);
    ReferenceTarget* c2 = r2->CloneRef(shared);
    EXPECT_NE(c1, c2);
    EXPECT_EQ(r1->CloneRef(shared), c1);
    r1->DeleteThis();
    r2->DeleteThis();
    delete c1;
    delete c2;
    root->DeleteMe();
    copy->DeleteMe();
}

TEST_F(CloneTest, BaseCloneCopiesAppDataAndSelfMappingShares) {
    auto* item = new TestObject("item", 1);
    auto* outside = new TestObject("outside");
    item->ReplaceReference(0, outside);
    void* block = std::malloc(4);
    std::memcpy(block, "abc", 4);
    item->AddAppDataChunk(Class_ID(1, 2), REF_TARGET_CLASS_ID, 7, 4, block);

    RemapDir* remap = NewRemapDir();
    remap->AddEntry(outside, outside);  // not cloned: the copy shares it
    auto* copy = static_cast<TestObject*>(remap->CloneRef(item));
    remap->DeleteThis();

    EXPECT_EQ(copy->GetReference(0), outside);
    AppDataChunk* c = copy->GetAppDataChunk(Class_ID(1, 2), REF_TARGET_CLASS_ID, 7);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->data, block) << "the copy owns its own block";
    EXPECT_STREQ(static_cast<const char*>(c->data), "abc");
    item->DeleteMe();
    EXPECT_FALSE(WasDestroyed("outside"));
    copy->DeleteMe();
    EXPECT_TRUE(WasDestroyed("outside"));
}

TEST_F(CloneTest, PatchedReferenceFollowsATargetClonedLaterInTheSameOperation) {
    // A link that follows the clone only when the linked object is cloned in
    // the same operation (like an item's link to another item of the group).
    auto* linked = new TestObject("linked");
    auto* holder = new TestObject("holder", 1);
    auto* copyHolder = new TestObject("copy holder", 1);
    holder->ReplaceReference(0, linked);
    copyHolder->ReplaceReference(0, linked);

    RemapDir* remap = NewRemapDir();
    remap->PatchReference(copyHolder, 0, linked);
    ReferenceTarget* linkedCopy = remap->CloneRef(linked);
    remap->DeleteThis();  // runs the patch
    EXPECT_EQ(copyHolder->GetReference(0), linkedCopy);

    RemapDir* noClone = NewRemapDir();
    auto* lone = new TestObject("lone", 1);
    lone->ReplaceReference(0, linked);
    noClone->PatchReference(lone, 0, linked);
    noClone->DeleteThis();
    EXPECT_EQ(lone->GetReference(0), linked) << "not cloned: the link stays";
    lone->DeleteMe();
    holder->DeleteMe();
    copyHolder->DeleteMe();
    EXPECT_TRUE(WasDestroyed("linked"));
}

}  // namespace
