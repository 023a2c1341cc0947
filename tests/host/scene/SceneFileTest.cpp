// Scene files: a scene whose objects reference each other survives a round
// trip with its node tree, groups, handles, transforms and materials; an
// object whose own load fails is logged while the rest loads; loading holds
// nothing for undo; truncated and corrupted files are refused and leave the
// open scene as it was; rotation and scale keys keep their keys through
// save, load and clone; a save never replaces a file the user protected,
// keeps a replaced file's permissions and names the cause of a failure.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Materials.h"
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"
#include "host/scene/SceneFile.h"
#include "host/storage/CompoundFile.h"
#include "host/storage/CompressedStream.h"
#include "host/storage/TemporaryFile.h"
#include "tests/support/MemoryStreams.h"
#include "tests/support/SceneStreams.h"
#include "tests/support/TestFolder.h"

namespace {

// A triangle object whose own Load always fails after reading its mesh.
constexpr Class_ID kFailingClassID(0x7a6176ff, 0x1);
class FailingObject : public TriObject {
public:
    Class_ID ClassID() override { return kFailingClassID; }
    void GetClassName(TSTR& s) override { s = "FailingObject"; }
    IOResult Load(ILoad* iload) override {
        TriObject::Load(iload);
        return IO_ERROR;
    }
};
class FailingObjectDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return new FailingObject(); }
    const TCHAR* ClassName() override { return "FailingObject"; }
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    Class_ID ClassID() override { return kFailingClassID; }
    const TCHAR* Category() override { return "Test"; }
};
FailingObjectDesc gFailingDesc;

// One name per process: test programs of several builds may run at once.
std::filesystem::path TempPath(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("zava_scene_") + std::to_string(getpid()) + "_" + name + ".zvs");
}

std::vector<char> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& p, const std::vector<char>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file's permission bits.
unsigned FilePermissions(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

// What a test compares of the open scene.
std::string Describe() {
    std::string s;
    for (INode* n : GetCOREInterface()->AllNodes()) {
        s += std::string(n->GetName()) + "#" + std::to_string(n->GetHandle()) + "<" +
             (n->GetParentNode() ? n->GetParentNode()->GetName() : "") + ">;";
    }
    return s;
}

class SceneFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ip = GetCOREInterface();
        ip->ResetScene();
        theHold.Reset();
        AnimateOff();
        GetHostLog().Clear();
        if (!GetClassDirectory().FindClass(GEOMOBJECT_CLASS_ID, kFailingClassID))
            GetClassDirectory().AddClass(&gFailingDesc, -1, true);
    }
    void TearDown() override {
        ip->ResetScene();
        for (const char* name : {"roundtrip", "failing", "damaged", "raw"}) {
            std::error_code ec;
            std::filesystem::remove(TempPath(name), ec);
        }
    }

    // Two boxes sharing one mesh object and one material, a derived object on
    // that same mesh, a closed group inside an open one, user properties and
    // an animated transform.
    void BuildScene() {
        TriObject* shared = CreateNewTriObject();
        BuildBoxMesh(shared->mesh, Point3(0, 0, 0), Point3(1, 2, 3));
        shared->mesh.faceSel.Set(4);
        MultiMtl* multi = new MultiMtl(3);
        StdMat* red = new StdMat();
        red->SetDiffuse(Color(1, 0, 0));
        multi->SetSubMtl(0, red);
        multi->SetSubMtl(2, red);  // slot 1 stays empty

        a = ip->CreateObjectNode(shared, "A");
        b = ip->CreateObjectNode(shared, "B");
        a->SetMtl(multi);
        b->SetMtl(multi);
        derivedNode = ip->CreateObjectNode(CreateDerivedObject(shared), "Derived", a);
        a->SetUserPropBool("CorvaneWasHidden", TRUE);
        b->Hide(TRUE);
        b->Freeze(TRUE);
        b->SetWireColor(RGB(10, 20, 30));
        derivedNode->SetObjectOffsetTM(TransMatrix(Point3(0, 0, 2)));
        {
            AnimateOnGuard animate;
            a->SetNodeTM(160, ScaleMatrix(Point3(2, 3, 1)) * RotateZMatrix(1.0f) * TransMatrix(Point3(5, 0, 0)));
        }
        inner = GroupNodes({b}, "Inner", false);
        outer = GroupNodes({inner}, "Outer", true);
        ip->SetTime(320);
    }

    Interface* ip = nullptr;
    INode *a = nullptr, *b = nullptr, *derivedNode = nullptr, *inner = nullptr, *outer = nullptr;
};

}  // namespace

