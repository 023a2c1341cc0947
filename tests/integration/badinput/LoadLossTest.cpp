// What a damaged reference list costs a loaded scene, and what is said of it:
//   - a Geometry sub-operator whose reference list no longer names its
//     "Parameters" block loads with a block of its class's defaults, the
//     loss named once as a warning; its Data View paints without reaching
//     an assertion, and a save keeps the sub-operator with its block;
//   - a parameter block's reference list naming a node where the block holds
//     a controller is refused as damaged before any assertion is reached;
//   - every command that opens a scene without a screen prints the same
//     "zavahost COMMAND: warning: ..." lines for the same lost parts.
// The damaged files are made here: a demo scene saved, its chunks changed.
//
// Its names live in a namespace of their own: this source may share a
// translation unit with the folder's other tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/DemoScene.h"
#include "app/EditSession.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/base/Assert.h"
#include "host/object/ChunkFormat.h"
#include "host/object/ClassDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamTypes.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SceneStreams.h"

namespace load_loss {

namespace fs = std::filesystem;

using badinput::kPlugins;
using badinput::kProgram;

constexpr Class_ID kGeometryID(0x43ca0713, 0x21083d00);
constexpr SClass_ID kSubOperatorSuper = 0x200;

struct Folder {
    explicit Folder(const char* tag)
        : path(fs::temp_directory_path() / (std::string("zava_load_loss_") + tag + "_" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path / "config");
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

struct Outcome {
    int status = -1;  // the exit code; 128 + n for signal n
    std::string err;
};

// "zavahost ARGS --plugins DIR" without a display, its own configuration
// folder, the host log copied to standard error.
Outcome Zavahost(const Folder& folder, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"timeout", "120", kProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.insert(argv.end(), {"--plugins", kPlugins});
    const ProgramRun::Result r =
        ProgramRun::Run(argv, (folder.path / "zavahost").string(),
                        {"DISPLAY", "ZAVA_LOG_STDERR=1", "XDG_CONFIG_HOME=" + (folder.path / "config").string()});
    Outcome run;
    run.status = r.signal != 0 ? 128 + r.signal : r.exitCode;
    run.err = r.err;
    return run;
}

// The lines of `text` that start with `prefix`, without it.
std::vector<std::string> LinesAfter(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    return found;
}

// ---- the chunks of a scene stream ----

struct Chunk {
    std::uint16_t id = 0;
    std::size_t data = 0, end = 0;  // content [data, end)
    bool container = false;
};

std::vector<Chunk> Children(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to) {
    std::vector<Chunk> out;
    while (from + kChunkHeaderSize <= to) {
        const std::uint32_t length = LoadLE32(&b[from + 2]);
        const std::size_t size = length & kChunkLengthMask;
        if (size < kChunkHeaderSize || from + size > to) break;
        out.push_back({LoadLE16(&b[from]), from + kChunkHeaderSize, from + size, (length & kChunkContainerBit) != 0});
        from += size;
    }
    return out;
}

const Chunk* FindChild(const std::vector<Chunk>& chunks, std::uint16_t id) {
    for (const Chunk& c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

// One object of the object list: its class and where the object indices of
// its reference list lie (every slot of a dense list; the slots a sparse
// list names).
struct StreamObject {
    Class_ID classID;
    std::vector<std::size_t> slots;  // offsets of the int32 object indices
};

// The objects of a scene stream in index order.
std::vector<StreamObject> ObjectsOf(const std::vector<std::uint8_t>& b) {
    std::vector<StreamObject> objects;
    const std::vector<Chunk> top = Children(b, 0, b.size());
    const Chunk* section = FindChild(top, kObjectSectionChunk);
    if (!section) return objects;
    const std::vector<Chunk> parts = Children(b, section->data, section->end);
    const Chunk* directory = FindChild(parts, kClassDirectoryChunk);
    const Chunk* list = FindChild(parts, kObjectListChunk);
    if (!directory || !list) return objects;
    std::vector<Class_ID> classes;
    for (const Chunk& entry : Children(b, directory->data, directory->end)) {
        if (entry.id != kClassEntryChunk) continue;
        Class_ID id;
        for (const Chunk& part : Children(b, entry.data, entry.end))
            if (part.id == kClassIdChunk && part.end - part.data >= 16)
                id = Class_ID(LoadLE32(&b[part.data + 4]), LoadLE32(&b[part.data + 8]));
        classes.push_back(id);
    }
    for (const Chunk& object : Children(b, list->data, list->end)) {
        StreamObject o;
        if (object.id < classes.size()) o.classID = classes[object.id];
        if (object.container) {
            for (const Chunk& part : Children(b, object.data, object.end)) {
                if (part.id == kDenseRefListChunk) {
                    for (std::size_t at = part.data; at + 4 <= part.end; at += 4) o.slots.push_back(at);
                } else if (part.id == kSparseRefListChunk) {  // count, then (slot, object) pairs
                    for (std::size_t at = part.data + 4; at + 8 <= part.end; at += 8) o.slots.push_back(at + 4);
                }
            }
        }
        objects.push_back(std::move(o));
    }
    return objects;
}

// ---- the scene ----

void BuildGeometryDemo() {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    const DemoSceneEntry* entry = FindDemoScene("geometry");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->build(4, 5, error), nullptr) << error;
}

// The Geometry sub-operator of the open scene's Data Test "Inside".
ReferenceTarget* InsideGeometry() {
    INode* node = DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), "Inside");
    IParamBlock2* control = node && node->GetObjectRef() ? node->GetObjectRef()->GetParamBlock(0) : nullptr;
    if (!control) return nullptr;
    for (int i = 0; i < control->Count(RADudeda::kCtl_SubOperators); ++i) {
        ReferenceTarget* item = control->GetReferenceTarget(RADudeda::kCtl_SubOperators, 0, i);
        if (item && item->ClassID() == kGeometryID) return item;
    }
    return nullptr;
}

// The offset, in a scene stream, of the type in the info chunk (0x0211:
// short id, int type, int count) of an int parameter `id` whose values
// chunk (0x0212) holds the one int `value`; npos when there is none.
std::size_t IntParamTypeAt(const std::vector<std::uint8_t>& b, short id, int value) {
    for (std::size_t at = 0; at + 26 <= b.size(); ++at) {
        if (LoadLE16(&b[at]) != 0x0211 || LoadLE32(&b[at + 2]) != 16) continue;
        if (LoadLE16(&b[at + 6]) != std::uint16_t(id) || LoadLE32(&b[at + 8]) != std::uint32_t(TYPE_INT) ||
            LoadLE32(&b[at + 12]) != 1)
            continue;
        if (LoadLE16(&b[at + 16]) == 0x0212 && LoadLE32(&b[at + 18]) == 10 &&
            LoadLE32(&b[at + 22]) == std::uint32_t(value))
            return at + 8;
    }
    return std::string::npos;
}

// The geometry demo saved at `file`, then its Geometry's reference list
// made to name no "Parameters" block (slot 0 holds -1, "no reference").
// With `alsoRepeats`, the Data Test's "Repeats" (saved as 7) is stored as a
// float too, a second part lost (that block keeps its default there).
void SaveGeometryWithoutItsBlock(const fs::path& file, bool alsoRepeats = false) {
    BuildGeometryDemo();
    ASSERT_NE(InsideGeometry(), nullptr);
    if (alsoRepeats) {
        INode* node = DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), "Inside");
        ASSERT_NE(node, nullptr);
        node->GetObjectRef()->GetParamBlock(0)->SetValue(RADudeda::kCtl_Repeats, 0, 7);
    }
    ASSERT_EQ(SaveSceneFile(file.string()), IO_OK);
    std::vector<std::uint8_t> stream = ReadSceneStream(file);
    if (alsoRepeats) {
        const std::size_t type = IntParamTypeAt(stream, RADudeda::kCtl_Repeats, 7);
        ASSERT_NE(type, std::string::npos);
        StoreLE32(&stream[type], std::uint32_t(TYPE_FLOAT));
    }
    int cut = 0;
    for (const StreamObject& o : ObjectsOf(stream))
        if (o.classID == kGeometryID && !o.slots.empty()) {
            StoreLE32(&stream[o.slots[0]], 0xFFFFFFFFu);
            ++cut;
        }
    ASSERT_EQ(cut, 1);
    ASSERT_TRUE(WriteRawSceneFile(file, stream));
}

