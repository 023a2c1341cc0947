// Parameter blocks: declaration by id, every type, undo, notification and
// relay, tables, validators, accessors, class-level blocks and persistence.
#include "TestBlocks.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/object/SceneEdits.h"
#include "host/scene/INode.h"
#include "host/scene/TransformControls.h"

#include "host/object/ClassDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

class ParamBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        theHold.Reset();
        SetAnimateMode(FALSE);
        ResetAssertions();
        RegisterTestClasses();
    }
    void TearDown() override {
        theHold.Reset();
        SetAnimateMode(FALSE);
    }
    // Owners and targets are kept alive until the test ends; the reference
    // system deletes them when the last keep-alive and reference are gone.
    TestOwner* NewOwner() {
        auto* o = new TestOwner(TheTestOwnerDesc());
        o->KeepAlive();
        kept.push_back(o);
        return o;
    }
    TestTarget* NewTarget(const char* name) {
        auto* t = new TestTarget(name);
        t->KeepAlive();
        kept.push_back(t);
        return t;
    }
    TestTarget* NewNodeTarget(const char* name) {
        auto* t = new TestNodeTarget(name);
        t->KeepAlive();
        kept.push_back(t);
        return t;
    }
    ~ParamBlockTest() override {
        theHold.Reset();
        for (ReferenceTarget* t : kept) t->ReleaseKeepAlive();
    }
    std::vector<ReferenceTarget*> kept;
};

TEST_F(ParamBlockTest, DeclarationIsFoundByIdNotByOrder) {
    ParamBlockDesc2& d = TestParamsDesc();
    EXPECT_EQ(d.IndextoID(0), kRadio);
    EXPECT_EQ(d.IndextoID(1), kList);  // declared second
    EXPECT_EQ(d.IDtoIndex(kList), 1);
    EXPECT_EQ(d.IDtoIndex(kFloat), 2);
    EXPECT_EQ(d.IDtoIndex(19), -1);  // the gap
    EXPECT_EQ(d.GetParamDef(19), nullptr);

    struct Case {
        ParamID id;
        const char* name;
        int type;
    };
    const Case cases[] = {
        {kBool, "", TYPE_BOOL},
        {kAngle, "Real/Time Conversion", TYPE_ANGLE},
        {kPercent, "Parameter 1", TYPE_PCNT_FRAC},
        {kWorld, "", TYPE_WORLD},
        {kIntTab, "Ints", TYPE_INT_TAB},
        {kNodeTab, "Nodes", TYPE_INODE_TAB},
    };
    for (const Case& c : cases) {
        const ParamDef* def = d.GetParamDef(c.id);
        ASSERT_NE(def, nullptr) << c.id;
        EXPECT_EQ(def->int_name, c.name);
        EXPECT_EQ(def->type, c.type);
    }
    const ParamDef* radio = d.GetParamDef(kRadio);
    EXPECT_EQ(radio->ctrl_type, TYPE_RADIO);
    EXPECT_EQ(radio->NumChoices(), 4);
    EXPECT_EQ(radio->ValueOfChoice(1), 2);
    EXPECT_EQ(radio->ChoiceOfValue(0), 3);
    const ParamDef* list = d.GetParamDef(kList);
    EXPECT_EQ(list->items, (std::vector<int>{500, 501, 502}));
    EXPECT_EQ(list->ValueOfChoice(2), 7);
    const ParamDef* spin = d.GetParamDef(kFloat);
    EXPECT_EQ(spin->ctrl_IDs, (std::vector<int>{1095, 1096}));
    EXPECT_FLOAT_EQ(spin->scale, 0.5f);
    EXPECT_FLOAT_EQ(spin->range_high.f, 10.0f);
    EXPECT_EQ(d.GetParamDef(kIntTab)->tab_size, 2);
    EXPECT_EQ(d.GetParamDef(kNode)->prompt, 180);
    EXPECT_EQ(d.GetParamDef(kFile)->caption, 260);
    EXPECT_EQ(d.FindParamByName("Float_Value")->ID, kFloat);
    EXPECT_EQ(d.FindParamByName(""), nullptr);
    EXPECT_EQ(d.ref_no, 0);
    EXPECT_EQ(d.dlg_template, 342);
    EXPECT_EQ(TheTestOwnerDesc()->GetParamBlockDescByID(1), &TestInputsDesc());
}

TEST_F(ParamBlockTest, MalformedDeclarationIsReportedAndKeepsWhatCameBefore) {
    ParamBlockDesc2 d(5, "Broken", 0, nullptr, 0,                      //
                      0, "Good", TYPE_INT, 0, 0, p_default, 3, p_end,  //
                      1, "Bad", TYPE_INT, "not flags", 0, p_end,       //
                      p_end);
    EXPECT_GE(AssertionCount(), 1);
    EXPECT_EQ(d.Count(), 1);
    EXPECT_EQ(d.GetParamDef(0)->def.i, 3);

    ResetAssertions();
    ParamBlockDesc2 dup(6, "Dup", 0, nullptr, 0, 0, "A", TYPE_INT, 0, 0, p_end, 0, "B", TYPE_INT, 0, 0, p_end, p_end);
    EXPECT_EQ(AssertionCount(), 1);
    EXPECT_EQ(dup.Count(), 1);
}

TEST_F(ParamBlockTest, ParametersAddedLaterReachExistingBlocks) {
    ParamBlockDesc2 d(3, "Grows", 0, nullptr, 0, 0, "A", TYPE_INT, 0, 0, p_default, 1, p_end, p_end);
    IParamBlock2* pb = CreateParameterBlock2(&d, nullptr);
    pb->KeepAlive();
    EXPECT_TRUE(d.AddParam(9, "Late", TYPE_FLOAT, 0, 0, p_default, 2.5f, p_end));
    EXPECT_FLOAT_EQ(pb->GetFloat(9), 2.5f);
    EXPECT_TRUE(pb->SetValue(9, 0, 4.0f));
    EXPECT_FLOAT_EQ(pb->GetFloat(9), 4.0f);
    pb->ReleaseKeepAlive();
}

