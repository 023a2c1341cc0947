// Shared set-up of the review tests: both modules loaded from the build's
// plug-in folder as the host loads them, sub-operators made by class id, and
// short ways to reach the Data View interfaces of what was made.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/DemoScene.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/object/ReferenceTarget.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

namespace review {

inline const std::string& PluginFolder() {
    static const std::string folder = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();
    return folder;
}

constexpr SClass_ID kSubOperatorSuperClass = 0x200;
constexpr ULONG kSubopWord = 0x21083d00;
const Class_ID kConvert(0x43ca0708, kSubopWord);
const Class_ID kFunction(0x43ca0709, kSubopWord);
const Class_ID kScalar(0x43ca070a, kSubopWord);
const Class_ID kOutputStandard(0x43ca0704, kSubopWord);
const Class_ID kAmountChange(0x43ca070f, kSubopWord);

inline ReferenceTarget* MakeSubOperator(const Class_ID& id) {
    return static_cast<ReferenceTarget*>(CreateInstance(kSubOperatorSuperClass, id));
}
inline IPDViewItem* ItemOf(ReferenceTarget* target) {
    return target ? static_cast<IPDViewItem*>(target->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
}
inline ICVNDataOperator* DataOperatorOf(INode* node) {
    Object* object = node ? node->GetObjectRef() : nullptr;
    return object ? static_cast<ICVNDataOperator*>(object->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
}

// Deletes objects made outside a scene, skipping those already gone (an
// object left without references may delete itself meanwhile).
inline void DeleteLoose(std::initializer_list<ReferenceTarget*> targets) {
    std::vector<std::pair<ReferenceTarget*, ObjectLifeToken>> lives;
    for (ReferenceTarget* t : targets)
        if (t) lives.emplace_back(t, t->GetLifeToken());
    theHold.Reset();  // records that kept an object alive release it
    HoldSuspendGuard quiet;
    for (auto& [t, life] : lives)
        if (life.Alive()) t->DeleteMe();
}

// Loads the modules once, starts from an empty scene and an empty history.
class ReviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(PrepareDemoHost(PluginFolder(), error)) << error;
        GetCOREInterface()->ResetScene();
        theHold.Reset();
    }
    void TearDown() override {
        theHold.Reset();
        GetCOREInterface()->ResetScene();
    }
    // The first Data Operator of the open scene with at least one item.
    ICVNDataOperator* FirstDataOperator() {
        INode* root = GetCOREInterface()->GetRootNode();
        for (int i = 0; i < root->NumberOfChildren(); ++i)
            if (ICVNDataOperator* op = DataOperatorOf(root->GetChildNode(i)); op && op->NumSubOperators() > 0)
                return op;
        return nullptr;
    }
};

}  // namespace review