TEST_F(SceneFileTest, RoundTripKeepsTreeHandlesGroupsSharingAndTransforms) {
    BuildScene();
    const std::string before = Describe();
    const ULONG handleA = a->GetHandle(), handleB = b->GetHandle(), handleDerived = derivedNode->GetHandle();
    const ULONG handleInner = inner->GetHandle();
    const Matrix3 turningA = a->GetNodeTM(80);
    const auto path = TempPath("roundtrip");
    ASSERT_EQ(SaveSceneFile(path.string()), IO_OK);

    ip->ResetScene();
    ASSERT_EQ(LoadSceneFile(path.string()), IO_OK)
        << (GetHostLog().Entries().empty() ? "" : GetHostLog().Entries().back().text);
    EXPECT_EQ(Describe(), before);
    EXPECT_EQ(ip->GetTime(), 320);

    INode* la = ip->GetINodeByHandle(handleA);
    INode* lb = ip->GetINodeByHandle(handleB);
    INode* ld = ip->GetINodeByHandle(handleDerived);
    INode* linner = ip->GetINodeByHandle(handleInner);
    ASSERT_TRUE(la && lb && ld && linner);
    EXPECT_STREQ(la->GetName(), "A");
    // Groups: B is in the closed group Inner, which sits in the open group Outer.
    EXPECT_TRUE(lb->IsGroupMember());
    EXPECT_TRUE(linner->IsGroupHead());
    EXPECT_FALSE(linner->IsOpenGroupHead());
    EXPECT_TRUE(linner->GetParentNode()->IsOpenGroupHead());
    EXPECT_EQ(FindOutermostClosedGroupHead(lb), linner);
    // Display state and user properties.
    EXPECT_TRUE(lb->IsHidden());
    EXPECT_TRUE(lb->IsFrozen());
    EXPECT_EQ(lb->GetWireColor(), RGB(10, 20, 30));
    BOOL wasHidden = FALSE;
    EXPECT_TRUE(la->GetUserPropBool("CorvaneWasHidden", wasHidden));
    EXPECT_TRUE(wasHidden);
    // Objects that were shared are shared again: one mesh object under A, B
    // and the derived object; one material under A and B.
    auto* meshObject = dynamic_cast<TriObject*>(la->GetObjectRef());
    ASSERT_NE(meshObject, nullptr);
    EXPECT_EQ(lb->GetObjectRef(), meshObject);
    auto* derived = dynamic_cast<IDerivedObject*>(ld->GetObjectRef());
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(derived->GetObjRef(), meshObject);
    EXPECT_EQ(meshObject->mesh.getNumFaces(), 12);
    EXPECT_TRUE(meshObject->mesh.faceSel[4]);
    EXPECT_EQ(meshObject->mesh.getNumMapVerts(1), 8);
    EXPECT_EQ(meshObject->mesh.getFaceMtlIndex(11), 5);
    auto* multi = dynamic_cast<MultiMtl*>(la->GetMtl());
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(lb->GetMtl(), multi);
    ASSERT_EQ(multi->NumSubMtls(), 3);
    EXPECT_EQ(multi->GetSubMtl(1), nullptr);
    EXPECT_EQ(multi->GetSubMtl(0), multi->GetSubMtl(2));
    EXPECT_EQ(multi->GetSubMtl(0)->GetDiffuse().r, 1.0f);
    // Transforms, with the keys and the object offset.
    Interval valid = FOREVER;
    Matrix3 tm = ld->GetObjectTM(80, &valid);
    EXPECT_NEAR(tm.GetTrans().x, 2.5f, 1e-4f);
    EXPECT_NEAR(tm.GetTrans().z, 2.0f, 1e-4f);
    EXPECT_TRUE(valid == Interval(80, 80));
    // Rotation and scale keys: A turns and grows between its keys as before.
    const Matrix3 loadedA = la->GetNodeTM(80);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(loadedA.GetRow(r)[c], turningA.GetRow(r)[c], 1e-5f) << r << c;
    EXPECT_EQ(la->GetTMController()->RotationController()->NumKeys(), 2);
    EXPECT_EQ(la->GetTMController()->ScaleController()->NumKeys(), 2);
    // New nodes never take a loaded handle.
    INode* fresh = ip->CreateObjectNode(nullptr, "Fresh");
    for (INode* n : ip->AllNodes())
        if (n != fresh) {
            EXPECT_NE(n->GetHandle(), fresh->GetHandle());
        }
}