TEST_F(ParamBlockTest, EveryTypeHasItsDefaultAndKeepsWhatIsSet) {
    TestOwner* o = NewOwner();
    IParamBlock2* pb = o->blocks[0];
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(pb->GetOwner(), o);
    EXPECT_EQ(pb->ID(), 0);

    EXPECT_EQ(pb->GetInt(kRadio), 2);
    EXPECT_EQ(pb->GetInt(kList), 7);
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat), 1.5f);
    EXPECT_EQ(pb->GetInt(kBool), 1);
    EXPECT_FLOAT_EQ(pb->GetFloat(kAngle), 0.5f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kPercent), 0.25f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kWorld), 10.0f);
    EXPECT_EQ(pb->GetTimeValue(kTime), 4800);
    EXPECT_STREQ(pb->GetStr(kString), "Data Preset");
    EXPECT_STREQ(pb->GetStr(kFile), "");
    EXPECT_EQ(pb->GetPoint3(kPoint), Point3(1, 2, 3));
    EXPECT_EQ(pb->GetColor(kColor), Color(1, 0, 0));
    EXPECT_TRUE(pb->GetMatrix3(kMatrix).IsIdentity());
    EXPECT_EQ(pb->GetReferenceTarget(kNode), nullptr);
    EXPECT_EQ(pb->Count(kIntTab), 2);
    EXPECT_EQ(pb->GetInt(kIntTab, 0, 1), 5);
    EXPECT_EQ(pb->Count(kNodeTab), 0);
    EXPECT_EQ(pb->Count(kFloat), 1);

    Matrix3 m;
    m.SetTrans(Point3(4, 5, 6));
    TestTarget* t = NewTarget("node");
    EXPECT_TRUE(pb->SetValue(kRadio, 0, 3));
    EXPECT_TRUE(pb->SetValue(kFloat, 0, 2.25f));
    EXPECT_TRUE(pb->SetValue(kBool, 0, false));
    EXPECT_TRUE(pb->SetValue(kTime, 0, 160));
    EXPECT_TRUE(pb->SetValue(kString, 0, "Copper"));
    EXPECT_TRUE(pb->SetValue(kPoint, 0, Point3(7, 8, 9)));
    EXPECT_TRUE(pb->SetValue(kColor, 0, Color(0, 0.5f, 1)));
    EXPECT_TRUE(pb->SetValue(kMatrix, 0, m));
    EXPECT_TRUE(pb->SetValue(kNode, 0, t));
    EXPECT_TRUE(pb->SetValue(kIntTab, 0, 9, 1));
    EXPECT_EQ(pb->GetInt(kRadio), 3);
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat), 2.25f);
    EXPECT_EQ(pb->GetInt(kBool), 0);
    EXPECT_EQ(pb->GetTimeValue(kTime), 160);
    EXPECT_STREQ(pb->GetStr(kString), "Copper");
    EXPECT_EQ(pb->GetPoint3(kPoint), Point3(7, 8, 9));
    EXPECT_EQ(pb->GetColor(kColor), Color(0, 0.5f, 1));
    EXPECT_EQ(pb->GetMatrix3(kMatrix).GetTrans(), Point3(4, 5, 6));
    EXPECT_EQ(pb->GetINode<TestTarget>(kNode), t);
    EXPECT_TRUE(t->IsDependent(pb));
    EXPECT_EQ(pb->GetInt(kIntTab, 0, 1), 9);

    // Wrong types, unknown ids and indices outside a plain parameter are refused.
    EXPECT_FALSE(pb->SetValue(kString, 0, 3));
    EXPECT_FALSE(pb->SetValue(kFloat, 0, "text"));
    EXPECT_FALSE(pb->SetValue(19, 0, 1));
    EXPECT_FALSE(pb->SetValue(kFloat, 0, 1.0f, 1));
    EXPECT_FALSE(pb->SetValue(kIntTab, 0, 1, -1));
}

TEST_F(ParamBlockTest, SetValueDoesNotClampToTheRange) {
    IParamBlock2* pb = NewOwner()->blocks[0];
    EXPECT_TRUE(pb->SetValue(kInt, 0, 1000));
    EXPECT_EQ(pb->GetInt(kInt), 1000);
    EXPECT_TRUE(pb->SetValue(kFloat, 0, -3.0f));
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat), -3.0f);
}

TEST_F(ParamBlockTest, SetRecordsOneUndoRecordAndNotifiesTheOwnerWithTheId) {
    TestOwner* o = NewOwner();
    IParamBlock2* pb = o->blocks[0];

    theHold.Begin();
    EXPECT_TRUE(pb->SetValue(kInt, 0, 42));
    EXPECT_EQ(theHold.NumPendingRecords(), 1);
    theHold.Accept("Set");
    ASSERT_EQ(o->Count(REFMSG_CHANGE), 1);
    EXPECT_EQ(o->heard.back().from, pb);
    EXPECT_EQ(o->heard.back().lastParam, kInt);
    EXPECT_EQ(pb->LastNotifyParamID(), kInt);

    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(pb->GetInt(kInt), 1);
    EXPECT_EQ(o->heard.back().lastParam, kInt);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(pb->GetInt(kInt), 42);

    // Nothing is recorded while the hold is off, nor for an unchanged value.
    int steps = theHold.NumUndoSteps();
    EXPECT_TRUE(pb->SetValue(kString, 0, "x"));
    theHold.Begin();
    EXPECT_TRUE(pb->SetValue(kString, 0, "x"));
    EXPECT_EQ(theHold.NumPendingRecords(), 0);
    theHold.Accept("Nothing");
    EXPECT_EQ(theHold.NumUndoSteps(), steps);

    // Every type restores exactly.
    theHold.Begin();
    pb->SetValue(kPoint, 0, Point3(-1, 0.1f, 1e-7f));
    pb->SetValue(kString, 0, "");
    pb->SetValue(kAngle, 0, 3.0f);
    theHold.Cancel();
    EXPECT_EQ(pb->GetPoint3(kPoint), Point3(1, 2, 3));
    EXPECT_STREQ(pb->GetStr(kString), "x");
    EXPECT_FLOAT_EQ(pb->GetFloat(kAngle), 0.5f);
}

