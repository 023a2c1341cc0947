// A damaged wire in a scene file: an expression that is empty, that no wiring
// accepts ("(((", 70,000 characters) or a source name that is empty (also
// with an expression that names nothing, "5", which would evaluate). The
// scene loads, the wire gives way to a plain controller holding its last
// good value, and the load's report says so in one warning that names the
// parameter the wire drives (its object, block and parameter); saved again,
// the scene reopens without a word. The damaged files are made from
// a demo scene the test wires and saves.
//
// Its names live in a namespace of their own: this source may share a
// translation unit with the folder's other tests.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/DemoScene.h"
#include "host/base/Assert.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/params/ParamTypes.h"
#include "host/params/ParamWire.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/integration/badinput/SavedStreamChunks.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/SceneStreams.h"

namespace wire_damage {

namespace fs = std::filesystem;
using namespace saved_stream;
using badinput::kPlugins;

constexpr std::uint16_t kExpressionChunk = 0x0100;
constexpr std::uint16_t kSourceNameChunk = 0x0110;

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// The first block of a Data Operator's item (a block with an owner) that has
// two animatable float parameters with names: the wire's source and target.
struct Wiring {
    IParamBlock2* block = nullptr;
    int fromSub = -1, toSub = -1;
    ParamID from = -1, to = -1;
};

Wiring FindWiring() {
    std::vector<ReferenceMaker*> seen;
    std::function<Wiring(ReferenceMaker*)> visit = [&](ReferenceMaker* m) -> Wiring {
        if (!m || std::find(seen.begin(), seen.end(), m) != seen.end()) return {};
        seen.push_back(m);
        if (auto* pb = dynamic_cast<IParamBlock2*>(m); pb && pb->GetOwner() && pb->GetDesc()) {
            Wiring w{pb};
            for (int sub = 0; sub < pb->NumSubs(); ++sub) {
                const ParamID id = pb->AnimNumToParamID(sub);
                const ParamDef& def = pb->GetParamDef(id);
                if (BaseParamType(def.type) != TYPE_FLOAT || IsTabParamType(def.type) || def.int_name.empty()) continue;
                if (w.fromSub < 0) {
                    w.fromSub = sub, w.from = id;
                } else {
                    w.toSub = sub, w.to = id;
                    return w;
                }
            }
        }
        for (int i = 0; i < m->NumRefs(); ++i)
            if (Wiring w = visit(m->GetReference(i)); w.block) return w;
        return {};
    };
    std::function<Wiring(INode*)> nodes = [&](INode* n) -> Wiring {
        for (int i = 0; n && i < n->NumberOfChildren(); ++i) {
            if (Wiring w = visit(n->GetChildNode(i)->GetObjectRef()); w.block) return w;
            if (Wiring w = nodes(n->GetChildNode(i)); w.block) return w;
        }
        return {};
    };
    return nodes(GetCOREInterface()->GetRootNode());
}

ParamWireControl* LoadedWire() {
    std::function<ParamWireControl*(ReferenceMaker*, int)> visit = [&](ReferenceMaker* m,
                                                                       int depth) -> ParamWireControl* {
        if (!m || depth > 12) return nullptr;
        if (auto* w = dynamic_cast<ParamWireControl*>(m)) return w;
        for (int i = 0; i < m->NumRefs(); ++i)
            if (ParamWireControl* w = visit(m->GetReference(i), depth + 1)) return w;
        return nullptr;
    };
    std::function<ParamWireControl*(INode*)> nodes = [&](INode* n) -> ParamWireControl* {
        for (int i = 0; n && i < n->NumberOfChildren(); ++i) {
            if (ParamWireControl* w = visit(n->GetChildNode(i)->GetObjectRef(), 0)) return w;
            if (ParamWireControl* w = nodes(n->GetChildNode(i))) return w;
        }
        return nullptr;
    };
    return nodes(GetCOREInterface()->GetRootNode());
}

std::vector<std::uint8_t> CString(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

TEST(WireDamage, ADamagedWireAnswersItsLastGoodValueAndTheLoadSaysWhichParameterItDrives) {
    const fs::path folder = fs::temp_directory_path() / ("zava_wire_damage_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    const DemoSceneEntry* entry = FindDemoScene("launch");
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->build(4, 5, error), nullptr) << error;

    // Target = 2 * source, the source at 1.5: the wire's last good value is 3.
    Wiring w = FindWiring();
    ASSERT_NE(w.block, nullptr) << "no item of the demo has two float parameters";
    ASSERT_GE(w.toSub, 0);
    const std::string source = w.block->GetParamDef(w.from).int_name;
    const std::string target = w.block->GetParamDef(w.to).int_name;
    const std::string blockName = w.block->GetDesc()->int_name;
    w.block->SetValue(w.from, 0, 1.5f);
    ASSERT_FLOAT_EQ(w.block->GetFloat(w.from, 0), 1.5f);
    ASSERT_TRUE(GetParamWireMgr()->Connect(w.block, w.fromSub, w.block, w.toSub, (source + "*2").c_str()));
    EXPECT_FLOAT_EQ(w.block->GetFloat(w.to, 0), 3.0f);
    const std::string holder = ObjectNameForUser(w.block->GetOwner());
    const fs::path saved = folder / "wired.zvs";
    ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
    const Stream stream = Saved(saved);
    const std::vector<int> wires = ObjectsOf(stream, kParamWireControlClassID);
    ASSERT_EQ(wires.size(), 1u);
    const Chunk* wireChunk = stream.objects[std::size_t(wires[0])].chunk;
    const Chunk* expression = Child(wireChunk->children, kExpressionChunk);
    const Chunk* sourceName = Child(wireChunk->children, kSourceNameChunk);
    ASSERT_NE(expression, nullptr);
    ASSERT_NE(sourceName, nullptr);

    // As saved, the wire loads without a word and follows its source.
    {
        GetCOREInterface()->ResetScene();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(saved.string(), &report), IO_OK);
        EXPECT_TRUE(report.problems.empty()) << Joined(report.problems);
        ParamWireControl* wire = LoadedWire();
        ASSERT_NE(wire, nullptr);
        ASSERT_EQ(wire->NumDependents(), 1);
        auto* block = dynamic_cast<IParamBlock2*>(wire->GetDependent(0));
        ASSERT_NE(block, nullptr);
        block->SetValue(w.from, 0, 1.0f);
        EXPECT_FLOAT_EQ(block->GetFloat(w.to, 0), 2.0f);
    }

    // Each damage replaces the contents of chunks of the saved wire.
    struct Edit {
        std::uint16_t chunk;
        std::string text;
    };
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        const char* why;  // what the warning says of it
    };
    const std::string longText(70000, '(');
    auto damagedBytes = [&](const std::vector<Edit>& edits) {
        Stream s;
        s.bytes = stream.bytes;
        Index(s);  // its chunks, not the copied stream's
        for (const Edit& e : edits) {
            const std::vector<int> found = ObjectsOf(s, kParamWireControlClassID);
            if (found.size() != 1u) return std::vector<std::uint8_t>();
            const Chunk* chunk = Child(s.objects[std::size_t(found[0])].chunk->children, e.chunk);
            if (!chunk) return std::vector<std::uint8_t>();
            s.bytes = WithContents(s, *chunk, CString(e.text));
            Index(s);
        }
        return s.bytes;
    };
    // The last case's expression names nothing: it would evaluate to 5 at
    // every time, but a wire without a source name is damaged all the same.
    for (const Case& c :
         {Case{"empty expression", {{kExpressionChunk, ""}}, "its expression is empty"},
          Case{"unbalanced expression", {{kExpressionChunk, "((("}}, "its expression \"(((\" cannot be evaluated"},
          Case{"70,000 characters", {{kExpressionChunk, longText}}, "(70000 characters) cannot be evaluated"},
          Case{"empty source name", {{kSourceNameChunk, ""}}, "its source name is empty"},
          Case{"empty source name, an expression naming nothing",
               {{kSourceNameChunk, ""}, {kExpressionChunk, "5"}},
               "its source name is empty"}}) {
        SCOPED_TRACE(c.what);
        const fs::path damaged = folder / "damaged.zvs";
        const std::vector<std::uint8_t> bytes = damagedBytes(c.edits);
        ASSERT_FALSE(bytes.empty());
        ASSERT_TRUE(WriteRawSceneFile(damaged, bytes));

        GetCOREInterface()->ResetScene();
        const int assertionsBefore = AssertionCount();
        const long peakBefore = PeakKilobytes();
        const auto start = std::chrono::steady_clock::now();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(damaged.string(), &report), IO_OK);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
        EXPECT_LT(PeakKilobytes() - peakBefore, 400L * 1024);
        EXPECT_EQ(AssertionCount(), assertionsBefore);

