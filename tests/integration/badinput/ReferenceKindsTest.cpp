// Reference slots that hold one kind of object, given another kind by a
// damaged file. Every such slot a scene stores is a row: the node slots
// (Input Standard's group and render operators, Input Proxy's group
// operator, Output Standard's render operator, Select Object's Object and
// Objects, a Data Operator's activity master and its exposed nodes and node
// lists, Cache Disk's and Cache Selective's post-cache operators and Cache
// Disk's spare node, Display Data's group operator), the sub-operator slots
// (a Data Operator's items, selection and groups, its exposed entries'
// sources and master Switches, a group's items, a socket's source, the
// data-channel links of Input Custom, Output Custom, Function, Particles,
// Amount Change and Display Data) and a controller slot (a parameter driven
// by a wire). Each refuses another kind where the file is read, with one
// warning naming the object and the parameter, and the rest of the file
// loads as before; the right kind loads silently. Before, a node slot took
// any object and the input sub-operators read a controller as a node (the
// sanitizer stopped "run" and the editor on the downcast), and the
// data-channel links, a group's items and the exposure tables' sources and
// masters took any object without a word.
//
// One damaged file per kind put in place (a controller, a parameter block,
// a node, a sub-operator), every slot damaged at once: the warnings name
// different parameters or owners, so each is matched to its slot.
//
// The exposed entries are made as a person makes them: in the operator's
// Expose Parameters window, a Switch's choice, then a second Switch's with
// "Enable By Switch", the first chosen as its master in the dialog that
// asks.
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
#include "host/scene/MeshPrimitives.h"
#include "host/scene/Object.h"
#include "host/scene/SceneFile.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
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
constexpr Class_ID kInputCustomID(0x43ca0702, 0x21083d00);
constexpr Class_ID kOutputCustomID(0x43ca0705, 0x21083d00);
constexpr Class_ID kAmountChangeID(0x43ca070f, 0x21083d00);
constexpr Class_ID kSelectObjectID(0x43ca0712, 0x21083d00);
constexpr Class_ID kParticlesID(0x43ca0716, 0x21083d00);
constexpr Class_ID kSwitchID(0x43ca070e, 0x21083d00);
constexpr Class_ID kGroupID(0x64995986, 0x661d41f2);
constexpr Class_ID kCacheSelectiveID(0x73626c0c, 0x1eb34200);
constexpr Class_ID kCacheDiskID(0x73626c0d, 0x1eb34200);
constexpr Class_ID kDisplayDataID(0x73626c0e, 0x1eb34200);
// Input Standard: Data_Type 0, Selected By Group 16, its node 15; Input
// Proxy: Data_Type 2, Selected By Group 15, its node 17.
constexpr ParamID kStdDataType = 0, kStdGroupNode = 15;
constexpr ParamID kProxyDataType = 2, kProxyGroupNode = 17;
// Output Standard's "Viewport_Render_Operator", the Data Operator's
// activity master (a parameter of no name).
constexpr ParamID kOutputRenderNode = 20, kActivityMaster = 54;