// A block two objects share (instances) tells each of them which parameter
// changed, even when the first one answers by changing the block (or a
// controller of it) itself: the second still hears the change in hand, and
// both hear the one made meanwhile.
TEST_F(ParamBlockTest, EveryHolderOfASharedBlockHearsTheParameterThatChanged) {
    for (const bool controller : {false, true}) {
        SCOPED_TRACE(controller ? "the first holder sets a controller" : "the first holder sets a value");
        TestOwner* first = NewOwner();
        TestOwner* second = NewOwner();
        IParamBlock2* pb = first->blocks[0];
        second->ReplaceReference(0, pb);
        ASSERT_EQ(second->blocks[0], pb);
        first->onChange = [controller](IParamBlock2* b) {
            if (b->LastNotifyParamID() != kInt) return;
            if (controller)
                b->SetController(kFloat, 0, NewDefaultFloatController(), TRUE);
            else
                b->SetValue(kFloat, 0, 7.0f);
        };
        first->heard.clear();
        second->heard.clear();
        pb->SetValue(kInt, 0, 42);
        auto params = [](const TestOwner* o) {
            std::vector<ParamID> out;
            for (const HeardMessage& h : o->heard)
                if (h.message == REFMSG_CHANGE) out.push_back(h.lastParam);
            return out;
        };
        // The first hears kInt, then (inside its answer) kFloat; the second
        // hears kFloat during the first's answer, then kInt.
        EXPECT_EQ(params(first), (std::vector<ParamID>{kInt, kFloat}));
        EXPECT_EQ(params(second), (std::vector<ParamID>{kFloat, kInt}));
        first->onChange = nullptr;
    }
}

TEST_F(ParamBlockTest, TableOperationsUndoAndCancelExactly) {
    IParamBlock2* pb = NewOwner()->blocks[0];
    TestTarget* a = NewTarget("a");
    TestTarget* b = NewTarget("b");
    TestTarget* c = NewTarget("c");
    ReferenceTarget* ab[] = {a, b};
    pb->Append(kNodeTab, 2, ab);
    const char* texts[] = {"one", "two"};
    pb->Append(kStringTab, 2, texts);

    auto snapshot = [&] {
        std::vector<std::string> s;
        for (int k = 0; k < pb->Count(kNodeTab); ++k)
            s.push_back(pb->GetReferenceTarget(kNodeTab, 0, k)
                            ? static_cast<TestTarget*>(pb->GetReferenceTarget(kNodeTab, 0, k))->name
                            : "null");
        s.push_back("|");
        for (int k = 0; k < pb->Count(kStringTab); ++k) s.push_back(pb->GetStr(kStringTab, 0, k));
        s.push_back("|");
        for (int k = 0; k < pb->Count(kIntTab); ++k) s.push_back(std::to_string(pb->GetInt(kIntTab, 0, k)));
        return s;
    };
    const auto before = snapshot();

    theHold.Begin();
    ReferenceTarget* cc[] = {c};
    pb->Insert(kNodeTab, 0, 1, cc);
    pb->Delete(kNodeTab, 1, 1);  // a
    const char* more[] = {"zero"};
    pb->Insert(kStringTab, 0, 1, more);
    pb->SetCount(kIntTab, 5);
    pb->ZeroCount(kStringTab);
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"c", "b", "|", "|", "5", "5", "5", "5", "5"}));
    EXPECT_FALSE(a->IsDependent(pb));
    theHold.Cancel();
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(a->IsDependent(pb));
    EXPECT_FALSE(c->IsDependent(pb));

    theHold.Begin();
    pb->Delete(kNodeTab, 0, 2);
    pb->Append(kNodeTab, 1, cc);
    pb->SetCount(kIntTab, 0);
    theHold.Accept("Tables");
    const auto after = snapshot();
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(snapshot(), before);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(snapshot(), after);
    EXPECT_TRUE(c->IsDependent(pb));
    EXPECT_FALSE(b->IsDependent(pb));
}

