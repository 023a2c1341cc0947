// Data Operators in scenes, with the real modules loaded as the host loads
// them: a scene file round trip keeps the operator's settings, keys and graph
// (the sub-operators come back through the "Control" block), and cloning
// copies the graph while drawing new keys. The objects come from the loaded
// modules, so the test reaches them only through their interfaces.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "core/ICVNDataOperator.h"
#include "core/ICVNGlobalData.h"
#include "host/base/Log.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/object/IOResult.h"
#include "host/object/RemapDir.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/SceneClasses.h"
#include "host/scene/SceneFile.h"

namespace {

// Loads the operator and sub-operator modules once for the suite, builds operators with a two-item
// graph and two set parameters, sends them through save, reset and load or through
// CloneRefHierarchy, and compares the result with what went in. The class directory and the core
// interface's scene are shared by the whole process, so the fixture resets the scene before and
// after each test. Objects are created by class ID and read through interfaces and the control
// block, so a wrong number below shows up at run time, not as a compile error.
const Class_ID kDataOperatorID(0x73626c01, 0x1eb34200);
const Class_ID kDataTestID(0x73626c03, 0x1eb34200);
const Class_ID kOutputStandardID(0x43ca0704, 0x21083d00);
const Class_ID kOutputNewID(0x43ca0706, 0x21083d00);
constexpr ParamID kSubOperators = 9;
constexpr ParamID kTimeOn = 22;
constexpr ParamID kPrivateChannelID = 27;
constexpr ParamID kSelectionKey = 52;
constexpr ParamID kRepeats = 53;

// Calling back() on an empty log would be undefined, so that case yields an empty string. The save
// and load assertions append this text to their failure message.
std::string LastLogEntry() {
    const auto& entries = GetHostLog().Entries();
    return entries.empty() ? std::string() : entries.back().text;
}

class OperatorScene : public ::testing::Test {
protected:
    // Runs once, before the first SetUp. Registrations and modules must be in place before
    // CreateInstance or LoadSceneFile looks up a class.
    static void SetUpTestSuite() {
        // The host's own classes that scenes name (blocks, controllers, nodes).
        RegisterParamClasses();
        RegisterControllerClasses();
        RegisterSceneClasses();
        std::filesystem::path plugins = std::filesystem::path(ZAVA_BUILD_DIR) / "plugins";
        GetDllDir().LoadADll((plugins / "CorvaneSubops.so").c_str());
        GetDllDir().LoadADll((plugins / "CorvaneKestrum.so").c_str());
    }
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a module that did not load
        // is reported here and not as a crash in MakeOperatorWithGraph.
        ASSERT_NE(GetClassDirectory().FindClass(0x50, kDataOperatorID), nullptr);
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kOutputStandardID), nullptr);
        GetCOREInterface()->ResetScene();
    }
    void TearDown() override {
        GetCOREInterface()->ResetScene();
        // The path stays empty in a test that never asked for a file. Removing a file that was
        // never written is not an error for std::filesystem::remove.
        if (!path.empty()) std::filesystem::remove(path);
    }
    // Stores the name in the fixture so that the later load and TearDown use the same file. The
    // process ID keeps test processes running side by side apart: process 4321 gets
    // dataop_scene_4321.zvs.
    std::string TempPath() {
        path =
            (std::filesystem::temp_directory_path() / ("dataop_scene_" + std::to_string(getpid()) + ".zvs")).string();
        return path;
    }

    // A Data Operator from the loaded module with a graph of two outputs.
    static Object* MakeOperatorWithGraph(Class_ID cid) {
        auto* op = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(0x50, cid)));
        IParamBlock2* control = ControlOf(op);
        // The guard lives until the return, so it covers the appends as well as the two SetValue
        // calls.
        HoldSuspendGuard guard;
        for (Class_ID sub : {kOutputStandardID, kOutputNewID}) {
            auto* item = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, sub)));
            // Append takes an array and a count, so the address of the single pointer serves as an
            // array of one. The order matters: Output Standard becomes sub-operator 0 and Output
            // New sub-operator 1.
            control->Append(kSubOperators, 1, &item);
        }
        control->SetValue(kRepeats, 0, 3);
        control->SetValue(kTimeOn, 0, 960);
        return op;
    }
    static ICVNDataOperator* DataOp(Animatable* a) {
        return a ? static_cast<ICVNDataOperator*>(a->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
    }
    // The argument must not be null, unlike in DataOp. An object without the global-data interface
    // gives null.
    static IParamBlock2* ControlOf(Animatable* a) {
        auto* globals = static_cast<ICVNGlobalData*>(a->GetInterface(CVNGLOBALDATA_INTERFACE));
        return globals ? globals->GetControlBlock() : nullptr;
    }
    // Searches the direct children of the root only and returns the first match, which suffices
    // for nodes created without a parent.
    static INode* FindNode(const char* name) {
        INode* root = GetCOREInterface()->GetRootNode();
        for (int i = 0; i < root->NumberOfChildren(); ++i)
            if (std::string(root->GetChildNode(i)->GetName()) == name) return root->GetChildNode(i);
        return nullptr;
    }

    std::string path;
};

}  // namespace

