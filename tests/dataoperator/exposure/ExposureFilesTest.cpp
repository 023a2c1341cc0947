// Exposure through scene files and clones: an operator with entries of every
// kind keeps one controller per exposed parameter shared between slot and
// source across save, load and clone; a scene whose tables are damaged (20
// int entries, unequal counts) loads repaired, and nothing reads past a
// kind's slots.
#include "tests/dataoperator/exposure/ExposureTestSupport.h"

#include "host/base/Log.h"
#include "host/object/RemapDir.h"
#include "host/scene/SceneFile.h"
#include "tests/support/TestFolder.h"

namespace exposure_test {

namespace {

// Operators are built either through the normal exposing calls or by writing the tables directly,
// then checked after cloning or after a save, scene reset and load. EveryKind records a row for
// each entry that shares a controller, and ExpectShared compares controller pointers, not values.
// Cloning and loading create new sources, so those rows must be rebuilt against the new operator,
// by sub-operator position, before ExpectShared can be applied to it. The damaged scene also shows
// that a repair evens out the table lengths but keeps entries that have no slot.
struct Exposed {
    ReferenceTarget* source;
    ParamID id;  // the source parameter
    int slot;
};

std::string ScenePath(const char* name) { return TestFolder::InProcess(name); }

// Null stands both for a missing node and for a node holding another kind of object, so one null
// check after a load covers both.
PFDataOperator* OperatorOf(INode* node) { return node ? dynamic_cast<PFDataOperator*>(node->GetObjectRef()) : nullptr; }

}  // namespace

class ExposureFiles : public ExposureTest {
protected:
    // An operator with one entry of every kind (and spacers, a group box and a label).
    PFDataOperator* EveryKind(std::vector<Exposed>& shared) {
        PFDataOperator* op = NewOperator("Every Kind");
        INode* n1 = ip->CreateObjectNode(nullptr, "N1");
        INode* n2 = ip->CreateObjectNode(nullptr, "N2");
        // The three arrays run in parallel: k = 0 is an integer Scalar whose value is parameter 6
        // and whose slot is 12. Each kind is exposed once here, so every number in slots is the
        // first slot of its kind; a second entry of a kind would get the next one.
        const ScalarType scalars[] = {kInteger, kFloat, kTime, kWorld, kPercent, kAngle};
        const ParamID values[] = {6, 4, 10, 12, 8, 1};
        const int slots[] = {12, 28, 44, 55, 71, 82};
        Options wide;
        wide.width = 100;
        wide.label = "Group";
        // Width 100 turns the Scalar's heading into a group box. It owns no slot and gets no row
        // in shared, so row numbers and sub-operator indexes do not correspond.
        EXPECT_TRUE(Expose(op, Tree(op, AddScalar(op, kFloat), 0), wide));
        for (int k = 0; k < 6; ++k) {
            ReferenceTarget* s = AddScalar(op, scalars[k]);
            EXPECT_TRUE(Expose(op, Tree(op, s, kScalarValue)));
            shared.push_back({s, values[k], slots[k]});
        }
        Options check;
        // Two choices become a check box only with this option. Without it the entry would be a
        // list and take slot 109, which the three-choice Switch below is expected to own.
        check.checkBox = true;
        ReferenceTarget* two = AddSwitch(op, 2);
        EXPECT_TRUE(Expose(op, Tree(op, two, 1), check));
        shared.push_back({two, 2, 93});
        ReferenceTarget* three = AddSwitch(op, 3);
        EXPECT_TRUE(Expose(op, Tree(op, three, 1)));
        shared.push_back({three, 2, 109});
        Options label;
        label.label = "Label";
        EXPECT_TRUE(Expose(op, Tree(op, three, 0), label));
        for (SelectMode mode : {kNode, kNodeList, kSystemName, kSystemNames}) {
            ReferenceTarget* s = AddSelect(op, mode);
            // The nodes are set before exposing because the entry's slot holds a copy of them; a
            // later change to the source would not reach the slot without a pull. These four
            // entries hold copies instead of a shared controller, so they stay out of shared and
            // the test checks their slots by content.
            if (mode == kNode || mode == kNodeList) {
                HoldSuspendGuard quiet;
                Tab<INode*> nodes;
                nodes.Append(1, &n1);
                if (mode == kNodeList) nodes.Append(1, &n2);
                Exposure(s)->SetNodeList(nodes);
            }
            EXPECT_TRUE(Expose(op, Tree(op, s, 1)));
        }
        EXPECT_TRUE(Spacer(op, 7));
        return op;
    }
    static void ExpectShared(PFDataOperator* op, const std::vector<Exposed>& shared, const char* where) {
        SCOPED_TRACE(where);
        for (const Exposed& e : shared) {
            Control* c = e.source->GetParamBlockByID(0)->GetController(e.id);
            // Without this check, a source and a slot that both lack a controller would compare
            // equal and pass as shared.
            EXPECT_NE(c, nullptr) << e.slot;
            EXPECT_EQ(op->ParametersBlock()->GetController(ParamID(e.slot)), c) << e.slot;
        }
    }
    // The sources of the operator's entries in table order, matched to the
    // given list by their position in the graph.
    static std::vector<Exposed> Remapped(PFDataOperator* from, PFDataOperator* to, const std::vector<Exposed>& shared) {
        std::vector<Exposed> out;
        // This relies on a clone keeping its sub-operators in the original's order: the source at
        // index i is replaced by the clone's sub-operator at i, while parameter id and slot carry
        // over unchanged.
        for (const Exposed& e : shared)
            for (int i = 0; i < from->NumSubOperators(); ++i)
                if (from->GetSubOperator(i) == e.source) out.push_back({to->GetSubOperator(i), e.id, e.slot});
        return out;
    }
};

TEST_F(ExposureFiles, EveryKindKeepsItsSharingThroughSaveLoadAndClone) {
    std::vector<Exposed> shared;
    PFDataOperator* op = EveryKind(shared);
    ExpectShared(op, shared, "made");
    // Taken while the operator still exists, as the reference for both the clone and the loaded
    // scene.
    const ExposureState made = Capture(op);
    ASSERT_EQ(op->ParametersBlock()->GetReferenceTarget(117), ip->GetINodeByName("N1"));
    ASSERT_EQ(op->ParametersBlock()->Count(123), 2);
    ASSERT_EQ(op->ParametersBlock()->Count(127), 0);  // no systems picked: an empty list
    EXPECT_STREQ(op->ParametersBlock()->GetStr(125), "None");

    // Clone: the clone's slots share its own sources' controllers.
    {
        DefaultRemapDir remap;
        auto* clone = static_cast<PFDataOperator*>(remap.CloneRef(op));
        ip->CreateObjectNode(clone, "Clone");
        ExpectShared(clone, Remapped(op, clone, shared), "clone");
        // Sharing inside the clone is not enough: it would also hold if the clone used the
        // original's controllers, and then editing one would change the other.
        for (const Exposed& e : shared)
            EXPECT_NE(clone->ParametersBlock()->GetController(ParamID(e.slot)),
                      op->ParametersBlock()->GetController(ParamID(e.slot)));
        EXPECT_EQ(Capture(clone).ints[kExpKind], made.ints[kExpKind]);
    }

    const std::vector<ReferenceTarget*> order = [&] {
        std::vector<ReferenceTarget*> v;
        for (int i = 0; i < op->NumSubOperators(); ++i) v.push_back(op->GetSubOperator(i));
        return v;
    }();
    // Indexes are noted before the reset because source pointers cannot identify their
    // counterparts in the loaded scene. After the reset, only the ids and slots in shared are
    // used.
    std::vector<int> positions;
    for (const Exposed& e : shared)
        positions.push_back(int(std::find(order.begin(), order.end(), e.source) - order.begin()));
    ASSERT_EQ(SaveSceneFile(ScenePath("dataop-exposure-every-kind.zvs")), IO_OK);
    ip->ResetScene();
    ASSERT_EQ(LoadSceneFile(ScenePath("dataop-exposure-every-kind.zvs")), IO_OK);
    PFDataOperator* loaded = OperatorOf(ip->GetINodeByName("Every Kind"));
    ASSERT_NE(loaded, nullptr);
    std::vector<Exposed> reloaded;
    for (size_t k = 0; k < shared.size(); ++k)
        reloaded.push_back({loaded->GetSubOperator(positions[k]), shared[k].id, shared[k].slot});
    ExpectShared(loaded, reloaded, "loaded");
    const ExposureState after = Capture(loaded);
    EXPECT_EQ(after.ints[kExpKind], made.ints[kExpKind]);
    EXPECT_EQ(after.ints[kExpHeight], made.ints[kExpHeight]);
    EXPECT_EQ(after.labels, made.labels);
    EXPECT_EQ(after.layoutWord, made.layoutWord);
    EXPECT_EQ(after.strings, made.strings);
    // N1 is looked up again, so the slot must refer to the node of the loaded scene.
    EXPECT_EQ(loaded->ParametersBlock()->GetReferenceTarget(117), ip->GetINodeByName("N1"));
    EXPECT_EQ(loaded->ParametersBlock()->Count(123), 2);
}

// A hand-made scene: 20 int entries and one label too many. It loads with
// the tables cut to 20, a log entry, and only 16 entries read: the slots of
// the next kind keep no controller and the sub-anims name 16 slots.
TEST_F(ExposureFiles, DamagedTablesLoadRepaired) {
    PFDataOperator* op = NewOperator("Damaged");
    ReferenceTarget* source = AddScalar(op, kInteger);
    {
        HoldSuspendGuard quiet;
        IParamBlock2* p = op->ParametersBlock();
        // Appending directly gets round the limit of 16 int entries that exposing enforces. There
        // is no leading spacer either, so entry i is the i-th int and would own slot 12 + i.
        for (int i = 0; i < 20; ++i) {
            int kind = kExposeInt, width = 50, offset = 0, height = 20, code = 6, range = 0;
            float zero = 0.0f;
            ReferenceTarget* none = nullptr;
            const char* label = "Int";
            p->Append(kExpKind, 1, &kind);
            p->Append(kExpWidth, 1, &width);
            p->Append(kExpOffset, 1, &offset);
            p->Append(kExpHeight, 1, &height);
            p->Append(kExpLabel, 1, &label);
            p->Append(kExpSource, 1, &source);
            p->Append(kExpCode, 1, &code);
            p->Append(kExpMaster, 1, &none);
            p->Append(kExpRangeType, 1, &range);
            p->Append(kExpRangeMin, 1, &zero);
            p->Append(kExpRangeMax, 1, &zero);
        }
        const char* extra = "Extra";
        // This makes 21 labels against 20 rows in the other tables, the mismatch the load has to
        // repair.
        p->Append(kExpLabel, 1, &extra);
        // Exposing sets this flag itself; entries written by hand need it set separately.
        op->ControlBlock()->SetValue(kCtl_HasExposureHeader, 0, 1);
    }
    ASSERT_FALSE(IsExposureBlockConsistent(op->ParametersBlock()));
    ASSERT_EQ(SaveSceneFile(ScenePath("dataop-exposure-damaged.zvs")), IO_OK);
    ip->ResetScene();
    // Cleared just before loading, so a matching message from earlier cannot satisfy the search
    // below.
    GetHostLog().Clear();
    ASSERT_EQ(LoadSceneFile(ScenePath("dataop-exposure-damaged.zvs")), IO_OK);
    PFDataOperator* loaded = OperatorOf(ip->GetINodeByName("Damaged"));
    ASSERT_NE(loaded, nullptr);
    IParamBlock2* p = loaded->ParametersBlock();
    EXPECT_TRUE(IsExposureBlockConsistent(p));
    // Only the surplus label goes. All 20 entries stay, including the four for which no int slot
    // is left.
    EXPECT_EQ(p->Count(kExpKind), 20);
    EXPECT_EQ(p->Count(kExpLabel), 20);
    bool logged = false;
    for (const LogRecord& r : GetHostLog().Entries())
        logged = logged || r.text.find("unequal lengths") != std::string::npos;
    EXPECT_TRUE(logged);

    ReferenceTarget* loadedSource = loaded->GetSubOperator(0);
    theHold.Begin();
    {
        HoldSuspendGuard quiet;
        // A new controller on the source gives the slots something definite to share, so it has to
        // be in place before the relink.
        loadedSource->GetParamBlockByID(0)->SetController(6, 0, NewDefaultFloatController(), TRUE);
    }
    loaded->RelinkExposedControllers();
    loaded->ResetUnusedExposureSlots();
    theHold.Accept("Relink");
    Control* c = loadedSource->GetParamBlockByID(0)->GetController(6);
    // Entries 0 to 15 fill slots 12 to 27. Counting on without a limit would put entries 16 to 19
    // in slots 28 to 31, which belong to floats, so the next loop expects those to be empty.
    for (int slot = 12; slot <= 27; ++slot) EXPECT_EQ(p->GetController(ParamID(slot)), c) << slot;
    for (int slot = 28; slot <= 116; ++slot) EXPECT_EQ(p->GetController(ParamID(slot)), nullptr) << slot;
    // All 16 int slots are taken, and -1 means none is free.
    EXPECT_EQ(loaded->GetFreeSlotID(kExposeInt), -1);
    // Sub-anims: 16 exposed slots, then the activity and icon parameters.
    EXPECT_EQ(loaded->SubAnim(15), c);
    EXPECT_NE(loaded->SubAnim(16), c);
    // A further edit works on the repaired tables.
    EXPECT_TRUE(loaded->RemoveExposedParameter(19));
    // Entry 19 was the last row and one of those without a slot, so removal has to work by table
    // index alone.
    EXPECT_EQ(p->Count(kExpKind), 19);
}

}  // namespace exposure_test