// An owner reads a reference table when it hears that the table changed.
// Undo and redo put a table's layout back before the references its entries
// hold: the last change the owner hears in each must find every entry
// holding its target again, as the table stands once the step has played.
TEST_F(ParamBlockTest, AnOwnerHearsATableOnceUndoAndRedoHavePutItsReferencesBack) {
    TestOwner* o = NewOwner();
    IParamBlock2* pb = o->blocks[0];
    TestTarget* a = NewTarget("a");
    TestTarget* b = NewTarget("b");
    TestTarget* c = NewTarget("c");
    auto names = [&] {
        std::vector<std::string> s;
        for (int k = 0; k < pb->Count(kNodeTab); ++k) {
            auto* t = static_cast<TestTarget*>(pb->GetReferenceTarget(kNodeTab, 0, k));
            s.push_back(t ? t->name : "null");
        }
        return s;
    };
    std::vector<std::string> lastHeard;
    o->onChange = [&](IParamBlock2* block) {
        if (block == pb && pb->LastNotifyThrough(kNodeTab)) lastHeard = names();
    };
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    ReferenceTarget* cc[] = {c};
    const Case cases[] = {
        {"Delete", [&] { pb->Delete(kNodeTab, 0, 1); }},
        {"Delete of two", [&] { pb->Delete(kNodeTab, 0, 2); }},
        {"ZeroCount", [&] { pb->ZeroCount(kNodeTab); }},
        {"Append", [&] { pb->Append(kNodeTab, 1, cc); }},
        {"Insert", [&] { pb->Insert(kNodeTab, 0, 1, cc); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        pb->ZeroCount(kNodeTab);
        ReferenceTarget* ab[] = {a, b};
        pb->Append(kNodeTab, 2, ab);
        theHold.Begin();
        k.edit();
        theHold.Accept("Table");
        ASSERT_TRUE(theHold.Undo());
        EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(lastHeard, names()) << "after undo the owner last heard another table";
        ASSERT_TRUE(theHold.Redo());
        EXPECT_EQ(lastHeard, names()) << "after redo the owner last heard another table";
        theHold.Reset();
    }
}

// The records that tell the owner of a table's entries outlive what they
// name: the owner deleted (its block with it) after the step, or its block
// replaced by another in a later step. Undo and redo then touch only what
// still exists, and the block that holds the table when a record plays is
// the one whose owner hears it.
TEST_F(ParamBlockTest, TableRecordsOutliveTheirOwnerAndItsBlock) {
    TestTarget* a = NewTarget("a");
    TestTarget* b = NewTarget("b");
    ReferenceTarget* ab[] = {a, b};
    struct Case {
        const char* what;
        std::function<void(IParamBlock2*)> edit;
    };
    const Case cases[] = {
        {"Delete", [](IParamBlock2* pb) { pb->Delete(kNodeTab, 0, 2); }},
        {"Append", [&](IParamBlock2* pb) { pb->Append(kNodeTab, 2, ab); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Gone: nothing of the owner or its block is touched.
        {
            auto* o = new TestOwner(TheTestOwnerDesc());
            IParamBlock2* pb = o->blocks[0];
            if (std::string(k.what) == "Delete") pb->Append(kNodeTab, 2, ab);
            theHold.Begin();
            k.edit(pb);
            theHold.Accept("Table");
            const ObjectLifeToken blockLife = pb->GetLifeToken();
            o->DeleteMe();
            ASSERT_FALSE(blockLife.Alive()) << "the block went with its owner";
            ASSERT_TRUE(theHold.Undo());
            ASSERT_TRUE(theHold.Redo());
            ASSERT_TRUE(theHold.Undo());
            EXPECT_EQ(a->NumDependents() + b->NumDependents(), 0) << "a deleted block came back as a dependent";
            theHold.Reset();
        }
        // Replaced: the later step undone first puts the block back, then the
        // table's step plays on it and its owner hears the entries.
        {
            TestOwner* o = NewOwner();
            IParamBlock2* pb = o->blocks[0];
            if (std::string(k.what) == "Delete") pb->Append(kNodeTab, 2, ab);
            theHold.Begin();
            k.edit(pb);
            theHold.Accept("Table");
            const int after = pb->Count(kNodeTab);
            theHold.Begin();
            o->ReplaceReference(0, CreateParameterBlock2(pb->GetDesc(), o));
            theHold.Accept("Replace");
            ASSERT_NE(o->blocks[0], pb);
            std::vector<ReferenceTarget*> heard;
            o->onChange = [&](IParamBlock2* block) {
                if (block != pb || !pb->LastNotifyThrough(kNodeTab)) return;
                heard.clear();
                for (int i = 0; i < pb->Count(kNodeTab); ++i) heard.push_back(pb->GetReferenceTarget(kNodeTab, 0, i));
            };
            ASSERT_TRUE(theHold.Undo());
            ASSERT_EQ(o->blocks[0], pb);
            ASSERT_TRUE(theHold.Undo());
            std::vector<ReferenceTarget*> now;
            for (int i = 0; i < pb->Count(kNodeTab); ++i) now.push_back(pb->GetReferenceTarget(kNodeTab, 0, i));
            EXPECT_EQ(now.size(), std::string(k.what) == "Delete" ? 2u : 0u);
            EXPECT_EQ(heard, now) << "the owner last heard another table";
            ASSERT_TRUE(theHold.Redo());
            EXPECT_EQ(pb->Count(kNodeTab), after);
            ASSERT_TRUE(theHold.Redo());
            EXPECT_NE(o->blocks[0], pb) << "the replacement redone";
            o->onChange = nullptr;
            theHold.Reset();
        }
    }
}

TEST_F(ParamBlockTest, WritingBeyondATableGrowsIt) {
    IParamBlock2* pb = NewOwner()->blocks[0];
    theHold.Begin();
    EXPECT_TRUE(pb->SetValue(kIntTab, 0, 8, 4));
    EXPECT_EQ(pb->Count(kIntTab), 5);
    EXPECT_EQ(pb->GetInt(kIntTab, 0, 3), 5);
    EXPECT_EQ(pb->GetInt(kIntTab, 0, 4), 8);
    theHold.Cancel();
    EXPECT_EQ(pb->Count(kIntTab), 2);
    EXPECT_EQ(pb->GetInt(kIntTab, 0, 9), 0);  // reading beyond the end answers a default
}

TEST_F(ParamBlockTest, ReferenceEntriesRelayTheirTargetsMessages) {
    TestOwner* o = NewOwner();
    IParamBlock2* pb = o->blocks[0];
    TestTarget* n = NewTarget("node");
    TestTarget* m = NewTarget("other");
    pb->SetValue(kNode, 0, n);
    ReferenceTarget* both[] = {m, n};
    pb->Append(kNodeTab, 2, both);
    o->heard.clear();

    n->NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_NAMECHANGE);
    ASSERT_EQ(o->Count(REFMSG_NODE_NAMECHANGE), 1);
    EXPECT_EQ(o->heard.back().from, pb);

    // A deleted target leaves a null entry in the table; the table keeps its count.
    kept.erase(std::find(kept.begin(), kept.end(), n));
    n->ReleaseKeepAlive();  // still referenced: stays
    n->DeleteMe();
    EXPECT_EQ(pb->GetReferenceTarget(kNode), nullptr);
    ASSERT_EQ(pb->Count(kNodeTab), 2);
    EXPECT_EQ(pb->GetReferenceTarget(kNodeTab, 0, 0), m);
    EXPECT_EQ(pb->GetReferenceTarget(kNodeTab, 0, 1), nullptr);
}

// A target held by two parameters comes through both, whichever holds the
// lower reference slot (a table entry filling a hole left by a released one
// takes a slot below an older entry); LastNotifyParamID names only the lower.
TEST_F(ParamBlockTest, ATargetHeldByTwoParametersComesThroughBoth) {
    for (bool tableFirst : {false, true}) {
        SCOPED_TRACE(tableFirst ? "the table entry below" : "the single entry below");
        TestOwner* o = NewOwner();
        IParamBlock2* pb = o->blocks[0];
        TestTarget* n = NewTarget("node");
        TestTarget* m = NewTarget("other");
        ReferenceTarget* one[] = {n};
        if (tableFirst) {
            // The table's new entry takes the slot its deleted entry left.
            ReferenceTarget* first[] = {m};
            pb->Append(kNodeTab, 1, first);
            pb->SetValue(kNode, 0, n);
            pb->Delete(kNodeTab, 0, 1);
            pb->Append(kNodeTab, 1, one);
        } else {
            pb->SetValue(kNode, 0, n);
            pb->Append(kNodeTab, 1, one);
        }
        pb->SetValue(kInt, 0, 3);
        EXPECT_TRUE(pb->LastNotifyThrough(kInt)) << "the block's own change";
        EXPECT_FALSE(pb->LastNotifyThrough(kNode));

        n->NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_NAMECHANGE);
        EXPECT_EQ(pb->LastNotifyParamID(), tableFirst ? kNodeTab : kNode) << "the lower slot's parameter";
        EXPECT_TRUE(pb->LastNotifyThrough(kNode));
        EXPECT_TRUE(pb->LastNotifyThrough(kNodeTab));
        EXPECT_FALSE(pb->LastNotifyThrough(kInt));

        // Held by the table alone: only the table.
        pb->SetValue(kNode, 0, m);
        n->NotifyDependents(FOREVER, PART_ALL, REFMSG_NODE_NAMECHANGE);
        EXPECT_TRUE(pb->LastNotifyThrough(kNodeTab));
        EXPECT_FALSE(pb->LastNotifyThrough(kNode));
    }
}

// The graph's wiring: an item reaches its downstream items only through their
// "Inputs" blocks.
TEST_F(ParamBlockTest, RelayThroughChainsOfBlocks) {
    TestOwner* a = NewOwner();
    TestOwner* b = NewOwner();
    TestOwner* c = NewOwner();
    TestOwner* d = NewOwner();
    constexpr RefMessage kQuery = REFMSG_USER + 100;
    b->blocks[1]->SetValue(kInput1, 0, a);  // a -> b -> c, and a -> d
    c->blocks[1]->SetValue(kInput1, 0, b);
    d->blocks[1]->SetValue(kFilter, 0, a);

    int answer = 0;
    c->writeThroughOn = kQuery;
    c->writeValue = 7;
    a->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&answer), kQuery);
    EXPECT_EQ(b->Count(kQuery), 1);
    EXPECT_EQ(d->Count(kQuery), 1);
    ASSERT_EQ(c->Count(kQuery), 1);
    EXPECT_EQ(answer, 7);  // written through the part that travelled two blocks
    EXPECT_EQ(c->heard.back().from, c->blocks[1]);
    EXPECT_EQ(c->heard.back().part, reinterpret_cast<PartID>(&answer));

    // A stop ends the walk on its branch only.
    b->stopOn = {kQuery};
    a->NotifyDependents(FOREVER, PART_ALL, kQuery);
    EXPECT_EQ(b->Count(kQuery), 2);
    EXPECT_EQ(c->Count(kQuery), 1);
    EXPECT_EQ(d->Count(kQuery), 2);

    // Without propagation the owners behind the blocks still hear it, and it goes no further.
    b->stopOn.clear();
    a->NotifyDependents(FOREVER, PART_ALL, kQuery, NOTIFY_ALL, FALSE);
    EXPECT_EQ(b->Count(kQuery), 3);
    EXPECT_EQ(d->Count(kQuery), 3);
    EXPECT_EQ(c->Count(kQuery), 1);

    // A rollout message sent through a block reaches its owner with the part intact.
    int token = 0;
    b->blocks[0]->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&token), REFMSG_USER + 78815 - 0x10000);
    ASSERT_EQ(b->Count(REFMSG_USER + 78815 - 0x10000), 1);
    EXPECT_EQ(b->heard.back().part, reinterpret_cast<PartID>(&token));
}

