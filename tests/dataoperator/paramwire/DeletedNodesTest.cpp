// A wire whose source lies in another Data Operator, when the scene node
// holding that operator is deleted through the host's interface, in a
// running particle system. P2 of the fixture's operator reads, through a
// wire made in the wiring dialog, three times the World value of Q, a
// Parameter of operator A (Q is 100, so P2 and the particles carry 300).
//
// A deleted node's operator holds nothing: whatever still references it
// from outside the scene (the copy buffer after a Copy in the Data View, an
// operator whose own node was deleted earlier and is kept only for undo)
// keeps no value a source. Where the last holder of Q's value in the scene
// goes, P2 is drawn unwired and holds 300 as a plain value that takes a
// typed one, in the same undo step as the deletion; undo gives the wire
// back, redo takes it away again, and the scene saved and loaded reads the
// same. Where an instance of Q pasted into operator B is still in the scene,
// the wire stays and follows the instance.
#include "tests/dataoperator/paramwire/WiredSystem.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/frame/FrameStrings.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "tests/support/TestFolder.h"

namespace {

class DeletedNodes : public paramwire_test::WiredSystem {
public:
    static bool IsWire(ReferenceTarget* item, ParamID id) {
        return dynamic_cast<ParamWireControl*>(Block(item)->GetController(id)) != nullptr;
    }
    // A Data Operator of the scene (in no event) holding one World Parameter.
    RADudeda::PFDataOperator* Other(const char* name, INode** node) {
        RADudeda::PFDataOperator* other = dataop_test::Make(RADudeda::GetPFDataOperatorDesc());
        *node = GetCOREInterface()->CreateObjectNode(other, name);
        return other;
    }
    // A Data View command as its menu sends it, with `item` the one selected.
    static void Command(RADudeda::PFDataOperator* owner, ReferenceTarget* item, int command) {
        RADudeda::ParticleDataView* view = owner->GetDataView();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->Open(false));
        if (item) {
            HoldSuspendGuard quiet;
            owner->SelectNone();
            Item(item)->SetSelected(true);
        }
        SendMessage(view->GetHWnd(), WM_COMMAND, command, 0);
    }
    // Deletes a node through the host's interface, as one undo step.
    static void DeleteNode(INode* node) {
        theHold.Begin();
        GetCOREInterface()->DeleteNode(node);
        theHold.Accept("Delete");
    }
    // P2 holds 300 unwired, and takes a typed 480 as one undo step.
    void ExpectPlain(const std::string& when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(IsWire(p[1], kWorldValue));
        EXPECT_TRUE(Near(VectorReads().x, 300)) << VectorReads().x;
        const int steps = theHold.NumUndoSteps();
        Set(p[1], kWorldValue, 480);
        EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
        EXPECT_TRUE(Near(VectorReads().x, 480)) << VectorReads().x;
        ASSERT_TRUE(theHold.Undo());
        EXPECT_TRUE(Near(VectorReads().x, 300)) << VectorReads().x;
    }
    // P2 is a wire of `holder`'s value: a value typed there reaches it.
    void ExpectFollows(const std::string& when, ReferenceTarget* holder) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(IsWire(p[1], kWorldValue));
        EXPECT_TRUE(Near(VectorReads().x, 300)) << VectorReads().x;
        theHold.Begin();
        Block(holder)->SetValue(kWorldValue, 0, 50.0f);
        EXPECT_TRUE(Near(VectorReads().x, 150)) << VectorReads().x;
        theHold.Cancel();
        EXPECT_TRUE(Near(VectorReads().x, 300)) << VectorReads().x;
    }
};