TEST_F(SceneFileTest, ObjectLoadErrorsAreLoggedAndLoadingGoesOnWithoutUndo) {
    FailingObject* failing = new FailingObject();
    BuildBoxMesh(failing->mesh, Point3(0, 0, 0), Point3(1, 1, 1));
    ip->CreateObjectNode(failing, "Failing");
    ip->CreateObjectNode(CreateNewTriObject(), "Fine");
    const auto path = TempPath("failing");
    ASSERT_EQ(SaveSceneFile(path.string()), IO_OK);

    ip->ResetScene();
    theHold.Begin();
    ip->CreateObjectNode(nullptr, "Before")->SetName("Still before");
    theHold.Accept("Before load");
    for (DWORD sub : {1u, 2u}) {
        theHold.Begin();
        ip->GetINodeByName("Still before")->AddAppDataChunk(Class_ID(0x5ca1, 0x5ca1), 0, sub, 1, std::calloc(1, 1));
        theHold.Accept("AppData");
    }
    ASSERT_TRUE(theHold.Undo());
    ASSERT_GE(theHold.NumUndoSteps(), 1);
    ASSERT_EQ(theHold.NumRedoSteps(), 1);
    GetHostLog().Clear();
    ASSERT_EQ(LoadSceneFile(path.string()), IO_OK);
    ASSERT_NE(ip->GetINodeByName("Failing"), nullptr);
    ASSERT_NE(ip->GetINodeByName("Fine"), nullptr);
    EXPECT_EQ(ip->GetINodeByName("Before"), nullptr);
    // The object kept what it read; its failure is in the log.
    auto* loaded = dynamic_cast<FailingObject*>(ip->GetINodeByName("Failing")->GetObjectRef());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->mesh.getNumFaces(), 12);
    bool logged = false;
    for (const LogRecord& r : GetHostLog().Entries())
        if (r.text.find("FailingObject") != std::string::npos) logged = true;
    EXPECT_TRUE(logged);
    // Nothing was held while loading, and the scene that went took its undo
    // and redo history along.
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    EXPECT_EQ(theHold.NumRedoSteps(), 0);
    EXPECT_EQ(theHold.NumPendingRecords(), 0);
}