class HeadValidator : public PBValidator {
public:
    BOOL Validate(PB2Value& v) override {
        auto* t = dynamic_cast<TestTarget*>(v.r);
        if (!t) return TRUE;  // an empty node is accepted
        if (t->name == "bad") return FALSE;
        if (t->name == "member") v.r = head;
        return TRUE;
    }
    ReferenceTarget* head = nullptr;
};

TEST_F(ParamBlockTest, ValidatorRefusesOrReplacesTheCandidate) {
    IParamBlock2* pb = NewOwner()->blocks[0];
    HeadValidator validator;
    validator.head = NewTarget("head");
    // Attached at run time to a static descriptor, as modules do.
    ParamDef* def = TestParamsDesc().GetParamDef(kNode);
    def->validator = &validator;
    EXPECT_FALSE(pb->SetValue(kNode, 0, NewTarget("bad")));
    EXPECT_EQ(pb->GetReferenceTarget(kNode), nullptr);
    EXPECT_TRUE(pb->SetValue(kNode, 0, NewTarget("member")));
    EXPECT_EQ(pb->GetReferenceTarget(kNode), validator.head);
    EXPECT_TRUE(pb->SetValue(kNode, 0, nullptr));
    def->validator = nullptr;
}

// Every value set (even one that changes nothing) and every table edit
// counts as an edit of the scene; a set the block refuses (its validator
// says no) changes nothing, the scene's modified mark included.
TEST_F(ParamBlockTest, EveryValueAndTableEditCountsAsASceneEdit) {
    IParamBlock2* pb = NewOwner()->blocks[0];
    HeadValidator validator;
    validator.head = NewTarget("head");
    ReferenceTarget* entry = NewTarget("entry");
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"a value", [&] { pb->SetValue(kFloat, 0, 4.0f); }},
        {"the same value again", [&] { pb->SetValue(kFloat, 0, 4.0f); }},
        {"a table entry appended", [&] { pb->Append(kNodeTab, 1, &entry); }},
        {"a table entry deleted", [&] { pb->Delete(kNodeTab, 0, 1); }},
    };
    for (const Case& c : cases) {
        std::uint64_t before = SceneEditCount();
        c.edit();
        EXPECT_GT(SceneEditCount(), before) << c.what;
    }
    std::uint64_t before = SceneEditCount();
    pb->GetFloat(kFloat);
    pb->Delete(kNodeTab, 5, 1);  // nothing there: no edit
    TestParamsDesc().GetParamDef(kNode)->validator = &validator;
    EXPECT_FALSE(pb->SetValue(kNode, 0, NewTarget("bad")));
    TestParamsDesc().GetParamDef(kNode)->validator = nullptr;
    EXPECT_EQ(SceneEditCount(), before);
}