// The slots a scene can store, as their classes declare them: the class
// and block that hold the parameter, its id and the words a warning names
// it by, and the kind of object it holds.
enum class Kind { Node, SubOperator, Controller };
struct SlotDef {
    const char* what;
    Class_ID owner;
    int blockID;
    ParamID param;
    const char* name;  // the parameter's internal name ("" for a parameter of no name)
    const char* ownerWords;  // how a warning names the object holding it
    Kind kind;
};
// The Data Operator's Control (0) and Parameters (1) blocks, a sub-operator's
// own (0) and its Inputs (1) block.
const SlotDef kSlots[] = {
    {"Input Standard's group node", demo::kInputStandardID, 0, 15, "Group_Selection_Operator", "InputStandard", Kind::Node},
    {"Input Standard's render node", demo::kInputStandardID, 0, 20, "Viewport_Render_Operator", "InputStandard", Kind::Node},
    {"Input Proxy's group node", kInputProxyID, 0, 17, "Group_Selection_Operator", "Input Proxy", Kind::Node},
    {"Output Standard's render node", demo::kOutputStandardID, 0, 20, "Viewport_Render_Operator", "OutputStandard", Kind::Node},
    {"Select Object's object", kSelectObjectID, 0, 2, "Object", "Select Object", Kind::Node},
    {"Select Object's objects", kSelectObjectID, 0, 3, "Objects", "Select Object", Kind::Node},
    {"the operator's activity master", demo::kDataOperatorID, 0, 54, "", "Data Operator", Kind::Node},
    {"the operator's exposed node", demo::kDataOperatorID, 1, 117, "", "Data Operator", Kind::Node},
    {"the operator's exposed node list", demo::kDataOperatorID, 1, 123, "", "Data Operator", Kind::Node},
    {"the operator's second exposed node", demo::kDataOperatorID, 1, 118, "", "Data Operator", Kind::Node},
    {"the operator's third exposed node", demo::kDataOperatorID, 1, 119, "", "Data Operator", Kind::Node},
    {"the operator's fourth exposed node", demo::kDataOperatorID, 1, 120, "", "Data Operator", Kind::Node},
    {"the operator's fifth exposed node", demo::kDataOperatorID, 1, 121, "", "Data Operator", Kind::Node},
    {"the operator's sixth exposed node", demo::kDataOperatorID, 1, 122, "", "Data Operator", Kind::Node},
    {"the operator's second exposed node list", demo::kDataOperatorID, 1, 124, "", "Data Operator", Kind::Node},
    {"Cache Disk's post-cache operators", kCacheDiskID, 0, 23, "Post_Cache_Operators", "Cache Disk", Kind::Node},
    {"Cache Disk's spare node", kCacheDiskID, 0, 31, "", "Cache Disk", Kind::Node},
    {"Cache Selective's post-cache operators", kCacheSelectiveID, 0, 20, "Post_Cache_Operators", "Cache Selective",
     Kind::Node},
    {"Display Data's group node", kDisplayDataID, 0, 20, "Group_Selection", "DisplayData", Kind::Node},
    {"the operator's items", demo::kDataOperatorID, 0, 9, "SubOperators", "Data Operator", Kind::SubOperator},
    {"the operator's selected items", demo::kDataOperatorID, 0, 10, "Selected_SubOperators", "Data Operator",
     Kind::SubOperator},
    {"the operator's groups", demo::kDataOperatorID, 0, 11, "Groups", "Data Operator", Kind::SubOperator},
    {"the operator's exposed sources", demo::kDataOperatorID, 1, 5, "", "Data Operator", Kind::SubOperator},
    {"the operator's exposed masters", demo::kDataOperatorID, 1, 7, "", "Data Operator", Kind::SubOperator},
    {"a group's items", kGroupID, 0, 10, "In_Group_Items", "Data View Group", Kind::SubOperator},
    {"a socket's source", demo::kOutputStandardID, 1, 0, "Filter", "OutputStandard", Kind::SubOperator},
    {"Input Custom's channel", kInputCustomID, 0, 1, "Data_Channel", "InputCustom", Kind::SubOperator},
    {"Output Custom's channel", kOutputCustomID, 0, 1, "Data_Channel", "OutputCustom", Kind::SubOperator},
    {"Function's group channel", demo::kFunctionID, 0, 37, "Group_ID_Data_Channel", "Function", Kind::SubOperator},
    {"Particles' filter channel", kParticlesID, 0, 2, "Filter_Data_Channel", "Particles", Kind::SubOperator},
    {"Particles' weight channel", kParticlesID, 0, 15, "Weight_Data_Channel", "Particles", Kind::SubOperator},
    {"Particles' prevalent channel", kParticlesID, 0, 17, "Prevalent_Data_Channel", "Particles", Kind::SubOperator},
    {"Amount Change's parent channel", kAmountChangeID, 0, 8, "Is_Current_Parent_Data_Channel", "AmountChange",
     Kind::SubOperator},
    {"Display Data's channel", kDisplayDataID, 0, 4, "Data_Channel", "DisplayData", Kind::SubOperator},
};