TEST_F(SceneFileTest, DamagedFilesAreRefusedAndTheOpenSceneStays) {
    BuildScene();
    // A refused file keeps the open scene's history too.
    theHold.Begin();
    ip->CreateObjectNode(nullptr, "Held")->AddAppDataChunk(Class_ID(0x5ca1, 0x5ca1), 0, 1, 1, std::calloc(1, 1));
    theHold.Accept("Held");
    const int steps = theHold.NumUndoSteps();
    ASSERT_GT(steps, 0);
    const auto path = TempPath("damaged");
    ASSERT_EQ(SaveSceneFile(path.string()), IO_OK);
    const std::vector<char> good = ReadFile(path);
    const std::vector<std::uint8_t> stream = ReadSceneStream(path);
    ASSERT_GT(stream.size(), 100u);
    const std::string before = Describe();
    int opened = 0;
    auto countOpen = [](void* param, NotifyInfo*) { ++*static_cast<int*>(param); };
    RegisterNotification(countOpen, &opened, NOTIFY_FILE_PRE_OPEN);

    // The file cut short anywhere: never a scene.
    for (size_t len : {size_t(0), size_t(8), good.size() / 3, good.size() / 2, good.size() - 1}) {
        WriteFile(path, std::vector<char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len)));
        EXPECT_EQ(LoadSceneFile(path.string()), IO_ERROR) << len;
        EXPECT_EQ(Describe(), before);
    }
    // A missing file and a file that is not a compound file.
    EXPECT_EQ(LoadSceneFile(TempPath("missing").string()), IO_ERROR);
    WriteFile(path, std::vector<char>(512, 'x'));
    EXPECT_EQ(LoadSceneFile(path.string()), IO_ERROR);

    // The scene stream cut short at many points.
    const auto raw = TempPath("raw");
    for (size_t len = 0; len < stream.size(); len += std::max<size_t>(1, stream.size() / 97)) {
        ASSERT_TRUE(WriteRawSceneFile(
            raw, std::vector<std::uint8_t>(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(len))));
        EXPECT_EQ(LoadSceneFile(raw.string()), IO_ERROR) << len;
    }
    EXPECT_EQ(Describe(), before);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(theHold.NumUndoSteps(), steps);

    // Bytes of the stream changed one at a time: whatever a change does, the
    // load ends cleanly, and when it refuses the file the scene is the same.
    for (size_t i = 0; i < stream.size(); i += std::max<size_t>(1, stream.size() / 250)) {
        std::vector<std::uint8_t> damaged = stream;
        damaged[i] ^= static_cast<std::uint8_t>(0x5A + i);
        ASSERT_TRUE(WriteRawSceneFile(raw, damaged));
        const std::string current = Describe();
        if (LoadSceneFile(raw.string()) == IO_ERROR) {
            EXPECT_EQ(Describe(), current) << i;
        }
    }
    UnRegisterNotification(countOpen, &opened, NOTIFY_FILE_PRE_OPEN);

    // The intact stream still loads.
    ASSERT_TRUE(WriteRawSceneFile(raw, stream));
    EXPECT_EQ(LoadSceneFile(raw.string()), IO_OK);
    EXPECT_EQ(Describe(), before);
}

// Rotation and scale keys save, load and clone whole; a damaged key chunk or a
// value that is not a number fails the load and leaves the keys as they were;
// the constant scale that older files stored beside the node transform is
// read into its scale controller.
TEST_F(SceneFileTest, TransformKeysSaveLoadCloneAndRefuseDamage) {
    auto* rot = new KeyframeRotationControl;
    auto* scl = new KeyframeScaleControl;
    {
        AnimateOnGuard animate;
        Quat q = QFromAngAxis(1.0f, Point3(0, 1, 1));
        rot->SetValue(160, &q);
        Point3 s(2, 3, -1);
        scl->SetValue(320, &s);
    }
    MemorySave rotSave, sclSave;
    ASSERT_EQ(rot->Save(&rotSave), IO_OK);
    ASSERT_EQ(scl->Save(&sclSave), IO_OK);

    auto* rotBack = new KeyframeRotationControl;
    auto* sclBack = new KeyframeScaleControl;
    MemoryLoad rotLoad(rotSave.Bytes()), sclLoad(sclSave.Bytes());
    ASSERT_EQ(rotBack->Load(&rotLoad), IO_OK);
    ASSERT_EQ(sclBack->Load(&sclLoad), IO_OK);
    auto* rotClone = static_cast<KeyframeRotationControl*>(rot->CloneControl());
    for (KeyframeRotationControl* c : {rotBack, rotClone}) {
        ASSERT_EQ(c->NumKeys(), 2);
        EXPECT_EQ(c->GetKeyTime(1), 160);
        EXPECT_TRUE(c->Evaluate(100).Equals(rot->Evaluate(100)));
    }
    ASSERT_EQ(sclBack->NumKeys(), 2);
    EXPECT_EQ(sclBack->Evaluate(160), scl->Evaluate(160));
    Quat other = IdentQuat();
    rotClone->SetValue(160, &other);  // the clone keeps keys of its own
    EXPECT_FALSE(rot->Evaluate(160).Equals(other));

    // Damage: keys chunk with a ragged tail; a constant that is not a number.
    std::vector<std::uint8_t> ragged, notANumber;
    AppendRawChunk(ragged, 0x0110, std::vector<std::uint8_t>(20 + 7, 0));
    std::vector<std::uint8_t> nan(16, 0);
    StoreLE32(&nan[0], 0x7fc00000u);
    AppendRawChunk(notANumber, 0x0100, nan);
    for (const auto& bytes : {ragged, notANumber}) {
        MemoryLoad load(bytes);
        EXPECT_EQ(rotBack->Load(&load), IO_ERROR);
        ASSERT_EQ(rotBack->NumKeys(), 2);
        EXPECT_TRUE(rotBack->Evaluate(100).Equals(rot->Evaluate(100)));
    }

    // A node transform of an older file: its scale as chunk 0x0080.
    auto* tm = new NodeTransformControl;
    std::vector<std::uint8_t> oldScale(12), oldFile;
    const float factors[3] = {2, 3, 4};
    std::memcpy(oldScale.data(), factors, sizeof factors);
    AppendRawChunk(oldFile, 0x0080, oldScale);
    MemoryLoad oldLoad(oldFile);
    ASSERT_EQ(tm->Load(&oldLoad), IO_OK);
    Matrix3 value;
    Interval valid = FOREVER;
    tm->GetValue(0, &value, valid);
    EXPECT_EQ(value.GetRow(0), Point3(2, 0, 0));
    EXPECT_EQ(value.GetRow(2), Point3(0, 0, 4));
    for (ReferenceTarget* c : std::initializer_list<ReferenceTarget*>{rot, scl, rotBack, sclBack, rotClone, tm})
        c->DeleteMe();
}

