// A wire whose source reference (reference 0) names a controller of another
// value type than a float, or is emptied. A wire reads its source into a
// float: a transform's matrix, a rotation's quaternion or a scale's vector
// written there overflowed the stack (the sanitizer stopped "run" and the
// editor; an optimised build crashed or ran on with a smashed stack), and an
// emptied source evaluated the expression with 0 without a word. Each such
// wire now loads damaged: it answers its last good value at every time and
// the load says so in one warning naming the parameter it drives. A source
// that is a float controller still loads silently, another wire as well.
// A node's position is three float controllers no block holds: a wire sent
// there reads a copy nothing can change, and becomes a plain value with its
// own one warning.
//
// The damaged files are made from a demo scene the test wires and saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/DemoScene.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/params/ParamTypes.h"
#include "host/params/ParamWire.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/scene/TransformControls.h"
#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/integration/badinput/SavedStreamChunks.h"
#include "tests/integration/badinput/TimedProgramRun.h"
#include "tests/support/SceneStreams.h"
#include "tests/support/TestFolder.h"

namespace wire_source_kind {

namespace fs = std::filesystem;
using namespace saved_stream;

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// The first block of an item (a block with an owner) with three animatable,
// named float parameters.
struct Params {
    IParamBlock2* block = nullptr;
    int sub[3] = {-1, -1, -1};
    ParamID id[3] = {-1, -1, -1};
};

Params FindThreeFloats() {
    std::vector<ReferenceMaker*> seen;
    std::function<Params(ReferenceMaker*)> visit = [&](ReferenceMaker* m) -> Params {
        if (!m || std::find(seen.begin(), seen.end(), m) != seen.end()) return {};
        seen.push_back(m);
        if (auto* pb = dynamic_cast<IParamBlock2*>(m); pb && pb->GetOwner() && pb->GetDesc()) {
            Params p{pb};
            int found = 0;
            for (int sub = 0; sub < pb->NumSubs() && found < 3; ++sub) {
                const ParamID id = pb->AnimNumToParamID(sub);
                const ParamDef& def = pb->GetParamDef(id);
                if (BaseParamType(def.type) != TYPE_FLOAT || IsTabParamType(def.type) || def.int_name.empty()) continue;
                p.sub[found] = sub, p.id[found] = id;
                ++found;
            }
            if (found == 3) return p;
        }
        for (int i = 0; i < m->NumRefs(); ++i)
            if (Params p = visit(m->GetReference(i)); p.block) return p;
        return {};
    };
    std::function<Params(INode*)> nodes = [&](INode* n) -> Params {
        for (int i = 0; n && i < n->NumberOfChildren(); ++i) {
            if (Params p = visit(n->GetChildNode(i)->GetObjectRef()); p.block) return p;
            if (Params p = nodes(n->GetChildNode(i)); p.block) return p;
        }
        return {};
    };
    return nodes(GetCOREInterface()->GetRootNode());
}

// The block of the loaded scene that holds parameters of the same names.
IParamBlock2* LoadedBlock(const std::string& owner, const std::string& blockName) {
    std::vector<ReferenceMaker*> seen;
    std::function<IParamBlock2*(ReferenceMaker*)> visit = [&](ReferenceMaker* m) -> IParamBlock2* {
        if (!m || std::find(seen.begin(), seen.end(), m) != seen.end()) return nullptr;
        seen.push_back(m);
        if (auto* pb = dynamic_cast<IParamBlock2*>(m);
            pb && pb->GetOwner() && pb->GetDesc() && pb->GetDesc()->int_name == blockName &&
            ObjectNameForUser(pb->GetOwner()) == owner)
            return pb;
        for (int i = 0; i < m->NumRefs(); ++i)
            if (IParamBlock2* pb = visit(m->GetReference(i))) return pb;
        return nullptr;
    };
    std::function<IParamBlock2*(INode*)> nodes = [&](INode* n) -> IParamBlock2* {
        for (int i = 0; n && i < n->NumberOfChildren(); ++i) {
            if (IParamBlock2* pb = visit(n->GetChildNode(i)->GetObjectRef())) return pb;
            if (IParamBlock2* pb = nodes(n->GetChildNode(i))) return pb;
        }
        return nullptr;
    };
    return nodes(GetCOREInterface()->GetRootNode());
}

TEST(WireSourceKind, ASourceOfAnotherKindOrNoneIsDamageNamedOnceAndTheWireKeepsItsLastGoodValue) {
    TestFolder::Folder folder("zava_wire_source_kind");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(badinput::kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    const DemoSceneEntry* entry = FindDemoScene("launch");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->build(4, 5, error), nullptr) << error;

    // a = 1.5; b = a * 2 (3); c = b + 1 (4): the second wire reads the first.
    Params p = FindThreeFloats();
    ASSERT_NE(p.block, nullptr) << "no item of the demo has three float parameters";
    std::string names[3];
    for (int k = 0; k < 3; ++k) names[k] = p.block->GetParamDef(p.id[k]).int_name;
    p.block->SetValue(p.id[0], 0, 1.5f);
    ASSERT_TRUE(GetParamWireMgr()->Connect(p.block, p.sub[0], p.block, p.sub[1], (names[0] + "*2").c_str()));
    ASSERT_TRUE(GetParamWireMgr()->Connect(p.block, p.sub[1], p.block, p.sub[2], (names[1] + "+1").c_str()));
    ASSERT_FLOAT_EQ(p.block->GetFloat(p.id[2], 0), 4.0f);
    const std::string owner = ObjectNameForUser(p.block->GetOwner());
    const std::string blockName = p.block->GetDesc()->int_name;
    const fs::path saved = folder.path / "wired.zvs";
    ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
    const Stream stream = Saved(saved);

    // The wire that drives c: the one whose source is the other wire.
    const std::vector<int> wires = ObjectsOf(stream, kParamWireControlClassID);
    ASSERT_EQ(wires.size(), 2u);
    auto sourceOf = [&](int wire) { return std::int32_t(LoadLE32(&stream.bytes[stream.objects[std::size_t(wire)].slots.at(0)])); };
    const int last = sourceOf(wires[0]) == wires[1] ? wires[0] : wires[1];
    const int first = last == wires[0] ? wires[1] : wires[0];
    ASSERT_EQ(sourceOf(last), first);
    const std::size_t slot = stream.objects[std::size_t(last)].slots.at(0);

    // The controllers of the stream that hold no float, and a node's position.
    const std::vector<int> transforms = ObjectsOf(stream, NODE_TRANSFORM_CLASS_ID);
    const std::vector<int> rotations = ObjectsOf(stream, ROTATION_KEYS_CLASS_ID);
    const std::vector<int> scales = ObjectsOf(stream, SCALE_KEYS_CLASS_ID);
    ASSERT_FALSE(transforms.empty());
    ASSERT_FALSE(rotations.empty());
    ASSERT_FALSE(scales.empty());
    const std::int32_t position =
        std::int32_t(LoadLE32(&stream.bytes[stream.objects[std::size_t(transforms[0])].slots.at(0)]));
    ASSERT_GE(position, 0);

    const timed_run::Timed intactRun = timed_run::Run(folder.path, "intact-run", {"run", saved.string(), "--frames", "3"});
    ASSERT_TRUE(intactRun.result.Exited(0)) << intactRun.result.Describe();
    ASSERT_TRUE(timed_run::Warnings(intactRun.result.err).empty()) << intactRun.result.err;

    const std::string wireWords = owner + ": the wire of parameter \"" + names[2] + "\" of its \"" + blockName + "\" block";
    struct Case {
        const char* what;
        std::int32_t source;  // the object index slot 0 names (-1: empty)
        const char* why;      // what the one warning says; "" for none
        bool keepsLastGood;   // the wire answers 4 whatever its sources do
    };
    const Case cases[] = {
        {"a transform", transforms[0], "its source is a ", true},
        {"a rotation", rotations[0], "its source is a ", true},
        {"a scale", scales[0], "its source is a ", true},
        {"emptied", -1, "it has no source", true},
        {"a node's position", position, "read a copy of its source that no parameter holds", false},
        {"another wire (as saved)", first, "", false},
        {"a float controller a parameter holds", sourceOf(first), "", false},
    };
    auto fileOf = [&](const Case& c) { return folder.path / ("source" + std::to_string(&c - cases) + ".zvs"); };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = stream.bytes;
        StoreLE32(&bytes[slot], std::uint32_t(c.source));
        ASSERT_TRUE(WriteRawSceneFile(fileOf(c), bytes));
    }

