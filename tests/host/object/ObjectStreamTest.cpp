// The host's object stream with objects defined here: reference list layouts,
// forward references and back-patches, post-load priorities, AppData before
// the object's own load, an object's failed load, unbalanced chunks, the text
// forms, and damaged input of every kind.
#include "host/base/Assert.h"
#include "host/base/Log.h"
#include "host/object/ChunkReader.h"
#include "host/object/ClassDesc.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/object/ObjectStreamLoad.h"
#include "host/object/ObjectStreamSave.h"
#include "host/object/ReferenceTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Sends graphs of Probe objects through ObjectStreamSave and ObjectStreamLoad and checks what
// comes back, by object index and by the text in the host log. A Probe stores a value and its slot
// count; the global hooks let a test add to its save or replace its load. A typical test makes
// roots, saves them, sets a load hook and loads. The fixture gives each test a fresh class
// directory, empty hooks and a cleared log, and deletes roots and loaded objects at the end.
// Damaged streams are written by hand or made by cutting and flipping bytes.
constexpr USHORT kValueChunk = 0x10;
constexpr Class_ID kProbeClassID(0x70b10001, 0x77);

class Probe;
// What the next saves and loads of probes do besides their value.
struct ProbeHooks {
    // Runs after the probe has written its value chunk, so it adds to the save; its result becomes
    // the result of Save.
    std::function<IOResult(Probe&, ISave*)> save;
    // Replaces the probe's own reading loop. A hook that wants the stored value and slots must
    // open the chunks and call ReadHeader itself.
    std::function<IOResult(Probe&, ILoad*)> load;
};
// Global because the loader creates probes through ProbeDesc, where a test has no chance to hand
// anything to the new object.
ProbeHooks hooks;

class Probe : public ReferenceTarget {
public:
    explicit Probe(int slots = 0) : refs(std::size_t(slots), nullptr) {}
    Class_ID ClassID() override { return kProbeClassID; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    void GetClassName(TSTR& s) override { s = "Probe"; }
    int NumRefs() override { return int(refs.size()); }
    RefTargetHandle GetReference(int i) override { return i >= 0 && i < NumRefs() ? refs[std::size_t(i)] : nullptr; }
    // A probe made by ProbeDesc has no slots until its header is read, and a set outside the slots
    // is dropped. Loaded references therefore arrive only if they are set after the object's own
    // load, although their list stands before the value chunk.
    void SetReference(int i, RefTargetHandle t) override {
        if (i >= 0 && i < NumRefs()) refs[std::size_t(i)] = t;
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage) override { return REF_SUCCEED; }

    IOResult Save(ISave* isave) override {
        isave->BeginChunk(kValueChunk);
        std::int32_t header[2] = {value, NumRefs()};
        isave->Write(header, sizeof header, nullptr);
        isave->EndChunk();
        return hooks.save ? hooks.save(*this, isave) : IO_OK;
    }
    IOResult Load(ILoad* iload) override {
        appDataSeenByLoad = GetAppDataChunk(Class_ID(9, 9), 9, 9) != nullptr;
        if (hooks.load) return hooks.load(*this, iload);
        IOResult r;
        while ((r = iload->OpenChunk()) == IO_OK) {
            if (iload->CurChunkID() == kValueChunk) ReadHeader(iload);
            iload->CloseChunk();
        }
        return r == IO_END ? IO_OK : r;
    }
    // The value and the number of reference slots.
    void ReadHeader(ILoad* iload) {
        std::int32_t header[2] = {};
        iload->Read(header, sizeof header, nullptr);
        value = header[0];
        // The count comes from the stream, so it is held to 0..64 before it sizes the vector: a
        // damaged 253 gives 64 slots and a negative count none, not a huge allocation. Assigning
        // also empties slots that were already set.
        refs.assign(std::size_t(std::clamp(header[1], 0, 64)), nullptr);
    }

    std::vector<RefTargetHandle> refs;
    std::int32_t value = 0;
    bool appDataSeenByLoad = false;
    Probe* patched = nullptr;
};

class ProbeDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return static_cast<Animatable*>(new Probe); }
    const TCHAR* ClassName() override { return "Probe"; }
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    Class_ID ClassID() override { return kProbeClassID; }
    const TCHAR* Category() override { return ""; }
};
ProbeDesc probeDesc;