// A node transform in the earlier layout (a float rotation about z, no scale
// controller) loads: the rotation stays a float, and the empty scale slot gets
// a unit scale controller. (The earlier constant-scale chunk is read in
// TransformKeysSaveLoadCloneAndRefuseDamage.)
TEST_F(SceneFileTest, EarlierTransformLayoutLoads) {
    INode* node = ip->CreateObjectNode(nullptr, "Earlier");
    NodeTransformControl* tm = node->GetTMController();
    Control* angle = NewDefaultFloatController();
    float a = 0.75f;
    angle->SetValue(0, &a);
    tm->ReplaceReference(3, angle);
    tm->ReplaceReference(4, nullptr);
    node->SetNodeTM(0, RotateZMatrix(0.75f) * TransMatrix(Point3(1, 2, 3)));
    const ULONG handle = node->GetHandle();
    const auto path = TempPath("roundtrip");
    ASSERT_EQ(SaveSceneFile(path.string()), IO_OK);
    ip->ResetScene();
    ASSERT_EQ(LoadSceneFile(path.string()), IO_OK);
    INode* loaded = ip->GetINodeByHandle(handle);
    ASSERT_NE(loaded, nullptr);
    Control* rotation = loaded->GetTMController()->RotationController();
    ASSERT_NE(rotation, nullptr);
    EXPECT_EQ(rotation->SuperClassID(), CTRL_FLOAT_CLASS_ID);
    ASSERT_NE(loaded->GetTMController()->ScaleController(), nullptr);
    const Matrix3 expected = RotateZMatrix(0.75f) * TransMatrix(Point3(1, 2, 3));
    const Matrix3 got = loaded->GetNodeTM(0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.GetRow(r)[c], expected.GetRow(r)[c], 1e-5f) << r << c;
}

// The scene counts as modified after any node, transform or parameter edit,
// and as clean again once it is saved, loaded or reset.
TEST_F(SceneFileTest, EditsMarkTheSceneModifiedUntilSavedLoadedOrReset) {
    EXPECT_FALSE(ip->IsSceneModified());
    BuildScene();
    EXPECT_TRUE(ip->IsSceneModified());
    ASSERT_EQ(SaveSceneFile(TempPath("roundtrip").string()), IO_OK);
    EXPECT_FALSE(ip->IsSceneModified());

    // AppData is saved with the scene: a chunk put or removed is an edit.
    a->AddAppDataChunk(Class_ID(0x51, 0x52), 0x53, 1, 4, std::malloc(4));
    EXPECT_TRUE(ip->IsSceneModified());
    ASSERT_EQ(SaveSceneFile(TempPath("roundtrip").string()), IO_OK);
    ASSERT_TRUE(a->RemoveAppDataChunk(Class_ID(0x51, 0x52), 0x53, 1));
    EXPECT_TRUE(ip->IsSceneModified());
    ASSERT_EQ(SaveSceneFile(TempPath("roundtrip").string()), IO_OK);

    a->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));  // through the transform's controllers
    EXPECT_TRUE(ip->IsSceneModified());
    ASSERT_EQ(LoadSceneFile(TempPath("roundtrip").string()), IO_OK);
    EXPECT_FALSE(ip->IsSceneModified());

    NoteSceneEdit();  // what a parameter block or a controller does on any edit
    EXPECT_TRUE(ip->IsSceneModified());
    ip->ResetScene();
    EXPECT_FALSE(ip->IsSceneModified());
}