        // One warning: the holder, the block, the parameter, the damage and
        // what the parameter does now.
        ASSERT_EQ(report.problems.size(), 1u) << Joined(report.problems);
        const std::string& line = report.problems[0];
        EXPECT_NE(line.find(holder + ": the wire of parameter \"" + target + "\" of its \"" + blockName + "\" block"),
                  std::string::npos)
            << line;
        EXPECT_NE(line.find(c.why), std::string::npos) << line;
        EXPECT_NE(line.find("keeps the wire's last good value, 3,"), std::string::npos) << line;
        EXPECT_LT(line.size(), 600u) << "a long expression is cut in the warning";

        // And so it does, whatever the source does: a plain 3 that takes a
        // typed value, no wire left to be saved damaged again.
        EXPECT_EQ(LoadedWire(), nullptr);
        Wiring loaded = FindWiring();
        IParamBlock2* block = loaded.block;
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block->GetParamDef(w.to).int_name, target);
        block->SetValue(w.from, 0, 1.0f);
        EXPECT_FLOAT_EQ(block->GetFloat(w.to, 0), 3.0f);
        EXPECT_FLOAT_EQ(block->GetFloat(w.to, 4800), 3.0f);
        EXPECT_TRUE(block->SetValue(w.to, 0, 7.0f));
        EXPECT_FLOAT_EQ(block->GetFloat(w.to, 0), 7.0f);
        // Saved again, the file reopens without a word.
        const fs::path again = folder / "repaired.zvs";
        ASSERT_EQ(SaveSceneFile(again.string()), IO_OK);
        GetCOREInterface()->ResetScene();
        SceneLoadReport reopened;
        ASSERT_EQ(LoadSceneFile(again.string(), &reopened), IO_OK);
        EXPECT_TRUE(reopened.problems.empty()) << Joined(reopened.problems);
    }
    GetCOREInterface()->ResetScene();
    fs::remove_all(folder);
}

}  // namespace wire_damage
