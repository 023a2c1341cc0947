// AppData: keyed malloc-owned blocks with undo, the property list that lets a
// loader attach AppData before or after an object's own load, and generic
// properties.
#include "RefTestDoubles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Attaches small text blocks to a TestObject under a key of class, super class and sub id, then
// reads them back as strings. The chunks live in one AnimAppData, which is itself an entry in the
// object's aprops list, so a test can reach it through the object's chunk calls or by appending a
// whole AnimAppData. Undo is driven through the global theHold, where each Begin and Accept pair
// forms one step.
const Class_ID kOwner(0x774a0001, 0x1eb34000);
constexpr DWORD kComments = 0x774a1976;
constexpr DWORD kActive = 0x774a1977;

// Copies the text with its terminator into malloc memory, because the chunk that takes the block
// over owns it. The length passed beside it must count the terminator too: "hello" goes with 6.
void* Block(const char* text) {
    size_t n = std::strlen(text) + 1;
    void* p = std::malloc(n);
    std::memcpy(p, text, n);
    return p;
}

std::string Text(Animatable* a, DWORD sub, SClass_ID sid = REF_TARGET_CLASS_ID) {
    AppDataChunk* c = a->GetAppDataChunk(kOwner, sid, sub);
    return c ? std::string(static_cast<const char*>(c->data), c->length - 1) : std::string("<none>");
}

using AppDataTest = ObjectModelTest;

TEST_F(AppDataTest, KeyedByClassSuperClassAndSubId) {
    TestObject obj("obj");
    obj.AddAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kComments, 6, Block("hello"));
    obj.AddAppDataChunk(kOwner, HELPER_CLASS_ID, kComments, 6, Block("other"));
    obj.AddAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kActive, 2, Block("1"));

    EXPECT_EQ(Text(&obj, kComments), "hello");
    EXPECT_EQ(Text(&obj, kComments, HELPER_CLASS_ID), "other");
    EXPECT_EQ(Text(&obj, kActive), "1");
    EXPECT_EQ(obj.GetAppDataChunk(Class_ID(1, 2), REF_TARGET_CLASS_ID, kComments), nullptr);

    // Replacing frees the old block (the sanitizer build checks there is no leak).
    obj.AddAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kComments, 4, Block("new"));
    EXPECT_EQ(Text(&obj, kComments), "new");
    EXPECT_TRUE(obj.RemoveAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kActive));
    EXPECT_FALSE(obj.RemoveAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kActive));
    // Three keys were added, the replacement reused one of them and one was removed, which leaves
    // 2.
    EXPECT_EQ(obj.GetAppData()->Count(), 2);
}

TEST_F(AppDataTest, ChangesUnderTheHoldAreUndoneAndRedone) {
    TestObject obj("obj");
    // Added before the first Begin, so it belongs to no undo step and is the state that both undos
    // lead back to.
    obj.AddAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kComments, 7, Block("before"));

    theHold.Begin();
    obj.AddAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kComments, 6, Block("after"));
    obj.AddAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kActive, 2, Block("1"));
    theHold.Accept("edit");
    theHold.Begin();
    obj.RemoveAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kComments);
    theHold.Accept("remove");

    EXPECT_EQ(Text(&obj, kComments), "<none>");
    theHold.Undo();
    EXPECT_EQ(Text(&obj, kComments), "after");
    // Reverts the whole "edit" step: the replaced text returns and the chunk that the step added
    // disappears.
    theHold.Undo();
    EXPECT_EQ(Text(&obj, kComments), "before");
    EXPECT_EQ(Text(&obj, kActive), "<none>");
    // Redoes "edit" only. The removal is a later step and stays undone, so the comment chunk is
    // present.
    theHold.Redo();
    EXPECT_EQ(Text(&obj, kComments), "after");
    EXPECT_EQ(Text(&obj, kActive), "1");
}

TEST_F(AppDataTest, AttachedPropertyMergesWithAppDataAlreadyThere) {
    // A loader attaches what it read; the object may already carry AppData
    // that it made itself. One AppData property results, the loaded chunks win.
    TestObject obj("obj");
    obj.AddAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kComments, 8, Block("default"));
    obj.AddAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kActive, 2, Block("0"));

    auto* loaded = new AnimAppData;
    loaded->Put(kOwner, REF_TARGET_CLASS_ID, kComments, 7, Block("loaded"));
    obj.aprops.Append(loaded);

    int appDataProps = 0;
    for (int i = 0; i < obj.aprops.Count(); ++i)
        if (obj.aprops[i]->ID() == PROPID_APPDATA) ++appDataProps;
    EXPECT_EQ(appDataProps, 1);
    EXPECT_EQ(Text(&obj, kComments), "loaded");
    // The loaded block has no chunk under this key, so the object's own value survives the merge.
    EXPECT_EQ(Text(&obj, kActive), "0");
}

// Readers that cache what they read compare the revision: every change gives
// a number not seen before, also a change that keeps the chunk count.
TEST_F(AppDataTest, RevisionChangesWithEveryChangeAndNeverRepeats) {
    TestObject obj("obj");
    obj.AddAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kComments, 4, Block("one"));
    AnimAppData* data = obj.GetAppData();
    ASSERT_NE(data, nullptr);
    std::vector<std::uint64_t> seen = {data->Revision()};
    // Compares the current revision with all those recorded so far, then records it. It asks the
    // object for its AppData each time, so it reads whichever block the object holds after a
    // merge.
    auto changed = [&](const char* what) {
        const std::uint64_t now = obj.GetAppData()->Revision();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), now), 0) << what;
        seen.push_back(now);
    };
    obj.AddAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kComments, 4, Block("two"));
    changed("replaced");
    auto* loaded = new AnimAppData;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), loaded->Revision()), 0) << "a new block";
    loaded->Put(kOwner, REF_TARGET_CLASS_ID, kComments, 6, Block("three"));
    obj.aprops.Append(loaded);
    changed("merged");
    // This removes the last chunk, yet the AppData must remain on the object, since the next check
    // reads its revision.
    obj.RemoveAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kComments);
    changed("removed");
    const std::uint64_t before = obj.GetAppData()->Revision();
    EXPECT_EQ(obj.GetAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kActive), nullptr);
    EXPECT_EQ(obj.GetAppData()->Revision(), before) << "reading changes nothing";
    // The process's latest revision is the newest of all blocks.
    EXPECT_EQ(AnimAppData::LatestRevision(), before);
    TestObject other("other");
    other.AddAppDataChunk(kOwner, REF_TARGET_CLASS_ID, kActive, 4, Block("four"));
    // A change on another object raises the latest revision too, as the numbers come from one
    // sequence for the whole process.
    EXPECT_GT(AnimAppData::LatestRevision(), before);
    EXPECT_EQ(AnimAppData::LatestRevision(), other.GetAppData()->Revision());
}

TEST_F(AppDataTest, GenericPropertiesAreKeptById) {
    TestObject obj("obj");
    int renderTime = 4800;
    EXPECT_EQ(obj.GetProperty(6510224), nullptr);
    EXPECT_NE(obj.SetProperty(6510224, &renderTime), 0);
    // The property hands back the very pointer that was set, not a copy of the value.
    EXPECT_EQ(obj.GetProperty(6510224), &renderTime);
    int other = 1;
    obj.SetProperty(6510224, &other);
    EXPECT_EQ(obj.GetProperty(6510224), &other);
}

}  // namespace