// A refusal names its cause as the report's first problem: a file that is
// not there, a file that is no compound file, a header of a later format
// version (also one whose later header is longer), a header of no version
// this host wrote. The open scene stays in every case.
TEST_F(SceneFileTest, RefusalsNameTheirCause) {
    BuildScene();
    const auto path = TempPath("raw");
    ASSERT_EQ(SaveSceneFile(path.string()), IO_OK);
    const std::vector<std::uint8_t> stream = ReadSceneStream(path);
    // The header chunk opens the stream: id 0x5000, length 26 (6 + 20), version.
    ASSERT_GE(stream.size(), 26u);
    ASSERT_EQ(stream[0] | stream[1] << 8, 0x5000);
    ASSERT_EQ(stream[2], 26);
    auto withVersion = [&](std::uint32_t version, std::size_t extra) {
        std::vector<std::uint8_t> s = stream;
        for (int i = 0; i < 4; ++i) s[6 + i] = std::uint8_t(version >> (8 * i));
        s.insert(s.begin() + 26, extra, std::uint8_t(0xee));
        s[2] = std::uint8_t(26 + extra);
        return s;
    };
    const std::string before = Describe();

    struct Case {
        const char* what;
        std::function<void()> make;  // writes the file at `path` (or removes it)
        std::string expected;
        const char* never;
    } cases[] = {
        {"missing", [&] { std::filesystem::remove(path); }, "the file does not exist", "compound"},
        {"no compound file", [&] { WriteFile(path, std::vector<char>(512, 'x')); }, "not a scene file",
         "does not exist"},
        {"newer version", [&] { ASSERT_TRUE(WriteRawSceneFile(path, withVersion(kSceneFormatVersion + 1, 0))); },
         "written by a newer version of the program (scene format " + std::to_string(kSceneFormatVersion + 1) +
             "; this one reads format " + std::to_string(kSceneFormatVersion) + ")",
         "damaged"},
        {"newer version, longer header",
         [&] { ASSERT_TRUE(WriteRawSceneFile(path, withVersion(kSceneFormatVersion + 7, 12))); },
         "written by a newer version of the program (scene format " + std::to_string(kSceneFormatVersion + 7) + ";",
         "damaged"},
        {"version 0", [&] { ASSERT_TRUE(WriteRawSceneFile(path, withVersion(0, 0))); },
         "the scene header is missing or damaged", "newer"},
        {"this version, longer header",
         [&] { ASSERT_TRUE(WriteRawSceneFile(path, withVersion(kSceneFormatVersion, 4))); },
         "the scene header is missing or damaged", "newer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        SceneLoadReport report;
        EXPECT_EQ(LoadSceneFile(path.string(), &report), IO_ERROR);
        ASSERT_FALSE(report.problems.empty());
        EXPECT_NE(report.problems.front().find(c.expected), std::string::npos) << report.problems.front();
        EXPECT_EQ(report.problems.front().find(c.never), std::string::npos) << report.problems.front();
        EXPECT_EQ(Describe(), before);
    }
    // The intact stream still loads.
    ASSERT_TRUE(WriteRawSceneFile(path, stream));
    EXPECT_EQ(LoadSceneFile(path.string()), IO_OK);
}

// A save replaces a file only as writing it in place would. A file without
// write permission (0444, protected from root too) is refused as read-only and
// stays byte for byte with its mode; a writable file is replaced and keeps its
// mode (0640, not the scratch file's); a save into a folder that is not there,
// or (for a user root does not override) one that is read-only, names the
// system's cause. No refusal leaves a scratch file beside the target, and
// each is logged naming the file and its cause.
TEST_F(SceneFileTest, SavesKeepProtectedFilesAndPermissionsAndNameTheirCause) {
    BuildScene();
    TestFolder::Folder folder("zava_scene_save");
    const std::vector<char> earlier(300, 'e');  // what the user's file held before

    const std::string locked = folder / "locked.zvs";
    WriteFile(locked, earlier);
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    const std::string kept = folder / "kept.zvs";
    WriteFile(kept, earlier);
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    const std::string readOnlyFolder = folder / "sealed";
    std::filesystem::create_directory(readOnlyFolder);
    ASSERT_EQ(chmod(readOnlyFolder.c_str(), 0555), 0);

    struct Refusal {
        std::string path, cause;
    };
    std::vector<Refusal> refusals{{locked, "the file is read-only"},
                                  {folder / "no-such-folder/scene.zvs", "No such file or directory"}};
    // Root writes into any folder; only another user is refused there.
    if (geteuid() != 0) refusals.push_back({readOnlyFolder + "/scene.zvs", "Permission denied"});
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.path);
        GetHostLog().Clear();
        EXPECT_EQ(SaveSceneFile(r.path), IO_ERROR);
        ASSERT_FALSE(GetHostLog().Entries().empty());
        EXPECT_EQ(GetHostLog().Entries().back().text, r.path + ": " + r.cause);
    }
    EXPECT_TRUE(ReadFile(locked) == earlier) << "the read-only file was replaced";
    EXPECT_EQ(FilePermissions(locked), 0444u);

    EXPECT_EQ(SaveSceneFile(kept), IO_OK);
    EXPECT_EQ(FilePermissions(kept), 0640u);
    EXPECT_FALSE(ReadFile(kept) == earlier) << "the writable file was not replaced";
    EXPECT_EQ(LoadSceneFile(kept), IO_OK);

    // Only the three entries made here remain.
    ASSERT_EQ(chmod(readOnlyFolder.c_str(), 0755), 0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept.zvs", "locked.zvs", "sealed"}));
    EXPECT_TRUE(std::filesystem::is_empty(readOnlyFolder));
}