struct Probe {
    ReferenceTarget* standard = nullptr;
    ReferenceTarget* proxy = nullptr;
    ReferenceTarget* output = nullptr;
    ReferenceTarget* select = nullptr;
    ReferenceTarget* inputCustom = nullptr;
    ReferenceTarget* outputCustom = nullptr;
    ReferenceTarget* stored = nullptr;  // an Output New: the channel the links name
    ReferenceTarget* function = nullptr;
    ReferenceTarget* particles = nullptr;
    ReferenceTarget* amount = nullptr;
    ReferenceTarget* group = nullptr;
    ReferenceTarget* gate = nullptr;  // two Switches of two inputs: the exposed entries' sources
    ReferenceTarget* router = nullptr;
    Object* op = nullptr;
};
Probe g_probe;

// A third action in Event 1 holding a sub-operator of every class with a
// reference slot, and a group of two of them.
PLUGIN_INTERFACE_CALLS INode* AddProbe(ReferenceTarget*, std::string& error) {
    demo::GraphBuilder g(demo::kDataOperatorID, "Data Operator", error);
    Probe& p = g_probe;
    p.standard = g.Add(demo::kInputStandardID, "Input Standard", "Grouped");
    p.proxy = g.Add(kInputProxyID, "Input Proxy", "Proxy Grouped");
    p.output = g.Add(demo::kOutputStandardID, "Output Standard", "Rendered");
    p.select = g.Add(kSelectObjectID, "Select Object", "Picked");
    p.inputCustom = g.Add(kInputCustomID, "Input Custom", "Custom In");
    p.outputCustom = g.Add(kOutputCustomID, "Output Custom", "Custom Out");
    p.stored = g.Add(demo::kOutputNewID, "Output New", "Stored");
    p.function = g.Add(demo::kFunctionID, "Function", "Grouped Sum");
    p.particles = g.Add(kParticlesID, "Particles", "Near");
    p.amount = g.Add(kAmountChangeID, "Amount Change", "Spawns");
    p.gate = g.Add(kSwitchID, "Switch", "Gate");
    p.router = g.Add(kSwitchID, "Switch", "Router");
    // A Switch offers its choice for exposure once it has two inputs.
    for (ReferenceTarget* s : {p.gate, p.router}) {
        if (!s) continue;
        s->GetParamBlock(0)->ZeroCount(1);
        for (const char* input : {"Open", "Shut"}) s->GetParamBlock(0)->Append(ParamID(1), 1, &input);
    }
    demo::GraphBuilder::Set(p.standard, kStdDataType, 16);
    demo::GraphBuilder::Set(p.proxy, kProxyDataType, 15);
    INode* node = g.Finish("Probe");
    if (!node) return nullptr;
    p.op = node->GetObjectRef();
    auto* op = static_cast<ICVNDataOperator*>(p.op->GetInterface(CVNDATAOPERATOR_INTERFACE));
    p.group = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(demo::kSubOperatorSuper, kGroupID)));
    if (!op || !p.group || !p.group->GetParamBlock(0)) {
        error = "no Data View group";
        return nullptr;
    }
    ReferenceTarget* members[] = {p.inputCustom, p.outputCustom};
    p.group->GetParamBlock(0)->Append(ParamID(10), 2, members);
    if (!op->AddGroup(p.group)) error = "the operator refused a group";
    op->SetSubOperatorSelected(p.stored, true);
    return node;
}