TEST_F(OperatorScene, SceneFileRoundTripKeepsSettingsKeysAndGraph) {
    Interface* ip = GetCOREInterface();
    Object* op = MakeOperatorWithGraph(kDataOperatorID);
    Object* test = MakeOperatorWithGraph(kDataTestID);
    ip->CreateObjectNode(op, "Data Operator 01");
    ip->CreateObjectNode(test, "Data Test 01");
    // The keys are copied into plain ints before the reset; after it the test works with the
    // loaded objects alone and no longer touches op or test.
    int key = ControlOf(op)->GetInt(kSelectionKey);
    int channel = ControlOf(op)->GetInt(kPrivateChannelID);
    int testChannel = ControlOf(test)->GetInt(kPrivateChannelID);

    ASSERT_EQ(SaveSceneFile(TempPath()), IO_OK) << LastLogEntry();
    // Emptying the scene between save and load ensures that the nodes found below came from the
    // file.
    ip->ResetScene();
    ASSERT_EQ(LoadSceneFile(path), IO_OK) << LastLogEntry();

    INode* node = FindNode("Data Operator 01");
    ASSERT_NE(node, nullptr);
    Object* loaded = node->GetObjectRef();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->ClassID(), kDataOperatorID);
    ICVNDataOperator* dataOp = DataOp(loaded);
    ASSERT_NE(dataOp, nullptr);
    IParamBlock2* control = ControlOf(loaded);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetInt(kSelectionKey), key);
    EXPECT_EQ(control->GetInt(kPrivateChannelID), channel);
    EXPECT_EQ(control->GetInt(kRepeats), 3);
    EXPECT_EQ(control->GetInt(kTimeOn), 960);
    auto* groupSelection = static_cast<IPFGroupSelection*>(loaded->GetInterface(PFGROUPSELECTION_INTERFACE));
    ASSERT_NE(groupSelection, nullptr);
    // The selection key must read the same through the group-selection interface as through the
    // control block.
    EXPECT_EQ(groupSelection->GetSelectionHandle(), key);
    ASSERT_EQ(dataOp->NumSubOperators(), 2);
    EXPECT_EQ(dataOp->GetSubOperator(0)->ClassID(), kOutputStandardID);
    EXPECT_EQ(dataOp->GetSubOperator(1)->ClassID(), kOutputNewID);
    EXPECT_NE(loaded->GetInterface(PFOPERATOR_INTERFACE), nullptr);

    INode* testNode = FindNode("Data Test 01");
    ASSERT_NE(testNode, nullptr);
    EXPECT_NE(testNode->GetObjectRef()->GetInterface(PFTEST_INTERFACE), nullptr);
    // The two classes differ in the role they offer the host: the Data Test answers the test
    // interface and must not answer the operator one.
    EXPECT_EQ(testNode->GetObjectRef()->GetInterface(PFOPERATOR_INTERFACE), nullptr);
    EXPECT_EQ(ControlOf(testNode->GetObjectRef())->GetInt(kPrivateChannelID), testChannel);
}

TEST_F(OperatorScene, CloneCopiesTheGraphAndDrawsNewKeys) {
    Object* op = MakeOperatorWithGraph(kDataTestID);
    GetCOREInterface()->CreateObjectNode(op, "Original");
    ReferenceTarget* copy = CloneRefHierarchy(op);
    ASSERT_NE(copy, nullptr);
    // Putting the copy on a node makes it part of the scene that TearDown resets.
    GetCOREInterface()->CreateObjectNode(static_cast<Object*>(copy), "Copy");
    EXPECT_EQ(copy->ClassID(), kDataTestID);
    IParamBlock2* original = ControlOf(op);
    IParamBlock2* cloned = ControlOf(copy);
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned, original);
    // New keys: almost always different from the original's (2^-20 chance).
    EXPECT_NE(cloned->GetInt(kPrivateChannelID), original->GetInt(kPrivateChannelID));
    EXPECT_NE(cloned->GetInt(kSelectionKey), original->GetInt(kSelectionKey));
    EXPECT_EQ(cloned->GetInt(kRepeats), 3);
    EXPECT_EQ(cloned->GetInt(kTimeOn), 960);
    ICVNDataOperator* a = DataOp(op);
    ICVNDataOperator* b = DataOp(copy);
    ASSERT_EQ(b->NumSubOperators(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(b->GetSubOperator(i), a->GetSubOperator(i)) << "the graph is cloned, not shared";
        // Comparing classes index by index also checks that the clone keeps the order of the
        // graph.
        EXPECT_EQ(b->GetSubOperator(i)->ClassID(), a->GetSubOperator(i)->ClassID());
    }
    EXPECT_NE(copy->GetInterface(PFTEST_INTERFACE), nullptr);
}
