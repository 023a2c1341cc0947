// Fixture of the graph-editing tests: the sub-operator module is loaded as
// the host loads it, so graphs are built from real items and groups that the
// tests reach only through their interfaces; the Data Operators come from
// the linked module objects.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "core/CVNMessages.h"
#include "core/ICVNDataOutput.h"
#include "core/IPDViewGroup.h"
#include "core/IPDViewItem.h"
#include "host/object/ClassDirectory.h"
#include "host/object/DllDir.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneClasses.h"
#include "tests/dataoperator/DataOpTestSupport.h"

namespace edit_test {

using namespace dataop_test;
using RADudeda::PFDataOperator;

const Class_ID kOutputStandard(0x43ca0704, 0x21083d00);
const Class_ID kOutputNew(0x43ca0706, 0x21083d00);
const Class_ID kAmountChange(0x43ca070f, 0x21083d00);
const Class_ID kValue(0x43ca070a, 0x21083d00);
const Class_ID kConvert(0x43ca0708, 0x21083d00);
const Class_ID kGroup(0x64995986, 0x661d41f2);

inline IPDViewItem* Item(ReferenceTarget* t) {
    return t ? static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
}
inline IPDViewGroup* Group(ReferenceTarget* t) {
    return t ? static_cast<IPDViewGroup*>(t->GetInterface(PDVIEWGROUP_INTERFACE)) : nullptr;
}
inline ICVNDataOutput* Output(ReferenceTarget* t) {
    return t ? static_cast<ICVNDataOutput*>(t->GetInterface(CVNDATAOUTPUT_INTERFACE)) : nullptr;
}

class Editing : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterParamClasses();
        RegisterSceneClasses();
        std::filesystem::path plugins = std::filesystem::path(ZAVA_BUILD_DIR) / "plugins";
        GetDllDir().LoadADll((plugins / "CorvaneSubops.so").c_str());
    }
    void SetUp() override {
        theHold.Reset();
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kOutputStandard), nullptr);
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kGroup), nullptr);
    }
    void TearDown() override { theHold.Reset(); }

    static ReferenceTarget* Make(Class_ID cid) {
        return static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, cid)));
    }
    // A new item added to the operator at a location, outside any hold.
    static ReferenceTarget* Add(PFDataOperator* op, Class_ID cid, int x = 0, int y = 0) {
        HoldSuspendGuard guard;
        ReferenceTarget* t = Make(cid);
        Item(t)->SetLocation(x, y);
        op->AddSubOperator(t);
        return t;
    }
    static ReferenceTarget* AddGroupOf(PFDataOperator* op, std::initializer_list<ReferenceTarget*> members) {
        HoldSuspendGuard guard;
        ReferenceTarget* g = Make(kGroup);
        op->AddGroup(g);
        Group(g)->Open();  // as the Data View opens a group it makes
        for (ReferenceTarget* m : members) {
            Group(g)->AddItem(m);
            if (Item(m)) Item(m)->SetInGroup(true);
            if (Group(m)) {
                Group(m)->SetInGroup(true);
                op->RemoveGroup(m);
            }
        }
        return g;
    }
    static void Wire(ReferenceTarget* source, ReferenceTarget* target, int socket, bool selected) {
        HoldSuspendGuard guard;
        Item(target)->SetInputNode(socket, source);
        Item(target)->SetInputWireSelected(socket, selected);
    }
    static void Select(ReferenceTarget* t, bool on = true) {
        HoldSuspendGuard guard;
        Item(t)->SetSelected(on);
    }
    // The sub-operators of the operator made from a class, in list order.
    static std::vector<ReferenceTarget*> OfClass(PFDataOperator* op, Class_ID cid) {
        std::vector<ReferenceTarget*> out;
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (op->GetSubOperator(i) && op->GetSubOperator(i)->ClassID() == cid) out.push_back(op->GetSubOperator(i));
        return out;
    }
};

}  // namespace edit_test