    // The program first, as a person runs it (the sanitizer build stops on
    // an overflow): it ends normally, with the one warning.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = fileOf(c);
        const bool damaged = *c.why != '\0';
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"run", file.string(), "--frames", "3"},
              std::vector<std::string>{"edit", file.string(), "--screenshot", (folder.path / "shot.png").string()}}) {
            SCOPED_TRACE(args[0]);
            const timed_run::Timed timed = timed_run::Run(folder.path, "source-" + args[0], args);
            EXPECT_TRUE(timed.result.Exited(0)) << timed.result.Describe();
            const std::vector<std::string> warnings = timed_run::Warnings(timed.result.err);
            if (!damaged) {
                EXPECT_TRUE(warnings.empty()) << timed.result.err;
                continue;
            }
            EXPECT_EQ(warnings.size(), 1u) << timed.result.err;
            if (warnings.empty()) continue;
            EXPECT_NE(warnings[0].find(wireWords), std::string::npos) << warnings[0];
            EXPECT_NE(warnings[0].find(c.why), std::string::npos) << warnings[0];
        }
    }

    // Loaded here: what the parameter does now.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path file = fileOf(c);
        const bool damaged = *c.why != '\0';
        GetCOREInterface()->ResetScene();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(file.string(), &report), IO_OK);
        if (!damaged) {
            EXPECT_TRUE(report.problems.empty()) << Joined(report.problems);
        } else {
            ASSERT_EQ(report.problems.size(), 1u) << Joined(report.problems);
            EXPECT_NE(report.problems[0].find(c.why), std::string::npos) << report.problems[0];
            if (c.keepsLastGood) {
                EXPECT_NE(report.problems[0].find("keeps the wire's last good value, 4,"), std::string::npos)
                    << report.problems[0];
            }
        }
        IParamBlock2* block = LoadedBlock(owner, blockName);
        ASSERT_NE(block, nullptr);
        block->SetValue(p.id[0], 0, 2.0f);
        if (c.keepsLastGood) {
            EXPECT_FLOAT_EQ(block->GetFloat(p.id[2], 0), 4.0f);
            EXPECT_FLOAT_EQ(block->GetFloat(p.id[2], 4800), 4.0f);
        } else if (!damaged && c.source == first) {
            EXPECT_FLOAT_EQ(block->GetFloat(p.id[2], 0), 5.0f);  // (2 * 2) + 1
        } else if (!damaged) {
            EXPECT_FLOAT_EQ(block->GetFloat(p.id[2], 0), 3.0f);  // a + 1, read from a's controller
        }
    }
    GetCOREInterface()->ResetScene();
}

}  // namespace wire_source_kind