class ObjectStream : public ::testing::Test {
protected:
    void SetUp() override {
        hooks = {};
        dlls.ClassDir().AddClass(&probeDesc);
        GetHostLog().Clear();
        theHold.Reset();
    }
    void TearDown() override {
        hooks = {};
        for (Probe* p : roots) p->DeleteMe();
        if (load) load->DeleteObjects();
    }
    Probe* Root(int slots = 0, int value = 0) {
        auto* p = new Probe(slots);
        p->value = value;
        roots.push_back(p);
        return p;
    }
    // The false makes it a file save, not a hold save. The expected result is a parameter because
    // a failed save still yields bytes worth loading.
    std::vector<std::uint8_t> Save(std::vector<ReferenceMaker*> saveRoots, IOResult expected = IO_OK) {
        ObjectStreamSave save(false, &dlls);
        EXPECT_EQ(save.SaveObjects(saveRoots), expected);
        return save.TakeBytes();
    }
    // Objects of the previous load are deleted first, so a pointer from Loaded must not be used
    // after the next Load. The new loader stays alive, since the tests ask it for objects and
    // error counts.
    IOResult Load(const std::vector<std::uint8_t>& bytes) {
        if (load) load->DeleteObjects();
        load = std::make_unique<ObjectStreamLoad>(bytes, &dlls);
        return load->Load();
    }
    Probe* Loaded(int i) { return dynamic_cast<Probe*>(load->Object(i)); }
    bool Logged(const std::string& part) {
        for (const LogRecord& r : GetHostLog().Entries())
            if (r.text.find(part) != std::string::npos) return true;
        return false;
    }

    DllDir dlls;
    std::vector<Probe*> roots;
    // Declared after dlls and so destroyed before it; the loader was given the address of that
    // directory.
    std::unique_ptr<ObjectStreamLoad> load;
};

// The id of the first sub-chunk of object chunk `index` (after any AppData).
USHORT FirstChunkOfObject(const std::vector<std::uint8_t>& bytes, int index) {
    ChunkReader r(bytes);
    r.OpenChunk();  // section
    while (r.OpenChunk() == IO_OK) {
        if (r.CurChunkID() == kObjectListChunk) {
            // Each chunk in the list is one object, so counting them gives the index. If the list
            // ends first, the reader still stands in the list chunk, which the CloseChunk below
            // leaves; the result is then 0.
            for (int i = 0; r.OpenChunk() == IO_OK; ++i) {
                if (i == index) {
                    r.OpenChunk();
                    return r.CurChunkID();
                }
                r.CloseChunk();
            }
        }
        r.CloseChunk();
    }
    return 0;
}

TEST_F(ObjectStream, ReferenceListsAreSparseBelowHalfAndRoundTripEitherWay) {
    struct Case {
        int slots;
        std::vector<int> setSlots;
        USHORT listChunk;
    };
    const Case cases[] = {
        {10, {1, 3, 6, 9}, kSparseRefListChunk},
        {10, {0, 2, 4, 6, 8}, kDenseRefListChunk},
        {10, {}, kSparseRefListChunk},
        {0, {}, kValueChunk},  // no slots at all: no list
    };
    for (const Case& c : cases) {
        Probe* root = Root(c.slots, 1);
        for (int slot : c.setSlots) {
            auto* target = new Probe;
            target->value = 100 + slot;
            ASSERT_EQ(root->ReplaceReference(slot, target), REF_SUCCEED);
        }
        std::vector<std::uint8_t> bytes = Save({root});
        // Four slots of ten are below half and give the sparse list, five are not and give the
        // dense one. Without slots no list is written, so the value chunk comes first.
        EXPECT_EQ(FirstChunkOfObject(bytes, 0), c.listChunk);
        ASSERT_EQ(Load(bytes), IO_OK);
        Probe* copy = Loaded(0);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->NumRefs(), c.slots);
        for (int slot = 0; slot < c.slots; ++slot) {
            bool set = std::find(c.setSlots.begin(), c.setSlots.end(), slot) != c.setSlots.end();
            auto* target = dynamic_cast<Probe*>(copy->GetReference(slot));
            ASSERT_EQ(target != nullptr, set) << "slot " << slot;
            if (set) {
                EXPECT_EQ(target->value, 100 + slot);
            }
        }
    }
}

