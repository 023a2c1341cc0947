// Reference slots that hold one kind of object, given another kind by a
// damaged file: node slots (Input Standard's and Input Proxy's group
// selection operator, Output Standard's viewport render operator, a Data
// Operator's activity master), a sub-operator list
// (a Data Operator's items) and a controller slot (a parameter driven by a
// wire). Each refuses another kind
// where the file is read, with one warning naming the object and the
// parameter, and the rest of the file loads as before; the right kind
// loads silently. Before, a node slot took any object and the input
// sub-operators read a controller as a node (the sanitizer stopped "run" and
// the editor on the downcast).
//
// One damaged file per kind put in place (a controller, a parameter block,
// a node, a sub-operator), every slot damaged at once: the warnings name
// different parameters or owners, so they stay apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/DemoGraphBuilder.h"
#include "app/DemoScene.h"
#include "host/object/Animatable.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/params/ParamTypes.h"
#include "host/params/ParamWire.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/integration/badinput/ProgramUnderTest.h"
#include "tests/integration/badinput/SavedStreamChunks.h"
#include "tests/integration/badinput/TimedProgramRun.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/SceneStreams.h"
#include "tests/support/TestFolder.h"

namespace reference_kinds {

namespace fs = std::filesystem;
using namespace saved_stream;

constexpr Class_ID kInputProxyID(0x43ca0703, 0x21083d00);
// Input Standard: Data_Type 0, Selected By Group 16, its node 15; Input
// Proxy: Data_Type 2, Selected By Group 15, its node 17.
constexpr ParamID kStdDataType = 0, kStdGroupNode = 15;
constexpr ParamID kProxyDataType = 2, kProxyGroupNode = 17;
// Output Standard's "Viewport_Render_Operator", the Data Operator's
// activity master (a parameter of no name).
constexpr ParamID kOutputRenderNode = 20, kActivityMaster = 54;

ReferenceTarget* g_standard = nullptr;
ReferenceTarget* g_proxy = nullptr;
ReferenceTarget* g_output = nullptr;

// A third action in Event 1 holding the two input sub-operators.
INode* AddProbe(ReferenceTarget*, std::string& error) {
    demo::GraphBuilder g(demo::kDataOperatorID, "Data Operator", error);
    g_standard = g.Add(demo::kInputStandardID, "Input Standard", "Grouped");
    g_proxy = g.Add(kInputProxyID, "Input Proxy", "Proxy Grouped");
    g_output = g.Add(demo::kOutputStandardID, "Output Standard", "Rendered");
    demo::GraphBuilder::Set(g_standard, kStdDataType, 16);
    demo::GraphBuilder::Set(g_proxy, kProxyDataType, 15);
    return g.Finish("Probe");
}

// Every int32 equal to `from` inside chunks of id `id` under `chunks`
// (recursively) set to `to`; the first matching chunk only when `firstOnly`.
bool ReplaceIn(std::vector<std::uint8_t>& bytes, const std::vector<Chunk>& chunks, std::uint16_t id,
               std::int32_t from, std::int32_t to, bool firstOnly) {
    for (const Chunk& c : chunks) {
        if (c.id == id && !c.container) {
            bool hit = false;
            for (std::size_t at = c.data; at + 4 <= c.end; at += 4)
                if (std::int32_t(LoadLE32(&bytes[at])) == from) {
                    StoreLE32(&bytes[at], std::uint32_t(to));
                    hit = true;
                }
            if (hit && firstOnly) return true;
        }
        if (ReplaceIn(bytes, c.children, id, from, to, firstOnly) && firstOnly) return true;
    }
    return false;
}

// One slot: the block object that holds it and the object it holds as saved.
struct Slot {
    const char* what;
    int block = -1;
    std::int32_t held = -1;
    std::string param;  // the parameter the warning names
};

void Repoint(std::vector<std::uint8_t>& bytes, const Stream& s, const Slot& slot, std::int32_t to) {
    const StreamObject& o = s.objects[std::size_t(slot.block)];
    for (std::size_t at : o.slots)
        if (std::int32_t(LoadLE32(&bytes[at])) == slot.held) StoreLE32(&bytes[at], std::uint32_t(to));
    // The block's own list of the parameter (the first that names it).
    ReplaceIn(bytes, o.chunk->children, 0x0215, slot.held, to, true);
}

int BlockHolding(const Stream& s, std::int32_t target, const Class_ID& owner) {
    for (std::size_t i = 0; i < s.objects.size(); ++i) {
        const StreamObject& o = s.objects[i];
        if (o.classID != kParamBlock2ClassID || o.blockClass != owner) continue;
        for (std::size_t at : o.slots)
            if (std::int32_t(LoadLE32(&s.bytes[at])) == target) return int(i);
    }
    return -1;
}

std::int32_t IndexOf(const Stream& s, const std::function<bool(const StreamObject&)>& pick, std::int32_t besides = -1) {
    for (std::size_t i = 0; i < s.objects.size(); ++i)
        if (std::int32_t(i) != besides && pick(s.objects[i])) return std::int32_t(i);
    return -1;
}

TEST(ReferenceKinds, AnotherKindInASlotIsRefusedWithOneWarningAndTheRightKindLoadsSilently) {
    TestFolder::Folder folder("zava_reference_kinds");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(badinput::kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    g_standard = g_proxy = g_output = nullptr;
    ASSERT_NE(BuildLaunchSceneWith(4, 5, error, AddProbe), nullptr) << error;
    ASSERT_NE(g_standard, nullptr);
    ASSERT_NE(g_proxy, nullptr);
    ASSERT_NE(g_output, nullptr);
    INode* root = GetCOREInterface()->GetRootNode();
    INode* launch = DemoRunFixtures::FindNodeNamed(root, "Launch");
    INode* gravity = DemoRunFixtures::FindNodeNamed(root, "Gravity");
    ASSERT_NE(launch, nullptr);
    ASSERT_NE(gravity, nullptr);
    g_standard->GetParamBlock(0)->SetValue(kStdGroupNode, 0, static_cast<ReferenceTarget*>(launch));
    g_proxy->GetParamBlock(0)->SetValue(kProxyGroupNode, 0, static_cast<ReferenceTarget*>(gravity));
    ASSERT_TRUE(g_output->GetParamBlockByID(0)->SetValue(kOutputRenderNode, 0, static_cast<ReferenceTarget*>(gravity)));
    INode* probe = DemoRunFixtures::FindNodeNamed(root, "Probe");
    ASSERT_NE(probe, nullptr);
    IParamBlock2* probeControl = probe->GetObjectRef() ? probe->GetObjectRef()->GetParamBlockByID(0) : nullptr;
    ASSERT_NE(probeControl, nullptr);
    ASSERT_TRUE(probeControl->SetValue(kActivityMaster, 0, static_cast<ReferenceTarget*>(gravity)));

    // A wire between two float parameters of the Gravity's vector: the
    // driven one's controller slot.
    IParamBlock2* vector = nullptr;
    std::vector<int> floats;  // sub-anim numbers of named float parameters
    std::function<void(ReferenceMaker*)> visit = [&](ReferenceMaker* m) {
        if (!m || vector) return;
        if (auto* pb = dynamic_cast<IParamBlock2*>(m); pb && pb->GetOwner() && pb->GetDesc()) {
            floats.clear();
            for (int sub = 0; sub < pb->NumSubs(); ++sub) {
                const ParamDef& def = pb->GetParamDef(pb->AnimNumToParamID(sub));
                if (BaseParamType(def.type) == TYPE_FLOAT && !IsTabParamType(def.type) && !def.int_name.empty())
                    floats.push_back(sub);
            }
            if (floats.size() >= 2) {
                vector = pb;
                return;
            }
        }
        for (int i = 0; i < m->NumRefs(); ++i) visit(m->GetReference(i));
    };
    visit(gravity->GetObjectRef());
    ASSERT_NE(vector, nullptr);
    const std::string source = vector->GetParamDef(vector->AnimNumToParamID(floats[0])).int_name;
    const std::string driven = vector->GetParamDef(vector->AnimNumToParamID(floats[1])).int_name;
    ASSERT_TRUE(GetParamWireMgr()->Connect(vector, floats[0], vector, floats[1], source.c_str()));

    const fs::path saved = folder.path / "kinds.zvs";
    ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
    const Stream stream = Saved(saved);

    // The nodes the inputs name (Launch, Gravity): the ones their blocks hold.
    std::int32_t standardNode = -1, proxyNode = -1;
    for (std::size_t i = 0; i < stream.objects.size(); ++i)
        if (stream.objects[i].superClassID == BASENODE_CLASS_ID) {
            if (BlockHolding(stream, std::int32_t(i), demo::kInputStandardID) >= 0) standardNode = std::int32_t(i);
            if (BlockHolding(stream, std::int32_t(i), kInputProxyID) >= 0) proxyNode = std::int32_t(i);
        }
    ASSERT_GE(standardNode, 0);
    ASSERT_GE(proxyNode, 0);
    ASSERT_NE(standardNode, proxyNode);
    const std::vector<int> proxies = ObjectsOf(stream, kInputProxyID);
    const std::vector<int> wires = ObjectsOf(stream, kParamWireControlClassID);
    ASSERT_EQ(proxies.size(), 1u);
    ASSERT_EQ(wires.size(), 1u);

    Slot standard{"Input Standard's node", BlockHolding(stream, standardNode, demo::kInputStandardID), standardNode,
                  "\"Group_Selection_Operator\""};
    Slot proxy{"Input Proxy's node", BlockHolding(stream, proxyNode, kInputProxyID), proxyNode,
               "\"Group_Selection_Operator\""};
    Slot items{"the operator's items", BlockHolding(stream, proxies[0], demo::kDataOperatorID), proxies[0],
               "\"SubOperators\""};
    Slot controller{"a wired parameter", -1, wires[0], "\"" + driven + "\""};
    // The block that holds the wire, whatever its class.
    for (std::size_t i = 0; i < stream.objects.size(); ++i)
        if (stream.objects[i].classID == kParamBlock2ClassID)
            for (std::size_t at : stream.objects[i].slots)
                if (std::int32_t(LoadLE32(&stream.bytes[at])) == wires[0]) controller.block = int(i);
    // The other node slots hold Gravity too, the node Input Proxy holds.
    const std::int32_t gravityNode = proxyNode;
    Slot output{"Output Standard's render operator", BlockHolding(stream, gravityNode, demo::kOutputStandardID),
                gravityNode, "\"Viewport_Render_Operator\""};
    Slot master{"the operator's activity master", BlockHolding(stream, gravityNode, demo::kDataOperatorID), gravityNode,
                std::to_string(kActivityMaster)};
    for (const Slot* s : {&standard, &proxy, &items, &controller, &output, &master})
        ASSERT_GE(s->block, 0) << s->what;

    // What goes in the slots.
    const std::int32_t floatController =
        IndexOf(stream, [](const StreamObject& o) { return o.superClassID == CTRL_FLOAT_CLASS_ID; }, wires[0]);
    // The Data Test's block: nothing it holds leads back to a damaged slot.
    const std::int32_t block = IndexOf(stream, [](const StreamObject& o) {
        return o.classID == kParamBlock2ClassID && o.blockClass == demo::kDataTestID;
    });
    const std::int32_t subOperator =
        IndexOf(stream, [](const StreamObject& o) { return o.superClassID == 0x200; }, proxies[0]);
    ASSERT_GE(floatController, 0);
    ASSERT_GE(block, 0);
    ASSERT_GE(subOperator, 0);

    struct Case {
        const char* kind;
        std::int32_t object;
        std::vector<const Slot*> damaged;  // the slots given it, each one warning
        std::vector<const Slot*> right;    // the slots given one of the right kind
    };
    // A node slot given a node takes the other input's node (neither is an
    // ancestor of the block, so no loop); the operator's items are as saved
    // when given a sub-operator.
    const Case cases[] = {
        {"a controller", floatController, {&standard, &proxy, &items, &output, &master}, {&controller}},
        {"a parameter block", block, {&standard, &proxy, &items, &controller, &output, &master}, {}},
        {"a node", standardNode, {&items, &controller}, {&standard, &proxy, &output, &master}},
        {"a sub-operator", subOperator, {&standard, &proxy, &controller, &output, &master}, {}},
        {"nothing changed", -1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::vector<std::uint8_t> bytes = stream.bytes;
        for (const Slot* s : c.damaged) Repoint(bytes, stream, *s, c.object);
        for (const Slot* s : c.right)
            Repoint(bytes, stream, *s, s == &standard ? proxyNode : s == &proxy ? standardNode : c.object);
        const fs::path file = folder.path / ("kind" + std::to_string(&c - cases) + ".zvs");
        ASSERT_TRUE(WriteRawSceneFile(file, bytes));
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"run", file.string(), "--frames", "3"},
              std::vector<std::string>{"edit", file.string(), "--screenshot", (folder.path / "shot.png").string()}}) {
            SCOPED_TRACE(args[0]);
            const timed_run::Timed timed = timed_run::Run(folder.path, "kind-" + args[0], args);
            EXPECT_TRUE(timed.result.Exited(0)) << timed.result.Describe();
            EXPECT_EQ(timed.result.err.find("runtime error"), std::string::npos) << timed.result.err;
            EXPECT_EQ(timed.result.err.find("AddressSanitizer"), std::string::npos) << timed.result.err;
            const std::vector<std::string> warnings = timed_run::Warnings(timed.result.err);
            EXPECT_EQ(warnings.size(), c.damaged.size()) << timed.result.err;
            for (const Slot* s : c.damaged) {
                const std::string words = "parameter " + s->param;
                const bool named = std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
                    return w.find(words) != std::string::npos && w.find("it is left empty") != std::string::npos;
                });
                EXPECT_TRUE(named) << s->what << " not named:\n" << timed.result.err;
            }
        }
    }
    GetCOREInterface()->ResetScene();
}

}  // namespace reference_kinds