// What a reader keeps of a block (a socket's source, a setting) holds while
// the block's revision stays the same: every edit of what the block answers
// must change it, and reads must not.
TEST_F(ParamBlockTest, RevisionChangesWithEverythingTheBlockAnswers) {
    IParamBlock2* pb = NewOwner()->blocks[0];
    TestTarget* doomed = NewTarget("doomed");
    ReferenceTarget* entry = NewTarget("entry");
    Control* controller = NewDefaultFloatController();
    struct Case {
        const char* what;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"a value", [&] { pb->SetValue(kFloat, 0, 4.0f); }},
        {"a reference", [&] { pb->SetValue(kNode, 0, doomed); }},
        {"the referenced object deleted",
         [&] {
             kept.erase(std::find(kept.begin(), kept.end(), doomed));
             doomed->ReleaseKeepAlive();
             doomed->DeleteMe();
         }},
        {"a table entry appended", [&] { pb->Append(kNodeTab, 1, &entry); }},
        {"a table entry deleted", [&] { pb->Delete(kNodeTab, 0, 1); }},
        {"a value undone",
         [&] {
             theHold.Begin();
             pb->SetValue(kFloat, 0, 9.0f);
             theHold.Accept("Change");
             const std::uint64_t set = pb->Revision();
             ASSERT_TRUE(theHold.Undo());
             EXPECT_NE(pb->Revision(), set);
             EXPECT_FLOAT_EQ(pb->GetFloat(kFloat), 4.0f);
         }},
        {"a controller assigned", [&] { pb->SetController(kFloat, 0, controller, TRUE); }},
        {"a key set on the controller",
         [&] {
             AnimateOnGuard animate;
             float value = 7.0f;
             controller->SetValue(320, &value);
         }},
        {"the controller dropped", [&] { pb->RemoveController(kFloat, 0); }},
    };
    for (const Case& c : cases) {
        const std::uint64_t before = pb->Revision();
        c.edit();
        EXPECT_NE(pb->Revision(), before) << c.what;
    }
    const std::uint64_t before = pb->Revision();
    pb->GetFloat(kFloat, 160);
    pb->GetReferenceTarget(kNodeTab, 0, 0);
    pb->Delete(kNodeTab, 5, 1);  // nothing there
    EXPECT_EQ(pb->Revision(), before);
    // Another block, even one made where a freed one lived, never answers a
    // number this one had.
    EXPECT_NE(NewOwner()->blocks[0]->Revision(), before);
}

class DoublingAccessor : public PBAccessor {
public:
    void Get(PB2Value& v, ReferenceMaker*, ParamID, int, TimeValue, Interval&) override { v.i *= 2; }
    void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int, TimeValue) override {
        lastSet = v.i;
        lastOwner = owner;
        lastID = id;
    }
    int lastSet = 0;
    ReferenceMaker* lastOwner = nullptr;
    ParamID lastID = -1;
};

TEST_F(ParamBlockTest, AccessorSeesEveryGetAndSet) {
    TestOwner* o = NewOwner();
    DoublingAccessor acc;
    TestParamsDesc().GetParamDef(kInt)->accessor = &acc;
    o->blocks[0]->SetValue(kInt, 0, 21);
    EXPECT_EQ(acc.lastSet, 21);
    EXPECT_EQ(acc.lastOwner, o);
    EXPECT_EQ(acc.lastID, kInt);
    EXPECT_EQ(o->blocks[0]->GetInt(kInt), 42);
    TestParamsDesc().GetParamDef(kInt)->accessor = nullptr;
}