TEST_F(DeletedNodes, TheLastHolderInTheSceneGoingLeavesTheReaderPlainInTheSameStep) {
    enum Path {
        kCopiedThenDeleted,   // Q copied in A's Data View, A's node deleted
        kOperatorCopied,      // Q and A's other items copied, A's node deleted
        kInstanceNodeAfter,   // Q pasted instanced into B; A's node deleted, then B's
        kInstanceNodeFirst,   // the same, B's node first, then A's
        kInstanceItemAfter,   // A's node deleted, then the instance in B's Data View
    };
    struct Row {
        const char* name;
        Path path;
    };
    const Row rows[] = {
        {"after a Copy of Q, A's node deleted", kCopiedThenDeleted},
        {"after a Copy of all A's items, A's node deleted", kOperatorCopied},
        {"Q instanced into B: A's node deleted, then B's", kInstanceNodeAfter},
        {"Q instanced into B: B's node deleted, then A's", kInstanceNodeFirst},
        {"Q instanced into B: A's node deleted, then the instance in B's Data View", kInstanceItemAfter},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestFolder::Folder folder("deleted_nodes");
        Fresh(2);
        INode *aNode = nullptr, *bNode = nullptr;
        RADudeda::PFDataOperator* a = Other("A", &aNode);
        RADudeda::PFDataOperator* b = Other("B", &bNode);
        auto* q = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, kParameterClass)));
        a->AddSubOperator(q);
        a->AddSubOperator(static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, kVectorClass))));
        {
            HoldSuspendGuard quiet;
            Block(q)->SetValue(kWorldValue, 0, 100.0f);
        }
        theHold.Begin();
        ASSERT_TRUE(
            GetParamWireMgr()->Connect(Block(q), kWorldValueSub, Block(p[1]), kWorldValueSub, "World_Value*3"));
        theHold.Accept("Wire Parameters");
        VectorReadsFrom(p[1]);
        ExpectFollows("wired", q);
        if (HasFatalFailure()) return;

        // The Copy in A's Data View: the copy buffer references what it copied.
        if (row.path == kOperatorCopied) {
            Command(a, nullptr, RADudeda::IDS_DVF_SELECT_ALL);
            Command(a, nullptr, RADudeda::IDS_DVF_COPY);
        } else {
            Command(a, q, RADudeda::IDS_DVF_COPY);
        }
        ASSERT_TRUE(a->CanPaste());
        ReferenceTarget* instance = nullptr;
        const bool instanced = row.path >= kInstanceNodeAfter;
        if (instanced) {
            Command(b, nullptr, RADudeda::IDS_DVF_PASTE_INSTANCED);
            ASSERT_EQ(b->NumSubOperators(), 1);
            instance = b->GetSubOperator(0);
            ASSERT_EQ(Block(instance), Block(q));
        }

        // The deletions before the last: the instance in B still holds Q's
        // value (or A still holds it), and the wire follows it.
        if (row.path == kInstanceNodeAfter || row.path == kInstanceItemAfter) {
            DeleteNode(aNode);
            ExpectFollows("A's node deleted, B's instance stays", instance);
        } else if (row.path == kInstanceNodeFirst) {
            DeleteNode(bNode);
            ExpectFollows("B's node deleted, A's Q stays", q);
        }
        if (HasFatalFailure()) return;

        // The last holder goes, in one undo step.
        const int steps = theHold.NumUndoSteps();
        if (row.path == kInstanceNodeAfter) {
            DeleteNode(bNode);
        } else if (row.path == kInstanceItemAfter) {
            Command(b, instance, RADudeda::IDS_DVF_DELETE);
            ASSERT_FALSE(b->HasSubOperator(instance));
        } else {
            DeleteNode(aNode);
        }
        ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
        ExpectPlain("after the step");
        ASSERT_TRUE(theHold.Undo());
        ExpectFollows("after undo", instanced && row.path != kInstanceNodeFirst ? instance : q);
        ASSERT_TRUE(theHold.Redo());
        ExpectPlain("after redo");
        if (HasFatalFailure()) return;

        // Saved and loaded: the fixture's operator reads the same.
        const std::string path = folder / "deleted_nodes.zvs";
        ASSERT_EQ(SaveSceneFile(path), IO_OK);
        GetCOREInterface()->ResetScene();
        theHold.Reset();
        ASSERT_EQ(LoadSceneFile(path), IO_OK);
        INode* node = GetCOREInterface()->GetINodeByName("Operator");
        ASSERT_NE(node, nullptr);
        op = dynamic_cast<RADudeda::PFDataOperator*>(node->GetObjectRef());
        ASSERT_NE(op, nullptr);
        p = {op->GetSubOperator(0), op->GetSubOperator(1)};
        ExpectPlain("saved and loaded");
    }
}

}  // namespace