std::string LastAssertionText() {
    return AssertionReports().empty() ? std::string() : AssertionReports().back().expression;
}

// The block is lost from the list: the sub-operator gets its class's default
// block, the loss is told, the Data View paints it, and a save keeps it.
TEST(LoadLoss, AGeometryThatLostItsBlockGetsTheDefaultBlockAndTheLossIsTold) {
    Folder folder("geometry");
    const fs::path scene = folder.path / "geometry.zvs";
    SaveGeometryWithoutItsBlock(scene);
    if (HasFatalFailure()) return;

    // What a new Geometry holds: the defaults the loaded one must show.
    ClassDesc* geometryClass = GetClassDirectory().FindClass(kSubOperatorSuper, kGeometryID);
    ASSERT_NE(geometryClass, nullptr);
    auto* fresh = static_cast<ReferenceTarget*>(static_cast<Animatable*>(geometryClass->Create(FALSE)));
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh->GetParamBlock(0), nullptr);
    const int defaultType = fresh->GetParamBlock(0)->GetInt(0);
    fresh->DeleteMe();
    ASSERT_NE(defaultType, 8) << "the saved Type (Inside Objects) must differ from the default";

    GetCOREInterface()->ResetScene();
    const int assertionsBefore = AssertionCount();
    SceneLoadReport report;
    ASSERT_EQ(LoadSceneFile(scene.string(), &report), IO_OK);
    ReferenceTarget* geometry = InsideGeometry();
    ASSERT_NE(geometry, nullptr);
    IParamBlock2* block = geometry->GetParamBlock(0);
    ASSERT_NE(block, nullptr) << "the sub-operator was left without its Parameters block";
    EXPECT_EQ(block->GetInt(0), defaultType);
    EXPECT_NE(geometry->GetParamBlock(1), nullptr) << "the Inputs block is kept";
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_NE(report.problems[0].find("Geometry"), std::string::npos) << report.problems[0];
    EXPECT_NE(report.problems[0].find("Parameters"), std::string::npos) << report.problems[0];
    EXPECT_EQ(AssertionCount(), assertionsBefore) << LastAssertionText();

    // Saved again and loaded: the sub-operator is there with a block, and
    // nothing more is lost.
    const fs::path again = folder.path / "again.zvs";
    ASSERT_EQ(SaveSceneFile(again.string()), IO_OK);
    GetCOREInterface()->ResetScene();
    SceneLoadReport second;
    ASSERT_EQ(LoadSceneFile(again.string(), &second), IO_OK);
    ASSERT_NE(InsideGeometry(), nullptr);
    ASSERT_NE(InsideGeometry()->GetParamBlock(0), nullptr);
    EXPECT_EQ(InsideGeometry()->GetParamBlock(0)->GetInt(0), defaultType);
    EXPECT_TRUE(second.problems.empty()) << second.problems.front();
    GetCOREInterface()->ResetScene();

    // The Data View of "Inside" painted headless: no assertion.
    std::vector<std::string> boxes;
    GetCOREInterface()->GetMAXHWnd();
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    {
        EditSession session;
        EditOptions options;
        options.scene = scene.string();
        options.operatorName = "Inside";
        options.plugins = kPlugins;
        options.backend = EditOptions::Backend::Headless;
        std::string error;
        ASSERT_EQ(session.Open(options, error), kEditOpened) << error;
        const int paintBefore = AssertionCount();
        for (int i = 0; i < 3; ++i) {
            session.Step();
            ui::PaintAll();
        }
        EXPECT_NE(session.CurrentDataView(), nullptr);
        EXPECT_EQ(AssertionCount(), paintBefore) << LastAssertionText();
        session.Close();
    }
    ui::SetMessageBoxResponder(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Parameters"), std::string::npos) << boxes[0];

    // The program: one warning naming the loss, no assertion.
    const Outcome run = Zavahost(folder, {"run", scene.string(), "--frames", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> warnings = LinesAfter(run.err, "zavahost run: warning: ");
    ASSERT_EQ(warnings.size(), 1u) << run.err;
    EXPECT_NE(warnings[0].find("Geometry"), std::string::npos) << warnings[0];
    EXPECT_EQ(run.err.find("Assertion failed"), std::string::npos) << run.err;
}

// A parameter block's reference list naming a node where the block holds a
// controller: the node never reaches the slot and no assertion is reached.
// The block's own list of its parameters still names the controller, so the
// file loads whole with the controller in its slot.
TEST(LoadLoss, ANodeNamedForAControllerSlotIsRefusedWithoutAssertion) {
    Folder folder("controller");
    const fs::path scene = folder.path / "controller.zvs";
    BuildGeometryDemo();
    ReferenceTarget* geometry = InsideGeometry();
    ASSERT_NE(geometry, nullptr);
    IParamBlock2* block = geometry->GetParamBlock(0);
    ASSERT_NE(block, nullptr);
    // The block's first float parameter is animated: a controller slot.
    ParamID animated = -1;
    for (int i = 0; i < block->NumParams() && animated < 0; ++i)
        if (IsFloatParamType(block->GetParameterType(block->IndextoID(i)))) animated = block->IndextoID(i);
    ASSERT_GE(animated, 0);
    Control* controller = NewDefaultFloatController();
    ASSERT_TRUE(block->SetController(animated, 0, controller));
    const Class_ID controllerClass = controller->ClassID();
    const Class_ID blockClass = block->ClassID();
    INode* someNode = DemoRunFixtures::FindNodeNamed(GetCOREInterface()->GetRootNode(), "Inside");
    ASSERT_NE(someNode, nullptr);
    const Class_ID nodeClass = someNode->ClassID();
    ASSERT_EQ(SaveSceneFile(scene.string()), IO_OK);

    // The block's slot that names the controller is made to name a node.
    std::vector<std::uint8_t> stream = ReadSceneStream(scene);
    const std::vector<StreamObject> objects = ObjectsOf(stream);
    int nodeIndex = -1;
    for (std::size_t i = 0; i < objects.size() && nodeIndex < 0; ++i)
        if (objects[i].classID == nodeClass) nodeIndex = int(i);
    ASSERT_GE(nodeIndex, 0);
    int changed = 0;
    for (const StreamObject& o : objects)
        for (std::size_t at : o.classID == blockClass ? o.slots : std::vector<std::size_t>{}) {
            const std::int32_t target = std::int32_t(LoadLE32(&stream[at]));
            if (changed == 0 && target >= 0 && target < int(objects.size()) &&
                objects[std::size_t(target)].classID == controllerClass) {
                StoreLE32(&stream[at], std::uint32_t(nodeIndex));
                ++changed;
            }
        }
    ASSERT_EQ(changed, 1);
    ASSERT_TRUE(WriteRawSceneFile(scene, stream));

    GetCOREInterface()->ResetScene();
    const int assertionsBefore = AssertionCount();
    SceneLoadReport report;
    EXPECT_EQ(LoadSceneFile(scene.string(), &report), IO_OK);
    EXPECT_EQ(AssertionCount(), assertionsBefore) << LastAssertionText();
    ReferenceTarget* loaded = InsideGeometry();
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetParamBlock(0), nullptr);
    Control* held = loaded->GetParamBlock(0)->GetController(animated);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->ClassID(), controllerClass);
    EXPECT_NE(held->SuperClassID(), BASENODE_CLASS_ID);
    GetCOREInterface()->ResetScene();

    const Outcome run = Zavahost(folder, {"run", scene.string(), "--frames", "1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("Assertion failed"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
}

// Every command that opens the scene without a screen prints the same
// warning lines as "run", the editor's screenshot too: here two, the
// Geometry's block and the Data Test's "Repeats".
TEST(LoadLoss, EveryHeadlessCommandPrintsTheSameWarningsAsRun) {
    Folder folder("commands");
    const fs::path scene = folder.path / "lost.zvs";
    SaveGeometryWithoutItsBlock(scene, true);
    if (HasFatalFailure()) return;
    GetCOREInterface()->ResetScene();
    const std::string s = scene.string();

    const Outcome run = Zavahost(folder, {"run", s, "--frames", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = LinesAfter(run.err, "zavahost run: warning: ");
    ASSERT_FALSE(expected.empty()) << "run names no loss\n" << run.err;
    EXPECT_EQ(expected.size(), 2u) << run.err;

    struct Case {
        const char* command;
        std::vector<std::string> args;
    };
    for (const Case& c : {Case{"render", {"render", s, "--frame", "1", "--out", (folder.path / "p.png").string()}},
                          Case{"panel", {"panel", s, "--png", (folder.path / "q.png").string()}},
                          Case{"update-caches", {"update-caches", s}},
                          Case{"edit", {"edit", s, "--screenshot", (folder.path / "e.png").string()}}}) {
        SCOPED_TRACE(c.command);
        const Outcome out = Zavahost(folder, c.args);
        EXPECT_EQ(out.status, 0) << out.err;
        EXPECT_EQ(LinesAfter(out.err, std::string("zavahost ") + c.command + ": warning: "), expected) << out.err;
    }
}

}  // namespace load_loss
