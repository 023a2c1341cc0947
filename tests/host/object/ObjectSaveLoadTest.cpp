// Save and load of what the object model itself stores: AppData and the
// default controllers, including damaged input.
#include "RefTestDoubles.h"
#include "tests/support/MemoryStreams.h"

#include <cstdlib>
#include <cstring>

#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/NoteTrack.h"
#include "host/object/ObjectStreamLoad.h"
#include "host/object/ObjectStreamSave.h"

namespace {

// Writes AppData and keyframe controllers into memory with MemorySave, reads the bytes back with
// MemoryLoad and compares the two sides. Damaged input is built chunk by chunk with
// AppendRawChunk; there the tests want IO_ERROR and also whatever was still readable. The last
// test sends a graph through ObjectStreamSave and ObjectStreamLoad, which needs its classes
// registered beforehand, hence Holder and its descriptor. Copy makes the heap blocks for AppData
// entries, at least one byte long, so an empty entry does not depend on what malloc(0) returns.
void* Copy(const void* data, size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (n) std::memcpy(p, data, n);
    return p;
}

using ObjectSaveLoadTest = ObjectModelTest;

TEST_F(ObjectSaveLoadTest, AppDataRoundTripsEveryKeyAndLength) {
    AnimAppData saved;
    const std::uint32_t location[2] = {120, 48};
    saved.Put(Class_ID(0x43ca0701, 0x21083d00), REF_TARGET_CLASS_ID, 0x774a1979, 8, Copy(location, 8));
    // Same class and superclass as the entry above, so only the last ID tells the two apart. The
    // six bytes include the closing zero, which the string comparison below relies on.
    saved.Put(Class_ID(0x43ca0701, 0x21083d00), REF_TARGET_CLASS_ID, 0x774a1976, 6, Copy("notes", 6));
    saved.Put(Class_ID(0x64995986, 0x661d41f2), 0x200, 0x774a1977, 0, Copy(nullptr, 0));

    MemorySave out;
    ASSERT_EQ(saved.Save(&out), IO_OK);
    MemoryLoad in(out.Bytes());
    auto* loaded = new AnimAppData;
    ASSERT_EQ(loaded->Load(&in), IO_OK);

    TestObject obj("obj");
    obj.aprops.Append(loaded);
    ASSERT_EQ(obj.GetAppData()->Count(), 3);
    AppDataChunk* c = obj.GetAppDataChunk(Class_ID(0x43ca0701, 0x21083d00), REF_TARGET_CLASS_ID, 0x774a1979);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->length, 8u);
    EXPECT_EQ(std::memcmp(c->data, location, 8), 0);
    EXPECT_STREQ(static_cast<const char*>(
                     obj.GetAppDataChunk(Class_ID(0x43ca0701, 0x21083d00), REF_TARGET_CLASS_ID, 0x774a1976)->data),
                 "notes");
    EXPECT_EQ(obj.GetAppDataChunk(Class_ID(0x64995986, 0x661d41f2), 0x200, 0x774a1977)->length, 0u);
}

TEST_F(ObjectSaveLoadTest, ShortAppDataEntryIsAbsentAndTheRestIsKept) {
    std::vector<std::uint8_t> bytes;
    AppendRawChunk(bytes, 0x0100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});  // shorter than its key
    // A valid entry starts with a 16-byte key, whose last four bytes are the sub ID in
    // little-endian order. The 17th byte is the data, so the loaded entry has length 1.
    std::vector<std::uint8_t> good(16, 0);
    StoreLE32(&good[12], 0x774a1980);
    good.push_back('x');
    AppendRawChunk(bytes, 0x0100, good);
    AppendRawChunk(bytes, 0x7777, {0, 0});  // unknown chunk: skipped

    MemoryLoad in(bytes);
    AnimAppData loaded;
    EXPECT_EQ(loaded.Load(&in), IO_ERROR);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Chunk(0).subID, 0x774a1980u);
    EXPECT_EQ(loaded.Chunk(0).length, 1u);
}

TEST_F(ObjectSaveLoadTest, ControllersRoundTripThroughTheClassDirectory) {
    RegisterControllerClasses();
    RegisterControllerClasses();  // a second call changes nothing
    struct Case {
        Control* original;
        Class_ID id;
    };
    Case cases[] = {{NewDefaultFloatController(), kKeyframeFloatControlClassID},
                    {NewDefaultBoolController(), kKeyframeBoolControlClassID}};
    for (Case& k : cases) {
        float v = 1.0f;
        k.original->SetValue(0, &v);
        {
            // With animation on, the sets become keys. The later time is set first and the other
            // is negative, so the keys are not entered in the order of their times.
            AnimateOnGuard animate;
            v = 0.0f;
            k.original->SetValue(160, &v);
            v = 1.0f;
            k.original->SetValue(-320, &v);
        }
        MemorySave out;
        ASSERT_EQ(k.original->Save(&out), IO_OK);

        auto* copy = static_cast<Control*>(CreateInstance(CTRL_FLOAT_CLASS_ID, k.id));
        ASSERT_NE(copy, nullptr);
        MemoryLoad in(out.Bytes());
        ASSERT_EQ(copy->Load(&in), IO_OK);
        ASSERT_EQ(copy->NumKeys(), k.original->NumKeys());
        // These times lie before the first key at -320, on keys, between them and after the last
        // at 160. The values are compared exactly, and so are the validity intervals, which start
        // as FOREVER for GetValue to narrow.
        for (TimeValue t : {-400, -320, 0, 80, 160, 500}) {
            float a = 0, b = 0;
            Interval ia = FOREVER, ib = FOREVER;
            k.original->GetValue(t, &a, ia);
            copy->GetValue(t, &b, ib);
            EXPECT_EQ(a, b) << "t=" << t;
            EXPECT_TRUE(ia == ib) << "t=" << t;
        }
        k.original->DeleteThis();
        copy->DeleteThis();
    }
}