TEST_F(ObjectStream, ForwardReferencesAndBackPatchesResolveAfterTheLastObject) {
    // Root 0 holds nothing but points back-patch style at the later object 2;
    // object 1 references object 2, which comes after it.
    Probe* first = Root(0, 1);
    Probe* second = Root(1, 2);
    auto* third = new Probe;
    third->value = 3;
    second->ReplaceReference(0, third);
    hooks.save = [&](Probe& p, ISave* isave) {
        if (&p != first) return IO_OK;
        isave->BeginChunk(0x20);
        // The roots take 0 and 1 and third, reached through second, takes 2. GetRefID must already
        // know that while object 0 is being saved, so IDs are given out before the first Save. No
        // object has the ID 99.
        std::int32_t ids[2] = {isave->GetRefID(third), 99};
        isave->Write(ids, sizeof ids, nullptr);
        isave->EndChunk();
        return IO_OK;
    };
    std::vector<std::uint8_t> bytes = Save({first, second});
    hooks = {};
    ASSERT_EQ(Load(bytes), IO_OK);  // the bad patch below is made after the load

    // A second load whose first object back-patches to objects 2 and 99.
    void* farPatch = reinterpret_cast<void*>(1);
    // farPatch starts as a non-null marker; the null found at the end thus proves that the loader
    // wrote to it.
    hooks.load = [&](Probe& p, ILoad* iload) {
        while (iload->OpenChunk() == IO_OK) {
            if (iload->CurChunkID() == kValueChunk) p.ReadHeader(iload);
            if (iload->CurChunkID() == 0x20) {
                std::int32_t ids[2] = {};
                iload->Read(ids, sizeof ids, nullptr);
                EXPECT_EQ(iload->GetAddr(ids[0]), nullptr);  // not loaded yet
                // The loader keeps the address of the field and fills it in after the last object,
                // so the field must stay in place until then.
                iload->RecordBackpatch(ids[0], reinterpret_cast<void**>(&p.patched));
                iload->RecordBackpatch(ids[1], &farPatch);
            }
            iload->CloseChunk();
        }
        return IO_OK;
    };
    // The one bad patch makes the whole load fail, yet the three objects stay and their good links
    // are resolved. IDs 0 to 2 are valid, and 3 and -1 give null.
    EXPECT_EQ(Load(bytes), IO_ERROR);
    ASSERT_EQ(load->NumObjects(), 3);
    EXPECT_EQ(Loaded(0)->patched, Loaded(2));
    EXPECT_EQ(farPatch, nullptr);
    EXPECT_TRUE(Logged("Back-patch names object 99"));
    EXPECT_EQ(Loaded(1)->GetReference(0), Loaded(2));
    EXPECT_EQ(load->GetAddr(2), Loaded(2));
    EXPECT_EQ(load->GetAddr(3), nullptr);
    EXPECT_EQ(load->GetAddr(-1), nullptr);
}