// The block lists (0x0214 slots, 0x0215 objects) of parameter `id` in the
// block object `o`.
std::pair<const Chunk*, const Chunk*> ListsOf(const Stream& s, const StreamObject& o, ParamID id) {
    for (const Chunk& param : o.chunk->children) {
        if (param.id != 0x0210) continue;
        const Chunk* info = Child(param.children, 0x0211);
        if (!info || info->end - info->data < 2 || std::int16_t(LoadLE16(&s.bytes[info->data])) != std::int16_t(id))
            continue;
        return {Child(param.children, 0x0214), Child(param.children, 0x0215)};
    }
    return {nullptr, nullptr};
}

// One slot as saved: the block object that holds it.
struct Slot {
    std::string what;
    int block = -1;
    ParamID param = 0;
    std::string words;  // the parameter as the warning names it
    std::string owner;
    Kind kind = Kind::Node;
};

// Every entry of the slot that holds an object, in the block's lists and in
// the block's reference list, made to name object `to`.
void Repoint(std::vector<std::uint8_t>& bytes, const Stream& s, const Slot& slot, std::int32_t to) {
    const StreamObject& o = s.objects[std::size_t(slot.block)];
    const auto [slots, objects] = ListsOf(s, o, slot.param);
    if (!slots || !objects) return;
    const Chunk* dense = Child(o.chunk->children, kDenseRefListChunk);
    const Chunk* sparse = Child(o.chunk->children, kSparseRefListChunk);
    for (std::size_t i = 0; objects->data + 4 * i + 4 <= objects->end; ++i) {
        const std::size_t at = objects->data + 4 * i;
        if (std::int32_t(LoadLE32(&bytes[at])) < 0) continue;
        StoreLE32(&bytes[at], std::uint32_t(to));
        if (slots->data + 4 * i + 4 > slots->end) continue;
        const std::int32_t number = std::int32_t(LoadLE32(&bytes[slots->data + 4 * i]));
        if (number < 0) continue;
        if (dense && dense->data + 4 * std::size_t(number) + 4 <= dense->end)
            StoreLE32(&bytes[dense->data + 4 * std::size_t(number)], std::uint32_t(to));
        if (sparse)
            for (std::size_t e = sparse->data + 4; e + 8 <= sparse->end; e += 8)
                if (std::int32_t(LoadLE32(&bytes[e])) == number) StoreLE32(&bytes[e + 4], std::uint32_t(to));
    }
}

// The first block object of the class and id whose parameter holds an object.
int BlockWith(const Stream& s, const Class_ID& owner, int blockID, ParamID id) {
    for (std::size_t i = 0; i < s.objects.size(); ++i) {
        const StreamObject& o = s.objects[i];
        if (o.classID != kParamBlock2ClassID || o.blockClass != owner || o.blockID != blockID) continue;
        const Chunk* objects = ListsOf(s, o, id).second;
        if (!objects) continue;
        for (std::size_t at = objects->data; at + 4 <= objects->end; at += 4)
            if (std::int32_t(LoadLE32(&s.bytes[at])) >= 0) return int(i);
    }
    return -1;
}

// What a slot holds as saved (its first entry that holds anything).
std::int32_t Held(const Stream& s, const Slot& slot) {
    const Chunk* objects = ListsOf(s, s.objects[std::size_t(slot.block)], slot.param).second;
    for (std::size_t at = objects ? objects->data : 0; objects && at + 4 <= objects->end; at += 4)
        if (std::int32_t(LoadLE32(&s.bytes[at])) >= 0) return std::int32_t(LoadLE32(&s.bytes[at]));
    return -1;
}

std::int32_t IndexOf(const Stream& s, const std::function<bool(const StreamObject&)>& pick, std::int32_t besides = -1) {
    for (std::size_t i = 0; i < s.objects.size(); ++i)
        if (std::int32_t(i) != besides && pick(s.objects[i])) return std::int32_t(i);
    return -1;
}