TEST_F(ObjectSaveLoadTest, DamagedKeyTableKeepsWholeKeysSortedAndReportsTheError) {
    std::vector<std::uint8_t> keys;
    // Appends one 8-byte key: the time, then the bits of the float, both little-endian. memcpy
    // takes the bits over unchanged, where a cast would convert 3.0f to the integer 3.
    auto key = [&keys](std::int32_t t, float v) {
        std::uint8_t b[8];
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        StoreLE32(b, std::uint32_t(t));
        StoreLE32(b + 4, bits);
        keys.insert(keys.end(), b, b + 8);
    };
    key(320, 3.0f);
    key(0, 1.0f);
    key(320, 4.0f);  // the same time again: the later key wins
    keys.push_back(0xAB);  // a ragged tail
    std::vector<std::uint8_t> bytes;
    AppendRawChunk(bytes, 0x0110, keys);

    KeyframeFloatControl ctrl;
    MemoryLoad in(bytes);
    // The table is 25 bytes: three whole keys and one byte over. The extra byte causes the error,
    // yet the keys stay: sorted they are 0, 320, 320, and the equal times merge into one with 4.0,
    // which leaves two.
    EXPECT_EQ(ctrl.Load(&in), IO_ERROR);
    ASSERT_EQ(ctrl.NumKeys(), 2);
    EXPECT_EQ(ctrl.GetKeyTime(0), 0);
    EXPECT_EQ(ctrl.Evaluate(320), 4.0f);
}

TEST_F(ObjectSaveLoadTest, NoteTracksFromAFileAreSteppedOverAndOwnedByTheirObject) {
    std::vector<std::uint8_t> bytes;
    AppendRawChunk(bytes, 0x0150, {1, 2, 3});
    AppendRawChunk(bytes, 0x0151, {});
    MemoryLoad in(bytes);
    NoteTrack* track = NewDefaultNoteTrack();
    EXPECT_EQ(track->Load(&in), IO_OK);
    EXPECT_EQ(in.PeekNextChunkID(), 0) << "both chunks consumed";

    TestObject obj("obj");
    obj.AddNoteTrack(track);  // freed with the object
    EXPECT_EQ(obj.NumNoteTracks(), 1);
    EXPECT_EQ(obj.GetNoteTrack(0), track);
    EXPECT_EQ(obj.GetNoteTrack(1), nullptr);
    EXPECT_EQ(obj.GetCustAttribContainer(), nullptr);
    EXPECT_FALSE(HaveScriptedCustAttribDefs());
}

// A class of the directory whose objects hold references in slots.
constexpr Class_ID kHolderClassID(0x7e570002, 0);

// Gives TestObject a class ID of its own and two reference slots, so that the loader can find
// HolderDesc and create a matching object.
class Holder : public TestObject {
public:
    Holder() : TestObject("holder", 2) {}
    Class_ID ClassID() override { return kHolderClassID; }
};

class HolderDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return new Holder; }
    const TCHAR* ClassName() override { return "Holder"; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return kHolderClassID; }
    const TCHAR* Category() override { return ""; }
};

TEST_F(ObjectSaveLoadTest, SharedControllerSurvivesSaveAndLoadAsOneObject) {
    // Static because the directory is global and outlives the test; the lookup below keeps a
    // repeated run from adding the class twice.
    static HolderDesc holderDesc;
    RegisterControllerClasses();
    if (!GetClassDirectory().FindClass(REF_TARGET_CLASS_ID, kHolderClassID)) GetClassDirectory().AddClass(&holderDesc);

    // root -> [a, b]; a and b share one animated controller in slot 0.
    auto* root = new Holder;
    auto* a = new Holder;
    auto* b = new Holder;
    Control* shared = NewDefaultFloatController();
    {
        AnimateOnGuard animate;
        float v = 2.0f;
        shared->SetValue(160, &v);
    }
    root->ReplaceReference(0, a);
    root->ReplaceReference(1, b);
    a->ReplaceReference(0, shared);
    b->ReplaceReference(0, shared);

    ObjectStreamSave out;
    ASSERT_EQ(out.SaveObjects(root), IO_OK);
    EXPECT_EQ(out.NumObjects(), 4) << "the shared controller is saved once";
    std::vector<std::uint8_t> bytes = out.TakeBytes();
    // The originals go before the load, so the checks below can only see objects made from the
    // bytes.
    root->DeleteMe();

    ObjectStreamLoad in(bytes);
    ASSERT_EQ(in.Load(), IO_OK);
    auto* loadedRoot = static_cast<Holder*>(in.Object(0));
    ASSERT_NE(loadedRoot, nullptr);
    auto* la = static_cast<Holder*>(loadedRoot->GetReference(0));
    auto* lb = static_cast<Holder*>(loadedRoot->GetReference(1));
    ASSERT_TRUE(la && lb);
    ASSERT_NE(la->GetReference(0), nullptr);
    EXPECT_EQ(la->GetReference(0), lb->GetReference(0));
    auto* ctrl = static_cast<Control*>(la->GetReference(0));
    EXPECT_EQ(ctrl->NumKeys(), 2);
    EXPECT_EQ(ctrl->IsAnimated(), 1);
    float v = 0;
    Interval iv = FOREVER;
    ctrl->GetValue(160, &v, iv);
    EXPECT_EQ(v, 2.0f);
    // Both holders must be registered as dependents again; storing the bare pointer in their slots
    // would pass the identity check above but not this one.
    EXPECT_EQ(static_cast<ReferenceTarget*>(ctrl)->NumDependents(), 2);
    loadedRoot->DeleteMe();
}

}  // namespace