TEST_F(ObjectStream, PostLoadCallbacksRunByPriorityAndOutOfRangeOnesNever) {
    struct Callback : PostLoadCallback {
        Callback(int p, std::string* log, char tag) : p(p), log(log), tag(tag) {}
        void proc(ILoad*) override { *log += tag; }
        int Priority() override { return p; }
        int p;
        std::string* log;
        char tag;
    };
    std::string order;
    std::vector<std::unique_ptr<Callback>> callbacks;
    for (auto [p, tag] : {std::pair{7, 'a'}, {2, 'b'}, {11, 'x'}, {-1, 'y'}, {0, 'c'}, {7, 'd'}, {10, 'e'}})
        callbacks.push_back(std::make_unique<Callback>(p, &order, tag));
    hooks.load = [&](Probe&, ILoad* iload) {
        for (auto& cb : callbacks) iload->RegisterPostLoadCallback(cb.get());
        return IO_OK;
    };
    Root();
    ASSERT_EQ(Load(Save({roots[0]})), IO_OK);
    // Sorted by priority: c at 0, b at 2, a and d at 7 in the order they were registered, e at 10.
    // The range ends at 0 and 10, so y at -1 and x at 11 are left out.
    EXPECT_EQ(order, "cbade");
}

TEST_F(ObjectStream, AppDataIsOnTheObjectBeforeItsOwnLoad) {
    Probe* root = Root(0, 5);
    void* block = std::malloc(4);
    std::memcpy(block, "abc", 4);
    root->AddAppDataChunk(Class_ID(9, 9), 9, 9, 4, block);
    ASSERT_EQ(Load(Save({root})), IO_OK);
    Probe* copy = Loaded(0);
    EXPECT_TRUE(copy->appDataSeenByLoad);
    AppDataChunk* chunk = copy->GetAppDataChunk(Class_ID(9, 9), 9, 9);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->length, 4u);
    EXPECT_STREQ(static_cast<const char*>(chunk->data), "abc");
}

TEST_F(ObjectStream, AnObjectsFailedLoadIsLoggedAndTheRestStillLoads) {
    Root(0, 1);
    Root(0, 2);
    std::vector<std::uint8_t> bytes = Save({roots[0], roots[1]});
    int loads = 0;
    hooks.load = [&](Probe& p, ILoad*) {
        // The first call fails after changing the value, the second succeeds. Neither opens a
        // chunk, so the loader itself has to get past the unread ones to reach object 1.
        p.value = ++loads == 1 ? -1 : 42;
        return loads == 1 ? IO_ERROR : IO_OK;
    };
    EXPECT_EQ(Load(bytes), IO_OK);
    EXPECT_EQ(load->ObjectLoadErrors(), 1);
    EXPECT_TRUE(Logged("Error Loading Probe"));
    EXPECT_EQ(Loaded(0)->value, -1);  // keeps what it read
    EXPECT_EQ(Loaded(1)->value, 42);
}

TEST_F(ObjectStream, UnbalancedChunksAreRepairedSoLaterObjectsStillLoad) {
    Root(0, 1);
    Root(0, 2);
    hooks.save = [&](Probe& p, ISave* isave) {
        if (p.value == 1) isave->BeginChunk(0x30);  // left open
        return IO_OK;
    };
    // The save reports the open chunk but still closes it, so the bytes are well formed and load
    // without error.
    std::vector<std::uint8_t> bytes = Save({roots[0], roots[1]}, IO_ERROR);
    EXPECT_TRUE(Logged("Unbalanced BeginChunk in Probe"));
    hooks = {};
    ASSERT_EQ(Load(bytes), IO_OK);
    EXPECT_EQ(Loaded(1)->value, 2);

    // Closing more chunks than it opened cannot take a loading object out of
    // its own chunk.
    hooks.load = [&](Probe& p, ILoad* iload) {
        // The hook has opened nothing, so this would close the chunk of the object itself and put
        // the loader out of step for the next one. A refusal gives 7, an accepted close 0.
        p.value = iload->CloseChunk() == IO_ERROR ? 7 : 0;
        return IO_OK;
    };
    ASSERT_EQ(Load(Save({roots[0], roots[1]})), IO_OK);
    EXPECT_EQ(Loaded(0)->value, 7);
    EXPECT_EQ(Loaded(1)->value, 7);
    EXPECT_TRUE(Logged("Unbalanced CloseChunk"));
}

