// Fixture of the exposure tests: the sub-operator module is loaded as the
// host loads it, so exposed parameters belong to real sub-operators (Scalar
// values of every type, Switches, Select Objects) reached only through their
// blocks and interfaces; the operators are scene nodes' objects, so that
// scenes with them save and load.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/ICVNDataExposure.h"
#include "core/IPDViewItem.h"
#include "dataoperator/operator/ExposureRules.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Control.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneClasses.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/DataOpTestSupport.h"

namespace exposure_test {

using namespace RADudeda;

const Class_ID kValue(0x43ca070a, 0x21083d00);
const Class_ID kSwitch(0x43ca070e, 0x21083d00);
const Class_ID kSelectObject(0x43ca0712, 0x21083d00);

// The Scalar's output types and the parameter numbers of its exposure list.
enum ScalarType { kInteger = 1, kFloat = 2, kTime = 3, kWorld = 4, kPercent = 5, kAngle = 6 };
constexpr int kScalarValue = 1;      // the value
constexpr int kScalarSyncType = 3;   // the sync type (a list of five)
constexpr int kScalarSeed = 4;       // the random seed (an int spinner)
// Select Object's modes.
enum SelectMode { kNode, kNodeList, kSystemName, kSystemNames };

inline ICVNDataExposure* Exposure(ReferenceTarget* t) { return GetDataExposureInterface(t); }
inline IPDViewItem* Item(ReferenceTarget* t) {
    return t ? static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
}

// Everything an edit may change, for comparing before and after undo and redo.
struct ExposureState {
    std::vector<int> ints[kExposureTableCount];
    std::vector<std::string> labels;
    std::vector<ReferenceTarget*> refs[2];  // sources, masters
    std::vector<float> floats[2];
    int layoutWord = 0;
    int header = 0;
    std::vector<Control*> controllers;  // slots 12 to 116
    std::vector<ReferenceTarget*> nodes;  // slots 117 to 122
    std::vector<std::vector<ReferenceTarget*>> nodeLists;  // 123, 124
    std::vector<std::vector<std::string>> strings;  // 125 to 128
    bool operator==(const ExposureState&) const = default;
};

inline ExposureState Capture(PFDataOperator* op) {
    ExposureState s;
    IParamBlock2* p = op->ParametersBlock();
    for (int t : {0, 1, 2, 3, 6, 8})
        for (int i = 0; i < p->Count(ParamID(t)); ++i) s.ints[t].push_back(p->GetInt(ParamID(t), 0, i));
    for (int i = 0; i < p->Count(4); ++i) s.labels.push_back(p->GetStr(4, 0, i));
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < p->Count(ParamID(5 + 2 * k)); ++i)
            s.refs[k].push_back(p->GetReferenceTarget(ParamID(5 + 2 * k), 0, i));
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < p->Count(ParamID(9 + k)); ++i) s.floats[k].push_back(p->GetFloat(ParamID(9 + k), 0, i));
    s.layoutWord = p->GetInt(kExpLayoutWord);
    s.header = op->ControlBlock()->GetInt(kCtl_HasExposureHeader);
    for (int slot = 12; slot <= 116; ++slot) s.controllers.push_back(p->GetController(ParamID(slot)));
    for (int slot = 117; slot <= 122; ++slot) s.nodes.push_back(p->GetReferenceTarget(ParamID(slot)));
    for (int slot = 123; slot <= 124; ++slot) {
        s.nodeLists.emplace_back();
        for (int i = 0; i < p->Count(ParamID(slot)); ++i) s.nodeLists.back().push_back(p->GetReferenceTarget(ParamID(slot), 0, i));
    }
    for (int slot = 125; slot <= 128; ++slot) {
        s.strings.emplace_back();
        for (int i = 0; i < p->Count(ParamID(slot)); ++i) s.strings.back().push_back(p->GetStr(ParamID(slot), 0, i));
    }
    return s;
}

class ExposureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterParamClasses();
        RegisterControllerClasses();
        RegisterSceneClasses();
        // The operator class of the linked module objects, so that scenes name and load it.
        if (!GetClassDirectory().FindClass(GetPFDataOperatorDesc()->SuperClassID(), GetPFDataOperatorDesc()->ClassID()))
            GetClassDirectory().AddClass(GetPFDataOperatorDesc());
        std::filesystem::path plugins = std::filesystem::path(ZAVA_BUILD_DIR) / "plugins";
        GetDllDir().LoadADll((plugins / "CorvaneSubops.so").c_str());
    }
    void SetUp() override {
        ui::ResetForTests();
        ip->ResetScene();
        theHold.Reset();
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kValue), nullptr);
    }
    void TearDown() override {
        ip->ResetScene();
        theHold.Reset();
        ui::ResetForTests();
    }

    // A new operator, the object of a scene node.
    PFDataOperator* NewOperator(const char* name = "Operator") {
        auto* op = dataop_test::Make(GetPFDataOperatorDesc());
        ip->CreateObjectNode(op, name);
        return op;
    }
    // A new sub-operator of the class in the operator's graph (outside any hold).
    static ReferenceTarget* Add(PFDataOperator* op, Class_ID cid) {
        HoldSuspendGuard guard;
        auto* t = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, cid)));
        op->AddSubOperator(t);
        return t;
    }
    static IParamBlock2* Block(ReferenceTarget* t) { return t->GetParamBlockByID(0); }
    static ReferenceTarget* AddScalar(PFDataOperator* op, ScalarType type) {
        ReferenceTarget* t = Add(op, kValue);
        HoldSuspendGuard guard;
        Block(t)->SetValue(0, 0, int(type));
        return t;
    }
    static ReferenceTarget* AddSwitch(PFDataOperator* op, int inputs) {
        ReferenceTarget* t = Add(op, kSwitch);
        HoldSuspendGuard guard;
        Block(t)->ZeroCount(1);
        for (int i = 0; i < inputs; ++i) {
            std::string name = "In " + std::to_string(i + 1);
            const char* text = name.c_str();
            Block(t)->Append(1, 1, &text);
        }
        return t;
    }
    static ReferenceTarget* AddSelect(PFDataOperator* op, SelectMode mode) {
        ReferenceTarget* t = Add(op, kSelectObject);
        HoldSuspendGuard guard;
        const bool systems = mode == kSystemName || mode == kSystemNames;
        Block(t)->SetValue(0, 0, systems ? 2 : 0);  // type: objects, or particle systems
        Block(t)->SetValue(4, 0, 0);                // systems by handle
        Block(t)->SetValue(1, 0, mode == kNodeList || mode == kSystemNames ? 1 : 0);
        return t;
    }
    static int Tree(PFDataOperator* op, ReferenceTarget* sub, int number) {
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (op->GetSubOperator(i) == sub) return (i << 8) | number;
        ADD_FAILURE() << "not in the graph";
        return -1;
    }
    struct Options {
        const char* label = "Entry";
        int width = 50;
        int offset = 0;
        int extra = 0;
        int insertAt = -1;
        bool checkBox = false;
        bool bySwitch = false;
        int rangeType = 0;
        float rangeMin = 0.0f, rangeMax = 0.0f;
    };
    static bool Expose(PFDataOperator* op, int tree, const Options& o) {
        return op->ExposeParameter(tree, o.label, o.width, o.offset, o.extra, o.bySwitch, o.insertAt, o.rangeType,
                                   o.rangeMin, o.rangeMax, o.checkBox);
    }
    static bool Expose(PFDataOperator* op, int tree) { return Expose(op, tree, Options{}); }
    static bool Spacer(PFDataOperator* op, int height) {
        Options o;
        o.label = "---";
        o.extra = height;
        return Expose(op, 0, o);
    }
    static int Entries(PFDataOperator* op) { return op->ParametersBlock()->Count(kExpKind); }
    static int Kind(PFDataOperator* op, int i) { return op->ParametersBlock()->GetInt(kExpKind, 0, i); }
    static int Height(PFDataOperator* op) { return op->ParametersBlock()->GetInt(kExpLayoutWord) & 0xFFFF; }
    static Control* SlotController(PFDataOperator* op, int slot) {
        return op->ParametersBlock()->GetController(ParamID(slot));
    }

    Interface* ip = GetCOREInterface();
};

}  // namespace exposure_test
