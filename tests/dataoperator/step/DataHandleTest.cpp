// Data-channel links and the data-handle map: a step repairs links whose
// Output New changed its handle or left the scene, by the handles of the Output
// New items that the scene's data operators hold; RebuildDataHandleMap also
// links links that are not linked yet (after a preset graph was loaded).
#include "tests/dataoperator/step/StepTestSupport.h"

#include "host/scene/INode.h"
#include "host/scene/Interface.h"

using namespace steptest;

namespace {

// A scene object that is a data operator: it answers the data-operator
// interface of an operator double that holds the sub-operators.
class OperatorObject : public HelperObject {
public:
    explicit OperatorObject(TestDataOperator* op) : op(op) {}
    Class_ID ClassID() override { return Class_ID(0x7e570101, 0x5e570101); }
    void DeleteThis() override { delete this; }
    using HelperObject::GetInterface;
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == CVNDATAOPERATOR_INTERFACE) return static_cast<ICVNDataOperator*>(op);
        return HelperObject::GetInterface(id);
    }
    TestDataOperator* op;
};

class DataHandles : public ::testing::Test {
protected:
    void TearDown() override {
        GetCOREInterface()->ResetScene();
        DataHandleMap().clear();
    }

    // A data operator on a scene node (under parent when given).
    TestDataOperator* SceneOperator(std::initializer_list<ReferenceTarget*> subs, INode* parent = nullptr,
                                    INode** node = nullptr) {
        auto* op = owned(new TestDataOperator);
        for (ReferenceTarget* sub : subs) op->Add(sub);
        INode* made = GetCOREInterface()->CreateObjectNode(new OperatorObject(op), "Data", parent);
        if (node) *node = made;
        return op;
    }
    RecordingOutput* OutputNew(int handle) {
        auto* out = owned(new RecordingOutput("new", nullptr));
        out->dataHandle = handle;
        return out;
    }
    RecordingOutput* Reader(std::vector<RecordingOutput::Link> links) {
        auto* reader = owned(new RecordingOutput("reader", nullptr));
        reader->links = std::move(links);
        return reader;
    }
    void Step(StepContext& context) {
        ContainerRef container(MakeStepContainer(1));
        PreciseTimeValue end(10);
        ASSERT_TRUE(context.Proceed(container, PreciseTimeValue(0), end));
    }

    Owned owned;
};

TEST_F(DataHandles, StepRepairsLinksByTheScenesHandles) {
    auto* renamed = OutputNew(11);
    auto* inScene = OutputNew(22);
    auto* orphan = OutputNew(22);  // belongs to no operator of the scene
    auto* unlinkedTarget = OutputNew(33);
    INode* group = nullptr;
    SceneOperator({renamed}, nullptr, &group);
    SceneOperator({inScene, unlinkedTarget}, group);  // found below another node

    auto* reader = Reader({{renamed, 10}, {orphan, 22}, {nullptr, 33}, {orphan, 99}});
    orphan->dataHandle = 44;  // its handle changed; the stored one is inScene's
    StepContext context;
    context.subs = {reader};
    Step(context);

    // The link to the renamed Output New takes over its handle; the link whose
    // Output New left the scene moves to the owner of its stored handle; an
    // unlinked link stays unlinked; a link whose handles are both unknown
    // stays as it was.
    EXPECT_EQ(reader->links[0].creator, renamed);
    EXPECT_EQ(reader->links[0].handle, 11);
    EXPECT_EQ(reader->links[1].creator, inScene);
    EXPECT_EQ(reader->links[1].handle, 22);
    EXPECT_EQ(reader->links[2].creator, nullptr);
    EXPECT_EQ(reader->links[3].creator, orphan);
    EXPECT_EQ(reader->links[3].handle, 99);
}

TEST_F(DataHandles, FirstOutputNewFoundWinsAHandle) {
    auto* first = OutputNew(5);
    auto* second = OutputNew(5);
    SceneOperator({first});
    SceneOperator({second});
    CollectSceneDataHandles(GetCOREInterface()->GetRootNode());
    ASSERT_EQ(DataHandleMap().count(5), 1u);
    EXPECT_EQ(DataHandleMap()[5], first);
    EXPECT_EQ(DataHandleMap().count(0), 0u);
}

TEST_F(DataHandles, RebuildLinksUnlinkedLinksOfTheSceneAndTheLoadedOperator) {
    auto* sceneNew = OutputNew(7);
    auto* sceneReader = Reader({{nullptr, 8}});
    SceneOperator({sceneNew, sceneReader});

    // A loaded operator not yet in the scene, whose links refer to its own
    // Output New and to the scene's.
    auto* loadedNew = OutputNew(8);
    auto* loadedReader = Reader({{nullptr, 7}, {nullptr, 8}, {nullptr, 0}});
    auto* loaded = owned(new TestDataOperator);
    loaded->Add(loadedNew);
    loaded->Add(loadedReader);

    // A step leaves unlinked links alone.
    StepContext context;
    context.subs = {loadedReader};
    Step(context);
    EXPECT_EQ(loadedReader->links[0].creator, nullptr);

    RebuildDataHandleMap(loaded);
    EXPECT_EQ(loadedReader->links[0].creator, sceneNew);
    EXPECT_EQ(loadedReader->links[1].creator, loadedNew);
    EXPECT_EQ(loadedReader->links[2].creator, nullptr);
    EXPECT_EQ(sceneReader->links[0].creator, loadedNew);
    EXPECT_EQ(DataHandleMap().size(), 2u);
}

}  // namespace