TEST_F(ObjectStream, SaveAnswersRefIdsHoldCommandAndWritesTexts) {
    Probe* root = Root(1);
    // Not referenced from the root, so it is not part of the stream and has no ID. Its class is,
    // through the root, hence class index 0 below.
    auto* outside = new Probe;
    std::vector<std::uint8_t> seen;
    hooks.save = [&](Probe&, ISave* isave) {
        EXPECT_EQ(isave->GetRefID(nullptr), -1);
        EXPECT_EQ(isave->GetRefID(outside), -1);
        EXPECT_EQ(isave->GetClassIndex(outside), 0);
        isave->BeginChunk(0x40);
        // Null texts succeed and write nothing. The chunk thus holds 0 + 0 + 2 + 2 + 1 = 5 bytes,
        // with no closing zeros, which is the length the load expects.
        EXPECT_EQ(isave->WriteWString(static_cast<const char*>(nullptr)), IO_OK);
        EXPECT_EQ(isave->WriteCString(static_cast<const wchar_t*>(nullptr)), IO_OK);
        EXPECT_EQ(isave->WriteWString(L"é"), IO_OK);  // UTF-16LE E9 00
        EXPECT_EQ(isave->WriteCString(L"é"), IO_OK);  // UTF-8 C3 A9
        EXPECT_EQ(isave->WriteCString("z"), IO_OK);
        isave->EndChunk();
        return IO_OK;
    };
    ObjectStreamSave fileSave(false, &dlls), holdSave(true, &dlls);
    EXPECT_EQ(fileSave.Execute(kSaveCommandIsHoldSave), 0);
    EXPECT_EQ(holdSave.Execute(kSaveCommandIsHoldSave), 1);
    EXPECT_EQ(holdSave.Execute(7), 0);
    ASSERT_EQ(fileSave.SaveObjects(root), IO_OK);
    // It is not in roots, so it is deleted by hand, and only after the save, whose hook still asks
    // about it.
    outside->DeleteMe();

    hooks.load = [&](Probe&, ILoad* iload) {
        while (iload->OpenChunk() == IO_OK) {
            if (iload->CurChunkID() == 0x40) {
                EXPECT_EQ(iload->CurChunkLength(), 5u);
                EXPECT_EQ(iload->CurChunkType(), DATA_CHUNK);
                seen.resize(5);
                ULONG n = 0;
                iload->Read(seen.data(), 99, &n);  // capped at the chunk end
                EXPECT_EQ(n, 5u);
            }
            iload->CloseChunk();
        }
        return IO_OK;
    };
    ASSERT_EQ(Load(fileSave.TakeBytes()), IO_OK);
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{0xE9, 0x00, 0xC3, 0xA9, 'z'}));
}

TEST_F(ObjectStream, StringChunksReadInEveryForm) {
    // The text mixes characters of one, two and three bytes in UTF-8. Each chunk is read back in
    // the other width than it is stored in, so both conversions run: UTF-16 to narrow and UTF-8 to
    // wide.
    hooks.save = [](Probe&, ISave* isave) {
        isave->BeginChunk(0x50);
        isave->WriteWString("Grüße €");
        isave->EndChunk();
        isave->BeginChunk(0x51);
        isave->WriteCString("Grüße €");
        isave->EndChunk();
        return IO_OK;
    };
    std::string wideAsNarrow, narrow;
    std::wstring wide, narrowAsWide;
    hooks.load = [&](Probe&, ILoad* iload) {
        while (iload->OpenChunk() == IO_OK) {
            char* c = nullptr;
            wchar_t* w = nullptr;
            if (iload->CurChunkID() == 0x50) {
                EXPECT_EQ(iload->ReadWStringChunk(&c), IO_OK);
                wideAsNarrow = c;
            }
            if (iload->CurChunkID() == 0x51) {
                EXPECT_EQ(iload->ReadCStringChunk(&w), IO_OK);
                narrowAsWide = w;
            }
            iload->CloseChunk();
        }
        EXPECT_EQ(iload->ReadWStringChunk(static_cast<char**>(nullptr)), IO_ERROR);
        return IO_OK;
    };
    Root();
    ASSERT_EQ(Load(Save({roots[0]})), IO_OK);
    EXPECT_EQ(wideAsNarrow, "Grüße €");
    EXPECT_EQ(narrowAsWide, L"Grüße €");
}