// The quick reads (GetInt, GetFloat, GetReferenceTarget) answer across types
// as the typed reads do: a float read as an int rounds to nearest, an int
// reads as its float, other types and missing entries answer 0 or null.
TEST_F(ParamBlockTest, QuickReadsConvertAcrossTypesAsTypedReads) {
    TestOwner* o = NewOwner();
    IParamBlock2* pb = o->blocks[0];
    TestTarget* target = NewTarget("t");
    ASSERT_TRUE(pb->SetValue(kTarget, 0, target));
    ASSERT_TRUE(pb->SetValue(kInt, 0, -7));
    ASSERT_TRUE(pb->SetValue(kIntTab, 0, 5, 1));
    const struct {
        float value;
        int asInt;
    } rounding[] = {{2.5f, 3}, {-2.5f, -3}, {2.49f, 2}, {-0.4f, 0}};
    for (const auto& r : rounding) {
        ASSERT_TRUE(pb->SetValue(kFloat, 0, r.value));
        EXPECT_EQ(pb->GetInt(kFloat), r.asInt) << r.value;
        EXPECT_EQ(pb->GetFloat(kFloat), r.value);
    }
    EXPECT_EQ(pb->GetFloat(kInt), -7.0f);
    EXPECT_EQ(pb->GetInt(kIntTab, 0, 1), 5);
    EXPECT_EQ(pb->GetInt(kIntTab, 0, 99), 0);
    EXPECT_EQ(pb->GetInt(kIntTab, 0, -1), 0);
    EXPECT_EQ(pb->GetInt(kString), 0);
    EXPECT_EQ(pb->GetFloat(kPoint), 0.0f);
    EXPECT_EQ(pb->GetInt(19), 0);  // no such parameter
    EXPECT_EQ(pb->GetReferenceTarget(kTarget), target);
    EXPECT_EQ(pb->GetReferenceTarget(kInt), nullptr);
    // A controller has the say over the stored value, at every time.
    Control* c = NewDefaultFloatController();
    float v = 6.6f;
    c->SetValue(0, &v);
    ASSERT_TRUE(pb->SetController(kInt, 0, c, FALSE));
    EXPECT_EQ(pb->GetInt(kInt), 7);
    EXPECT_EQ(pb->GetFloat(kInt), 7.0f);
}

// A parameter reads its controller into a value of its own type. A
// controller handed over from elsewhere (an exposed slot takes its source
// parameter's, whatever that parameter is) whose value is larger (a
// transform's matrix, a rotation's quaternion, a scale's vector into a
// number) would write past what it is read into: it is refused and the
// entry keeps what it had; one that fits is taken.
TEST_F(ParamBlockTest, AControllerWhoseValueDoesNotFitTheParameterIsRefused) {
    IParamBlock2* pb = NewOwner()->blocks[0];
    ASSERT_TRUE(pb->SetValue(kFloat, 0, 2.5f));
    ASSERT_TRUE(pb->SetValue(kInt, 0, 7));
    ASSERT_TRUE(pb->SetValue(kPoint, 0, Point3(1, 2, 3)));
    auto* transform = new NodeTransformControl;
    auto* rotation = new KeyframeRotationControl;
    auto* scale = new KeyframeScaleControl;
    Control* number = NewDefaultFloatController();
    for (Control* c : {static_cast<Control*>(transform), static_cast<Control*>(rotation),
                       static_cast<Control*>(scale), number})
        c->KeepAlive(), kept.push_back(c);
    const struct {
        const char* what;
        ParamID id;
        Control* c;
        bool taken;
    } cases[] = {
        {"a transform for a float", kFloat, transform, false}, {"a rotation for a float", kFloat, rotation, false},
        {"a scale for a float", kFloat, scale, false},         {"a scale for an int", kInt, scale, false},
        {"a transform for a point", kPoint, transform, false}, {"a rotation for a point", kPoint, rotation, false},
        {"a scale for a point", kPoint, scale, true},          {"a float for a float", kFloat, number, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Control* before = pb->GetController(c.id);
        EXPECT_EQ(pb->SetController(c.id, 0, c.c, FALSE), c.taken ? TRUE : FALSE);
        EXPECT_EQ(pb->GetController(c.id), c.taken ? c.c : before);
        // Read as the parameter's own type: with the sanitizer, a refused
        // controller read here would stop the test.
        if (!c.taken) {
            EXPECT_EQ(pb->GetFloat(kFloat), 2.5f);
            EXPECT_EQ(pb->GetInt(kInt), 7);
            EXPECT_EQ(pb->GetPoint3(kPoint), Point3(1, 2, 3));
        }
    }
    EXPECT_EQ(pb->GetPoint3(kPoint), Point3(1, 1, 1));  // the scale's own value, at every time
}

TEST_F(ParamBlockTest, ClassLevelBlockIsSharedByEveryObjectAndNotSaved) {
    TestOwner* a = NewOwner();
    TestOwner* b = NewOwner();
    (void)a;
    (void)b;
    IParamBlock2* cb = TheTestOwnerDesc()->GetClassParamBlock(2);
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb, TheTestOwnerDesc()->GetClassParamBlock(2));
    EXPECT_EQ(TheTestOwnerDesc()->GetClassParamBlock(0), nullptr);
    EXPECT_EQ(cb->Count(1), 1024);
    EXPECT_EQ(cb->Count(7), 2048);
    EXPECT_EQ(cb->GetInt(7, 0, 2047), -1);
    // Objects do not reference it, so it is not part of what they save.
    EXPECT_EQ(a->GetParamBlockByID(2), nullptr);
    EXPECT_FALSE(cb->IsDependent(a));
    // Beyond its declared size the table grows.
    EXPECT_TRUE(cb->SetValue(7, 0, 3, 2048));
    EXPECT_EQ(cb->Count(7), 2049);
    cb->SetCount(7, 2048);
}

TEST_F(ParamBlockTest, AssignTakesOverTablesAndSharesControllers) {
    TestOwner* from = NewOwner();
    TestOwner* to = NewOwner();
    TestTarget* n = NewTarget("n");
    ReferenceTarget* nn[] = {n, nullptr, n};
    from->blocks[0]->Append(kNodeTab, 3, nn);
    Control* c = NewDefaultFloatController();
    from->blocks[0]->SetController(kFloat, 0, c);
    to->blocks[0]->Assign(kNodeTab, from->blocks[0], kNodeTab);
    to->blocks[0]->Assign(kFloat, from->blocks[0], kFloat);
    ASSERT_EQ(to->blocks[0]->Count(kNodeTab), 3);
    EXPECT_EQ(to->blocks[0]->GetReferenceTarget(kNodeTab, 0, 2), n);
    EXPECT_EQ(to->blocks[0]->GetReferenceTarget(kNodeTab, 0, 1), nullptr);
    EXPECT_EQ(to->blocks[0]->GetController(kFloat), c);
    EXPECT_TRUE(c->IsDependent(from->blocks[0]));
    EXPECT_TRUE(c->IsDependent(to->blocks[0]));
}