// A node slot set as a stored file holds it. A picked node is checked
// against what the rollout that picks it shows (Select Object's type, the
// exposed entry of a Data Operator's node slot); the file holds it as
// picked, and a load asks nothing more of a node there.
bool SetPicked(IParamBlock2* block, ParamID id, INode* node) {
    ParamDef& def = block->GetDesc()->paramdefs[std::size_t(block->GetDesc()->IDtoIndex(id))];
    PBValidator* const validator = def.validator;
    def.validator = nullptr;
    const bool set = IsTabParamType(def.type) ? block->Append(id, 1, &node) == 1
                                              : block->SetValue(id, 0, static_cast<ReferenceTarget*>(node)) != FALSE;
    def.validator = validator;
    return set;
}

// The Expose Parameters window's child dialog (the frame's class is the
// window's own), and the controls a person uses in it and in the dialog
// that asks for a master Switch.
constexpr int kExposeTree = 1359, kExposeLabel = 1354, kExposeBySwitch = 1363, kExposeAdd = 1101,
              kExposeStatus = 1358, kExposeClose = 1445, kMasterList = 1000;
HWND ExposeDialog() {
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char name[128] = {};
        GetClassName(w, name, sizeof name);
        if (std::string(name) == "Corvane Data Operator Expose Parameters Dialog") return GetWindow(w, GW_CHILD);
    }
    return nullptr;
}
void ClickOn(HWND dialog, int id) {
    HWND c = GetDlgItem(dialog, id);
    RECT r{};
    GetClientRect(c, &r);
    ui::Click(c, POINT{r.right / 2, r.bottom / 2});
}
// Selects the tree row carrying the tree index, as a click does (with its
// notification): true when the row is there.
bool SelectTreeRow(HWND dialog, int index) {
    HWND tree = GetDlgItem(dialog, kExposeTree);
    std::function<HTREEITEM(HTREEITEM)> find = [&](HTREEITEM item) -> HTREEITEM {
        for (; item; item = reinterpret_cast<HTREEITEM>(
                         SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
            TVITEM tv{};
            tv.mask = TVIF_PARAM;
            tv.hItem = item;
            SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&tv));
            if (int(tv.lParam) == index) return item;
            if (HTREEITEM in = find(reinterpret_cast<HTREEITEM>(
                    SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)))))
                return in;
        }
        return nullptr;
    };
    HTREEITEM item = find(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
    if (!item) return false;
    SendMessage(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    return true;
}

// Exposes the Switches' choices in the probe operator's Expose Parameters
// window: Gate's, then Router's with "Enable By Switch" checked, Gate taken
// in the dialog that asks for the master. The operator's exposure tables
// then hold both Switches as sources and Gate as Router's master.
PLUGIN_INTERFACE_CALLS void ExposeSwitches(const Probe& p) {
    auto* op = static_cast<ICVNDataOperator*>(p.op->GetInterface(CVNDATAOPERATOR_INTERFACE));
    ASSERT_NE(op, nullptr);
    auto treeIndex = [&](ReferenceTarget* item) {
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (op->GetSubOperator(i) == item) return (i << 8) | 1;  // its first exposable parameter
        return -1;
    };
    op->OpenExposeDialog(nullptr);
    HWND dialog = ExposeDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(GetDlgItem(dialog, kExposeTree), nullptr);
    std::vector<std::vector<std::string>> offered;
    // The responder goes with this call, also when an assertion ends it early.
    struct Responder {
        ~Responder() { ui::SetDialogResponder({}); }
    } responder;
    ui::SetDialogResponder([&](const ui::DialogRequest& request) {
        HWND list = GetDlgItem(request.dialog, kMasterList);
        std::vector<std::string> rows;
        for (int i = 0; i < int(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
            char text[64] = {};
            SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            rows.push_back(text);
        }
        offered.push_back(rows);
        SendMessage(list, LB_SETCURSEL, 0, 0);
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    const struct {
        ReferenceTarget* item;
        const char* label;
        bool bySwitch;
    } entries[] = {{p.gate, "Gate", false}, {p.router, "Route", true}};
    for (const auto& e : entries) {
        ASSERT_TRUE(SelectTreeRow(dialog, treeIndex(e.item))) << e.label;
        SetDlgItemText(dialog, kExposeLabel, e.label);
        if ((IsDlgButtonChecked(dialog, kExposeBySwitch) == BST_CHECKED) != e.bySwitch) ClickOn(dialog, kExposeBySwitch);
        ASSERT_EQ(IsDlgButtonChecked(dialog, kExposeBySwitch) == BST_CHECKED, e.bySwitch) << e.label;
        ClickOn(dialog, kExposeAdd);
        EXPECT_EQ(GetWindowTextString(GetDlgItem(dialog, kExposeStatus)),
                  "Parameter " + std::string(e.label) + " added successfully");
    }
    ClickOn(dialog, kExposeClose);
    EXPECT_EQ(ExposeDialog(), nullptr);
    EXPECT_EQ(offered, std::vector<std::vector<std::string>>{{"Gate"}});
    // The leading spacer, Gate's entry, Router's entry following Gate.
    IParamBlock2* parameters = p.op->GetParamBlockByID(1);
    ASSERT_EQ(parameters->Count(5), 3);
    ASSERT_EQ(parameters->Count(7), 3);
    EXPECT_EQ(parameters->GetReferenceTarget(5, 0, 1), p.gate);
    EXPECT_EQ(parameters->GetReferenceTarget(5, 0, 2), p.router);
    EXPECT_EQ(parameters->GetReferenceTarget(7, 0, 1), nullptr);
    EXPECT_EQ(parameters->GetReferenceTarget(7, 0, 2), p.gate);
}

// A helper or operator of class `id` in a node of its own.
INode* FreeOperator(SClass_ID super, const Class_ID& id, const char* name) {
    auto* object = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(super, id)));
    return object ? GetCOREInterface()->CreateObjectNode(object, name) : nullptr;
}

TEST(ReferenceKinds, AnotherKindInASlotIsRefusedWithOneWarningAndTheRightKindLoadsSilently) {
    TestFolder::Folder folder("zava_reference_kinds");
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(badinput::kPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    g_probe = Probe{};
    ASSERT_NE(BuildLaunchSceneWith(4, 5, error, AddProbe), nullptr) << error;
    const Probe& p = g_probe;
    for (ReferenceTarget* item : {p.standard, p.proxy, p.output, p.select, p.inputCustom, p.outputCustom, p.stored,
                                  p.function, p.particles, p.amount, p.group, p.gate, p.router})
        ASSERT_NE(item, nullptr);
    ASSERT_NO_FATAL_FAILURE(ExposeSwitches(p));
    INode* root = GetCOREInterface()->GetRootNode();
    INode* launch = DemoRunFixtures::FindNodeNamed(root, "Launch");
    INode* gravity = DemoRunFixtures::FindNodeNamed(root, "Gravity");
    ASSERT_NE(launch, nullptr);
    ASSERT_NE(gravity, nullptr);
    ReferenceTarget* const gravityTarget = gravity;
    ReferenceTarget* const storedTarget = p.stored;
    INode* shapes[2] = {};
    {
        HoldSuspendGuard quiet;
        p.standard->GetParamBlock(0)->SetValue(kStdGroupNode, 0, static_cast<ReferenceTarget*>(launch));
        ASSERT_TRUE(p.standard->GetParamBlock(0)->SetValue(20, 0, gravityTarget));
        p.proxy->GetParamBlock(0)->SetValue(kProxyGroupNode, 0, gravityTarget);
        ASSERT_TRUE(p.output->GetParamBlockByID(0)->SetValue(kOutputRenderNode, 0, gravityTarget));
        // Select Object takes shapes; the second is what a node slot is
        // given in its place.
        for (INode*& shape : shapes) {
            TriObject* tri = CreateNewTriObject();
            BuildBoxMesh(tri->GetMesh(), Point3(-1, -1, -1), Point3(1, 1, 1));
            shape = GetCOREInterface()->CreateObjectNode(tri, &shape == &shapes[0] ? "Shape A" : "Shape B");
        }
        ASSERT_TRUE(SetPicked(p.select->GetParamBlock(0), 2, shapes[0]));
        ASSERT_TRUE(SetPicked(p.select->GetParamBlock(0), 3, shapes[1]));
        for (auto [item, id] : {std::pair{p.inputCustom, 1}, {p.outputCustom, 1}, {p.function, 37}, {p.particles, 2},
                                {p.particles, 15}, {p.particles, 17}, {p.amount, 8}})
            ASSERT_TRUE(item->GetParamBlock(0)->SetValue(ParamID(id), 0, storedTarget)) << id;
        IParamBlock2* control = p.op->GetParamBlockByID(0);
        IParamBlock2* parameters = p.op->GetParamBlockByID(1);
        ASSERT_NE(control, nullptr);
        ASSERT_NE(parameters, nullptr);
        ASSERT_TRUE(control->SetValue(kActivityMaster, 0, gravityTarget));
        ASSERT_TRUE(SetPicked(parameters, 117, gravity));
        ASSERT_TRUE(SetPicked(parameters, 123, gravity));
        for (int id : {118, 119, 120, 121, 122, 124}) ASSERT_TRUE(SetPicked(parameters, ParamID(id), gravity)) << id;
        INode* cacheDisk = FreeOperator(HELPER_CLASS_ID, kCacheDiskID, "Cache Disk");
        INode* cacheSelective = FreeOperator(HELPER_CLASS_ID, kCacheSelectiveID, "Cache Selective");
        INode* display = FreeOperator(demo::kOperatorSuper, kDisplayDataID, "Display Data");
        ASSERT_NE(cacheDisk, nullptr);
        ASSERT_NE(cacheSelective, nullptr);
        ASSERT_NE(display, nullptr);
        cacheDisk->GetObjectRef()->GetParamBlock(0)->Append(ParamID(23), 1, &gravity);
        ASSERT_TRUE(cacheDisk->GetObjectRef()->GetParamBlock(0)->SetValue(31, 0, gravityTarget));
        cacheSelective->GetObjectRef()->GetParamBlock(0)->Append(ParamID(20), 1, &gravity);
        ASSERT_TRUE(display->GetObjectRef()->GetParamBlock(0)->SetValue(20, 0, gravityTarget));
        ASSERT_TRUE(display->GetObjectRef()->GetParamBlock(0)->SetValue(4, 0, storedTarget));
    }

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
    const ParamID drivenID = vector->AnimNumToParamID(floats[1]);
    const std::string driven = vector->GetParamDef(drivenID).int_name;
    ASSERT_TRUE(GetParamWireMgr()->Connect(vector, floats[0], vector, floats[1], source.c_str()));

    const fs::path saved = folder.path / "kinds.zvs";
    ASSERT_EQ(SaveSceneFile(saved.string()), IO_OK);
    const Stream stream = Saved(saved);

    // Every slot as saved: each holds an object (else the scene above did
    // not store it and its row would test nothing).
    std::vector<Slot> slots;
    for (const SlotDef& d : kSlots) {
        Slot s{d.what, BlockWith(stream, d.owner, d.blockID, d.param), d.param,
               *d.name ? "parameter \"" + std::string(d.name) + "\"" : "parameter " + std::to_string(d.param),
               d.ownerWords, d.kind};
        ASSERT_GE(s.block, 0) << d.what << " holds nothing in the saved scene";
        slots.push_back(s);
    }
    const std::vector<int> wires = ObjectsOf(stream, kParamWireControlClassID);
    ASSERT_EQ(wires.size(), 1u);
    Slot controller{"a wired parameter", -1, drivenID, "parameter \"" + driven + "\"", "", Kind::Controller};
    for (std::size_t i = 0; i < stream.objects.size(); ++i)
        if (stream.objects[i].classID == kParamBlock2ClassID && Held(stream, Slot{"", int(i), drivenID, "", "", Kind::Controller}) == wires[0])
            controller.block = int(i);
    ASSERT_GE(controller.block, 0);
    slots.push_back(controller);

    // The nodes the inputs name (Launch, Gravity) as saved.
    const std::int32_t launchNode = Held(stream, slots[0]);
    const std::int32_t gravityNode = Held(stream, slots[2]);
    ASSERT_GE(launchNode, 0);
    ASSERT_GE(gravityNode, 0);
    ASSERT_NE(launchNode, gravityNode);
    // The shapes Select Object holds: each of its slots is given the other.
    const std::int32_t shapeA = Held(stream, slots[4]), shapeB = Held(stream, slots[5]);
    ASSERT_GE(shapeA, 0);
    ASSERT_GE(shapeB, 0);
    ASSERT_NE(shapeA, shapeB);

    // What goes in the slots.
    const std::int32_t floatController =
        IndexOf(stream, [](const StreamObject& o) { return o.superClassID == CTRL_FLOAT_CLASS_ID; }, wires[0]);
    // The Data Test's block: nothing it holds leads back to a damaged slot.
    const std::int32_t block = IndexOf(stream, [](const StreamObject& o) {
        return o.classID == kParamBlock2ClassID && o.blockClass == demo::kDataTestID;
    });
    // A sub-operator no slot holds as saved.
    const std::int32_t subOperator = IndexOf(stream, [&](const StreamObject& o) {
        if (o.superClassID != 0x200 || o.classID == kGroupID) return false;
        const std::int32_t at = std::int32_t(&o - stream.objects.data());
        return std::none_of(slots.begin(), slots.end(), [&](const Slot& s) { return Held(stream, s) == at; });
    });
    ASSERT_GE(floatController, 0);
    ASSERT_GE(block, 0);
    ASSERT_GE(subOperator, 0);

    struct Case {
        const char* kind;
        std::int32_t object;
        Kind fits;  // the slots this kind fits
    };
    // A node slot given a node takes the other of Launch and Gravity
    // (neither is an ancestor of a slot's block, so no loop); the
    // sub-operator slots are as saved when given a sub-operator.
    const Case cases[] = {
        {"a controller", floatController, Kind::Controller},
        {"a parameter block", block, Kind(-1)},
        {"a node", launchNode, Kind::Node},
        {"a sub-operator", subOperator, Kind::SubOperator},
    };
    for (std::size_t k = 0; k <= std::size(cases); ++k) {
        const bool intact = k == std::size(cases);
        SCOPED_TRACE(intact ? "nothing changed" : cases[k].kind);
        std::vector<std::uint8_t> bytes = stream.bytes;
        std::vector<const Slot*> damaged;
        for (const Slot& s : slots) {
            if (intact) break;
            const Case& c = cases[k];
            if (s.kind != c.fits) {
                Repoint(bytes, stream, s, c.object);
                damaged.push_back(&s);
            } else if (s.kind == Kind::Node) {
                const std::int32_t held = Held(stream, s);
                Repoint(bytes, stream, s,
                        held == launchNode  ? gravityNode
                        : held == shapeA    ? shapeB
                        : held == shapeB    ? shapeA
                                            : launchNode);
            } else if (s.kind == Kind::Controller) {
                Repoint(bytes, stream, s, c.object);
            }
        }
        const fs::path file = folder.path / ("kind" + std::to_string(k) + ".zvs");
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
            EXPECT_EQ(warnings.size(), damaged.size()) << timed.result.err;
            for (const Slot* s : damaged) {
                const auto named = std::count_if(warnings.begin(), warnings.end(), [&](const std::string& w) {
                    return w.find(s->words + " of its") != std::string::npos && w.find(s->owner) != std::string::npos &&
                           w.find("it is left empty") != std::string::npos;
                });
                EXPECT_EQ(named, 1) << s->what << " not named once:\n" << timed.result.err;
            }
        }
    }
    GetCOREInterface()->ResetScene();
}

}  // namespace reference_kinds