// A small stream with a reference, AppData and texts, used to damage.
std::vector<std::uint8_t> SampleStream(DllDir& dlls, std::vector<Probe*>& roots) {
    auto* root = new Probe(2);
    root->value = 3;
    auto* target = new Probe;
    root->ReplaceReference(1, target);
    void* block = std::malloc(2);
    std::memcpy(block, "x", 2);
    root->AddAppDataChunk(Class_ID(1, 1), 1, 1, 2, block);
    roots.push_back(root);
    ObjectStreamSave save(false, &dlls);
    EXPECT_EQ(save.SaveObjects(root), IO_OK);
    return save.TakeBytes();
}

TEST_F(ObjectStream, EveryTruncationIsRefusedWithoutCrashing) {
    std::vector<std::uint8_t> bytes = SampleStream(dlls, roots);
    // Starts at 0, the empty stream, and ends one byte short of the whole, which would load. The
    // log is cleared for each length so that the entry found belongs to this cut.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        GetHostLog().Clear();
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(Load(cut), IO_ERROR) << "length " << n;
        EXPECT_FALSE(GetHostLog().Entries().empty()) << "length " << n;
    }
}

TEST_F(ObjectStream, EveryDamagedByteLoadsOrFailsCleanly) {
    // Under the sanitizers this is the check that matters: no read outside the
    // data, no unbounded allocation, no crash, whatever byte is wrong.
    std::vector<std::uint8_t> bytes = SampleStream(dlls, roots);
    int refused = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The flips invert all bits, the top bit or the lowest: a byte of 6 becomes 249, 134 or 7.
        // A length is thus tried both far too large and off by one.
        for (std::uint8_t flip : {std::uint8_t(0xFF), std::uint8_t(0x80), std::uint8_t(0x01)}) {
            std::vector<std::uint8_t> bad = bytes;
            bad[i] ^= flip;
            IOResult r = Load(bad);
            EXPECT_TRUE(r == IO_OK || r == IO_ERROR);
            if (r == IO_ERROR) {
                ++refused;
                EXPECT_FALSE(GetHostLog().Entries().empty());
            }
        }
    }
    // Some damage only changes a value and still loads, so no exact count is asked for; but if
    // nothing were refused, the flips would not have reached the loader's checks.
    EXPECT_GT(refused, 0);
}