// A save onto a disk that fills while the scene's stream is written (here a
// file size limit, which the system refuses as a full disk is refused): the
// save fails naming the system's cause, the scene file it would replace
// stays byte for byte, and no scratch file is left beside it. The stream is
// large enough to go to the file as it is written; it is built in memory
// (no scratch file), so the file being saved is the first to fill.
TEST_F(SceneFileTest, ASaveOntoAFullDiskNamesTheCauseAndKeepsTheFile) {
    BuildScene();
    std::vector<char> noise(std::size_t{3} << 20);
    std::uint32_t x = 12345;
    for (char& c : noise) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    void* data = std::malloc(noise.size());
    std::memcpy(data, noise.data(), noise.size());
    a->AddAppDataChunk(Class_ID(0x5ca1, 0x5ca2), 0, 1, static_cast<DWORD>(noise.size()), data);
    TestFolder::Folder folder("zava_scene_full");
    const std::string kept = folder / "kept.zvs";
    const std::vector<char> earlier(300, 'e');
    WriteFile(kept, earlier);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1u << 20, 1u << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        FailTemporaryFilesForTesting(true);
        std::string why;
        const IOResult result = SaveSceneFile(kept, &why);
        const std::string line = std::to_string(int(result)) + "|" + why + "|" +
                                 (GetHostLog().Entries().empty() ? "" : GetHostLog().Entries().back().text);
        (void)!write(pipeFds[1], line.data(), line.size());
        _exit(0);
    }
    close(pipeFds[1]);
    std::string line;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) line.append(buffer, std::size_t(n));
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string cause = "the file could not be written: File too large";
    EXPECT_EQ(line, std::to_string(int(IO_ERROR)) + "|" + cause + "|" + kept + ": " + cause);
    EXPECT_TRUE(ReadFile(kept) == earlier) << "the file was replaced";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"kept.zvs"});

    // With room on the disk the same scene saves, and loads back.
    EXPECT_EQ(SaveSceneFile(kept), IO_OK);
    EXPECT_GT(std::filesystem::file_size(kept), std::uintmax_t{3} << 20);
    EXPECT_EQ(LoadSceneFile(kept), IO_OK);
}