// Everything a block stores survives a save and a load through ISave/ILoad.
TEST_F(ParamBlockTest, EveryTypeSurvivesSaveAndLoad) {
    TestOwner* root = NewOwner();
    IParamBlock2* pb = root->blocks[0];
    TestTarget* n = NewNodeTarget("node");
    TestTarget* other = NewNodeTarget("other");
    Matrix3 m;
    m.SetRow(0, Point3(0, 1, 0));
    pb->SetValue(kRadio, 0, 1);
    pb->SetValue(kList, 0, 6);
    pb->SetValue(kFloat, 0, 3.75f);
    pb->SetValue(kBool, 0, 0);
    pb->SetValue(kAngle, 0, 1.25f);
    pb->SetValue(kPercent, 0, 0.5f);
    pb->SetValue(kWorld, 0, -2.0f);
    pb->SetValue(kTime, 0, -160);
    pb->SetValue(kString, 0, "");
    pb->SetValue(kFile, 0, "/tmp/a b.pfc");
    pb->SetValue(kPoint, 0, Point3(1.5f, -2, 1e6f));
    pb->SetValue(kColor, 0, Color(0.25f, 0.5f, 0.75f));
    pb->SetValue(kMatrix, 0, m);
    pb->SetValue(kNode, 0, n);
    pb->SetValue(kTarget, 0, other);
    int ints[] = {3, -4, 5};
    pb->ZeroCount(kIntTab);
    pb->Append(kIntTab, 3, ints);
    float floats[] = {0.5f};
    pb->Append(kFloatTab, 1, floats);
    const char* texts[] = {"a", "", "c"};
    pb->Append(kStringTab, 3, texts);
    ReferenceTarget* nodes[] = {other, nullptr, n};
    pb->Append(kNodeTab, 3, nodes);
    pb->SetValue(kInt, 0, 77);
    pb->SetValue(kTransient, 0, 99);
    root->blocks[1]->SetValue(kInput2, 0, other);

    IOResult io = IO_ERROR;
    auto bytes = SaveGraph(root);
    LoadedGraph graph;
    auto* loaded = dynamic_cast<TestOwner*>(graph.Load(bytes, &io));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(io, IO_OK);
    IParamBlock2* lb = loaded->blocks[0];
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->GetDesc(), &TestParamsDesc());
    EXPECT_EQ(lb->GetOwner(), loaded);
    EXPECT_EQ(lb->GetInt(kRadio), 1);
    EXPECT_EQ(lb->GetInt(kList), 6);
    EXPECT_FLOAT_EQ(lb->GetFloat(kFloat), 3.75f);
    EXPECT_EQ(lb->GetInt(kBool), 0);
    EXPECT_FLOAT_EQ(lb->GetFloat(kAngle), 1.25f);
    EXPECT_FLOAT_EQ(lb->GetFloat(kPercent), 0.5f);
    EXPECT_FLOAT_EQ(lb->GetFloat(kWorld), -2.0f);
    EXPECT_EQ(lb->GetTimeValue(kTime), -160);
    EXPECT_STREQ(lb->GetStr(kString), "");
    EXPECT_STREQ(lb->GetStr(kFile), "/tmp/a b.pfc");
    EXPECT_EQ(lb->GetPoint3(kPoint), Point3(1.5f, -2, 1e6f));
    EXPECT_EQ(lb->GetColor(kColor), Color(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(lb->GetMatrix3(kMatrix), m);
    auto* ln = dynamic_cast<TestTarget*>(lb->GetReferenceTarget(kNode));
    auto* lo = dynamic_cast<TestTarget*>(lb->GetReferenceTarget(kTarget));
    ASSERT_TRUE(ln && lo);
    EXPECT_EQ(ln->name, "node");
    EXPECT_EQ(lo->name, "other");
    EXPECT_TRUE(ln->IsDependent(lb));
    ASSERT_EQ(lb->Count(kIntTab), 3);
    EXPECT_EQ(lb->GetInt(kIntTab, 0, 1), -4);
    ASSERT_EQ(lb->Count(kFloatTab), 1);
    ASSERT_EQ(lb->Count(kStringTab), 3);
    EXPECT_STREQ(lb->GetStr(kStringTab, 0, 1), "");
    EXPECT_STREQ(lb->GetStr(kStringTab, 0, 2), "c");
    ASSERT_EQ(lb->Count(kNodeTab), 3);
    EXPECT_EQ(lb->GetReferenceTarget(kNodeTab, 0, 0), lo);
    EXPECT_EQ(lb->GetReferenceTarget(kNodeTab, 0, 1), nullptr);
    EXPECT_EQ(lb->GetReferenceTarget(kNodeTab, 0, 2), ln);
    EXPECT_EQ(lb->GetInt(kInt), 77);
    EXPECT_EQ(lb->GetInt(kTransient), 4);  // transient: not saved, back at its default
    EXPECT_EQ(loaded->blocks[1]->GetReferenceTarget(kInput2), lo);

    // A table whose stored count disagrees with its data is refused with an
    // error; the parameter keeps its default and the rest still loads.
    const unsigned char info[] = {kIntTab, 0, 0x01, 0x08, 0, 0, 3, 0, 0, 0};  // id 14, int tab, count 3
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(info), std::end(info));
    ASSERT_NE(at, bytes.end());
    at[6] = 0xff;
    at[7] = 0xff;
    at[8] = 0xff;  // count 0x00ffffff
    LoadedGraph damaged;
    auto* d = dynamic_cast<TestOwner*>(damaged.Load(bytes, &io));
    ASSERT_TRUE(d && d->blocks[0]);
    EXPECT_EQ(io, IO_ERROR);
    EXPECT_EQ(d->blocks[0]->Count(kIntTab), 2);
    EXPECT_EQ(d->blocks[0]->GetInt(kInt), 77);
}

}  // namespace