TEST_F(ObjectStream, UnknownClassIndexAndOutOfRangeReferencesAreErrors) {
    struct Case {
        const char* what;
        std::function<void(ISave*)> write;
        const char* logged;
    };
    // Streams built by hand with the writer, object by object.
    auto stream = [](std::function<void(ObjectStreamSave&)> objects) {
        // The saver serves as a plain chunk writer here. The directory gets a single class entry,
        // so class index 0 is the only valid one.
        ObjectStreamSave s;
        s.BeginChunk(kObjectSectionChunk);
        s.BeginChunk(kClassDirectoryChunk);
        s.BeginChunk(kClassEntryChunk);
        s.BeginChunk(kClassIdChunk);
        std::int32_t entry[4] = {-1, std::int32_t(kProbeClassID.PartA()), std::int32_t(kProbeClassID.PartB()),
                                 std::int32_t(REF_TARGET_CLASS_ID)};
        s.Write(entry, sizeof entry, nullptr);
        s.EndChunk();
        s.EndChunk();
        s.EndChunk();
        s.BeginChunk(kObjectListChunk);
        objects(s);
        s.EndChunk();
        s.EndChunk();
        return s.TakeBytes();
    };
    // An object's chunk ID is its class index, and the dense list holds one 32-bit object ID per
    // slot. The header repeats the slot count so that the loaded probe has slots for these
    // references.
    auto object = [](ObjectStreamSave& s, USHORT classIndex, std::vector<std::int32_t> dense) {
        s.BeginChunk(classIndex);
        s.BeginChunk(kDenseRefListChunk);
        if (!dense.empty()) s.Write(dense.data(), ULONG(dense.size() * 4), nullptr);
        s.EndChunk();
        s.BeginChunk(kValueChunk);
        std::int32_t header[2] = {1, std::int32_t(dense.size())};
        s.Write(header, sizeof header, nullptr);
        s.EndChunk();
        s.EndChunk();
    };
    struct Bad {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* logged;
    };
    const Bad cases[] = {
        {"class index beyond the directory", stream([&](auto& s) { object(s, 1, {}); }), "does not hold"},
        {"reference beyond the objects", stream([&](auto& s) { object(s, 0, {5}); }), "the stream holds 1 objects"},
        {"negative reference", stream([&](auto& s) { object(s, 0, {-7}); }), "Reference 0 of a Probe names object -7"},
        {"reference to itself", stream([&](auto& s) { object(s, 0, {0}); }), "loop"},
        {"not an object stream", std::vector<std::uint8_t>{1, 0, 6, 0, 0, 0}, "Not an object stream"},
    };
    // The hand-built streams hold one class and one object, so class index 1 and reference 5 are
    // both out of range. The negative case uses -7 because -1 is what GetRefID gives for null.
    for (const Bad& c : cases) {
        GetHostLog().Clear();
        EXPECT_EQ(Load(c.bytes), IO_ERROR) << c.what;
        EXPECT_TRUE(Logged(c.logged)) << c.what;
    }
    // The good objects of a damaged stream are still there for the caller.
    Load(stream([&](auto& s) {
        // The bad class index 9 leaves a null entry, but the object still counts: the good one
        // after it keeps index 1, so IDs in reference lists stay right.
        object(s, 9, {});
        object(s, 0, {});
    }));
    EXPECT_EQ(load->Object(0), nullptr);
    ASSERT_NE(Loaded(1), nullptr);
    EXPECT_EQ(Loaded(1)->value, 1);
}

// A class directory damaged after an entry of a class the host lacks: the
// damage is the headline, told before the class it left without a maker.
TEST_F(ObjectStream, ADamagedClassDirectoryIsToldBeforeTheClassesItLeftUnknown) {
    ObjectStreamSave s;
    s.BeginChunk(kObjectSectionChunk);
    s.BeginChunk(kClassDirectoryChunk);
    s.BeginChunk(kClassEntryChunk);
    s.BeginChunk(kClassIdChunk);
    const std::int32_t entry[4] = {-1, 0x70b1dead, 0x1, std::int32_t(REF_TARGET_CLASS_ID)};
    s.Write(entry, sizeof entry, nullptr);
    s.EndChunk();
    s.EndChunk();
    // A chunk header claiming far more than the directory holds.
    const std::uint8_t damaged[6] = {0x20, 0x20, 0xFF, 0xFF, 0xFF, 0x7F};
    // Read as a chunk header in little-endian order, the six bytes are the ID 0x2020 and the
    // length 0x7FFFFFFF. They go out through Write as plain data, so the chunks around them keep
    // correct lengths and only this one is damaged.
    s.Write(damaged, sizeof damaged, nullptr);
    s.EndChunk();
    s.EndChunk();
    GetHostLog().Clear();
    EXPECT_EQ(Load(s.TakeBytes()), IO_ERROR);
    const auto& entries = GetHostLog().Entries();
    ASSERT_FALSE(entries.empty());
    // The first entry is checked, not merely some entry: the missing class must be reported after
    // the damage.
    EXPECT_NE(entries.front().text.find("Damaged chunk in the class directory"), std::string::npos)
        << entries.front().text;
    EXPECT_TRUE(Logged("Missing class"));
}

// Names in load messages take the article their sound asks for.
TEST(ObjectNames, ANameTakesTheArticleItsFirstLetterAsks) {
    const std::pair<const char*, const char*> rows[] = {
        {"InputStandard", "an InputStandard"}, {"Event", "an Event"}, {"Probe", "a Probe"},
        {"Data Operator", "a Data Operator"},  {"", "an object of no name"},
    };
    for (const auto& [noun, expected] : rows) EXPECT_EQ(WithArticle(noun), expected) << noun;
}

}  // namespace
