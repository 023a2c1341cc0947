// Integers and controllers. A controller holds a float, which holds every
// integer up to 2^24 = 16777216 and only some past it (16777217 would read
// 16777216, 999999999 would read 1000000000). An integer, time or seed value
// that takes a controller (typed while shared or wired, shared through a
// socket or made a wire's source) keeps exactly what it holds: 2^24 passes,
// a value past it the float cannot hold is refused with words and changes
// nothing, the scene's modified mark included.
#include "tests/dataoperator/paramwire/WiredSystem.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/dataview/items/DMHook.h"
#include "dataoperator/dataview/items/DMItemGraph.h"
#include "dataoperator/dataview/items/DataMapOperatorItems.h"
#include "dataoperator/dataview/items/SearchVisitors.h"
#include "host/base/Log.h"
#include "suboperators/values/PFSubopParameter.h"
#include "tests/dataoperator/paramwire/SocketReaders.h"

namespace {

namespace so = SubOperators;

class IntegerValues : public paramwire_test::WiredSystem {
public:
    struct Kind {
        const char* name;
        int kind;
        ParamID value, offset;
    };
    static inline const Kind kKinds[] = {
        {"an Integer", so::kKindInteger, so::kParamIntegerValue, so::kParamIntegerOffset},
        {"a Time", so::kKindTime, so::kParamTimeValue, so::kParamTimeOffset},
        {"a seed", so::kKindSeed, so::kParamRandomSeed, so::kParamIntegerOffset},
    };
    struct Value {
        int v;
        bool held;  // a float holds it exactly
    };
    static inline const Value kValues[] = {{16777216, true}, {16777217, false}, {999999999, false}};
    static constexpr int kStart = 40;

    // P1 and P2 of the kind; P2 adds nothing to what it follows. P1 holds
    // `start` as a plain value.
    void Kinded(const Kind& k, int start) {
        Fresh(2);
        HoldSuspendGuard quiet;
        for (ReferenceTarget* param : p) Block(param)->SetValue(so::kParamType, 0, k.kind);
        Block(p[1])->SetValue(k.offset, 0, 0);
        ASSERT_TRUE(Block(p[0])->SetValue(k.value, 0, start));
        ASSERT_EQ(Block(p[0])->GetController(k.value), nullptr);
    }
    static int Int(ReferenceTarget* item, ParamID id) { return Block(item)->GetInt(id, 0); }
    static bool LoggedSince(size_t from, int v) {
        const auto& entries = GetHostLog().Entries();
        for (size_t i = from; i < entries.size(); ++i)
            if ((entries[i].type & SYSLOG_WARN) && entries[i].text.find(std::to_string(v)) != std::string::npos &&
                entries[i].text.find("16777216") != std::string::npos)
                return true;
        return false;
    }
};

}  // namespace

// Typed on a value a modifier reads (it holds a controller): 2^24 reaches
// the modifier; past it the set is refused, logged, and P1, P2 and the
// modified mark stay as they were.
TEST_F(IntegerValues, ATypedIntegerTheControllerCannotHoldIsRefused) {
    for (const Kind& k : kKinds)
        for (const Value& v : kValues) {
            SCOPED_TRACE(std::string(k.name) + " typed " + std::to_string(v.v));
            Kinded(k, kStart);
            MakeModifier(p[1], p[0]);
            ASSERT_NE(Block(p[0])->GetController(k.value), nullptr);
            ASSERT_EQ(Int(p[1], k.value), kStart);
            GetCOREInterface()->SetSceneModified(false);
            const size_t logged = GetHostLog().Entries().size();
            theHold.Begin();
            const BOOL set = Block(p[0])->SetValue(k.value, 0, v.v);
            theHold.Accept("Parameter Change");
            EXPECT_EQ(set != FALSE, v.held);
            EXPECT_EQ(Int(p[0], k.value), v.held ? v.v : kStart);
            EXPECT_EQ(Int(p[1], k.value), v.held ? v.v : kStart);
            EXPECT_EQ(GetCOREInterface()->IsSceneModified() != FALSE, v.held);
            EXPECT_EQ(LoggedSince(logged, v.v), !v.held);
        }
}

// A value holding the integer becomes a modifier's source, or a wire's in
// the wiring dialog: the controller either holds it (2^24, followed) or is
// refused with words; the value keeps exactly what it held, and a refused
// modifier is drawn unwired and plain.
TEST_F(IntegerValues, AnIntegerTheControllerCannotHoldIsNotShared) {
    for (const Kind& k : kKinds)
        for (const Value& v : kValues) {
            SCOPED_TRACE(std::string(k.name) + " holding " + std::to_string(v.v));
            Kinded(k, v.v);
            const int p2Before = Int(p[1], k.value);
            size_t logged = GetHostLog().Entries().size();
            MakeModifier(p[1], p[0]);
            EXPECT_EQ(Int(p[0], k.value), v.v);
            EXPECT_EQ(Item(p[1])->GetInputNode(0), v.held ? p[0] : nullptr);
            EXPECT_EQ(dynamic_cast<ParamWireControl*>(Block(p[1])->GetController(k.value)) != nullptr, v.held);
            EXPECT_EQ(Int(p[1], k.value), v.held ? v.v : p2Before);
            EXPECT_EQ(LoggedSince(logged, v.v), !v.held);

            // The wiring dialog: P3 follows P1 through a wire of its own.
            Kinded(k, v.v);
            ReferenceTarget* target = Add(kParameterClass);
            {
                HoldSuspendGuard quiet;
                Block(target)->SetValue(so::kParamType, 0, k.kind);
            }
            logged = GetHostLog().Entries().size();
            IParamBlock2* from = Block(p[0]);
            const std::string name = from->GetParamDef(k.value).int_name;
            theHold.Begin();
            const bool made = GetParamWireMgr()->Connect(from, from->ParamIDToAnimNum(k.value), Block(target),
                                                         Block(target)->ParamIDToAnimNum(k.value), name.c_str());
            theHold.Accept("Wire Parameters");
            EXPECT_EQ(made, v.held);
            EXPECT_EQ(Int(p[0], k.value), v.v);
            if (v.held) {
                EXPECT_EQ(Int(target, k.value), v.v);
            }
            EXPECT_EQ(LoggedSince(logged, v.v), !v.held);
        }
}

// Every E socket that shares an integer or seed with a Parameter holding it:
// wired in one undo step as the Data View wires it, the socket either shares
// the value (2^24: the reader reads it) or the share is refused with words,
// and the socket is drawn unwired with the reader's own plain value, which a
// typed value replaces; the Parameter keeps its value and takes no
// controller. Undo and redo give back those states. (A sync type, which
// Function E5 and Condition E4 read, never reaches 2^24.)
TEST_F(IntegerValues, AnIntegerTheControllerCannotHoldIsNotSharedThroughASocket) {
    using paramwire_test::SocketReader;
    for (const SocketReader& r : paramwire_test::SocketReaders()) {
        if (r.kind != so::kKindInteger && r.kind != so::kKindSeed) continue;
        const ParamID value = paramwire_test::KindValue(r.kind);
        for (const Value& v : kValues) {
            SCOPED_TRACE(std::string(r.name) + " reading " + std::to_string(v.v));
            Fresh(1);
            ReferenceTarget* reader = nullptr;
            {
                HoldSuspendGuard quiet;
                Block(p[0])->SetValue(so::kParamType, 0, r.kind);
                ASSERT_TRUE(Block(p[0])->SetValue(value, 0, v.v));
                reader = Add(r.cid);
                r.setup(Block(reader));
                if (r.cid == kOutputStandardClass) Item(reader)->SetInputNode(0, vector);
                Block(reader)->SetValue(r.useE, 0, 1);
            }
            ASSERT_LT(r.socket, Item(reader)->NumInputs());
            ASSERT_EQ(Item(reader)->GetInputType(r.socket), Item(p[0])->GetOutputType());
            const int own = Int(reader, r.own);
            ASSERT_NE(own, v.v);
            // What the step must leave: wired and shared, or as before.
            const auto expect = [&](const char* when, bool wired) {
                SCOPED_TRACE(when);
                Control* shared = Block(p[0])->GetController(value);
                EXPECT_EQ(Item(reader)->GetInputNode(r.socket), wired ? p[0] : nullptr);
                EXPECT_EQ(shared != nullptr, wired);
                EXPECT_EQ(shared && Block(reader)->GetController(r.own) == shared, wired);
                EXPECT_EQ(Int(p[0], value), v.v);
                EXPECT_EQ(Int(reader, r.own), wired ? v.v : own);
            };
            const size_t logged = GetHostLog().Entries().size();
            const int steps = theHold.NumUndoSteps();
            theHold.Begin();
            Item(reader)->SetInputNode(r.socket, p[0]);
            theHold.Accept("Wire");
            ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
            EXPECT_EQ(LoggedSince(logged, v.v), !v.held);
            expect("after wiring", v.held);
            ASSERT_TRUE(theHold.Undo());
            expect("after undo", false);
            ASSERT_TRUE(theHold.Redo());
            expect("after redo", v.held);
            Run();
            if (!v.held) {
                // The reader's value is plain: a typed one takes.
                theHold.Begin();
                EXPECT_TRUE(Block(reader)->SetValue(r.own, 0, own + 1));
                theHold.Accept("Parameter Change");
                EXPECT_EQ(Int(reader, r.own), own + 1);
                EXPECT_EQ(Int(p[0], value), v.v);
            }
        }
    }
}

// A set refused because the value is wired changes nothing and leaves the
// scene's modified mark as it was; one that takes sets it.
TEST_F(IntegerValues, ARefusedSetLeavesTheSceneUnmodified) {
    Fresh(2);
    MakeModifier(p[1], p[0]);
    GetCOREInterface()->SetSceneModified(false);
    theHold.Begin();
    EXPECT_FALSE(Block(p[1])->SetValue(kWorldValue, 0, 50.0f));
    theHold.Accept("Parameter Change");
    EXPECT_FALSE(GetCOREInterface()->IsSceneModified());
    Set(p[0], kWorldValue, 50.0f);
    EXPECT_TRUE(GetCOREInterface()->IsSceneModified());
}

// The operator's rollout shows a value of an item through a controller the
// two share: an integer the controller can hold (2^24) is exposed and
// followed; one past it is refused with words, the rollout gets no entry
// that would follow nothing, and the item keeps its value and takes no
// controller, with no undo step and the scene's modified mark as it was.
TEST_F(IntegerValues, AnIntegerTheControllerCannotHoldIsNotExposed) {
    for (const Kind& k : kKinds)
        for (const Value& v : kValues) {
            SCOPED_TRACE(std::string(k.name) + " holding " + std::to_string(v.v));
            Kinded(k, v.v);
            IParamBlock2* rollout = op->ParametersBlock();
            const int entries = rollout->Count(RADudeda::kExpKind);
            const int steps = theHold.NumUndoSteps();
            const size_t logged = GetHostLog().Entries().size();
            GetCOREInterface()->SetSceneModified(false);
            EXPECT_EQ(Expose(p[0]), v.held);
            EXPECT_EQ(GetCOREInterface()->IsSceneModified() != FALSE, v.held);
            EXPECT_EQ(LoggedSince(logged, v.v), !v.held);
            EXPECT_EQ(Int(p[0], k.value), v.v);
            EXPECT_EQ(Block(p[0])->GetController(k.value) != nullptr, v.held);
            EXPECT_EQ(theHold.NumUndoSteps(), steps + (v.held ? 1 : 0));
            if (v.held) {
                EXPECT_GT(rollout->Count(RADudeda::kExpKind), entries);
            } else {
                EXPECT_EQ(rollout->Count(RADudeda::kExpKind), entries);
            }
        }
}


namespace {

// The box of the open Data View that shows a sub-operator, and its input
// hook of a socket.
RADudeda::DMOperator* BoxIn(RADudeda::DataMap* map, ReferenceTarget* sub) {
    RADudeda::OperatorByNodeSearchCallback find(sub);
    map->ApplyCallback(&find);
    return find.m_found;
}
RADudeda::DMHook* InputHook(RADudeda::DMOperator* box, int socket) {
    for (int h = 0; box && h < box->NumInputHooks(); ++h)
        if (box->GetInputHook(h)->GetHookIndex() == socket) return box->GetInputHook(h);
    return nullptr;
}
RADudeda::DMItemGraph* EntryWith(RADudeda::DataMap* map, RADudeda::DMItem* item) {
    using RADudeda::DMItem;
    for (int i = map->NumItemGraphs() - 1; i >= 0; --i) {
        RADudeda::GraphByItemSearchCallback search(item, RUNTIME_CLASS(DMItem));
        if (map->GetItemGraph(i)->Apply(search)) return map->GetItemGraph(i);
    }
    return nullptr;
}

}  // namespace

// A wire drawn in the Data View from a Parameter holding the integer to a
// socket that shares it (every E socket of an integer or a seed, and a
// modifier Parameter's): at 2^24 the wire is drawn and one undo step made;
// past it the socket refuses with words and the view draws no wire, makes
// no step and leaves the scene's modified mark as it was.
TEST_F(IntegerValues, AWireTheSocketRefusesIsNotDrawnInTheDataView) {
    using paramwire_test::SocketReader;
    std::vector<SocketReader> readers;
    for (const SocketReader& r : paramwire_test::SocketReaders())
        if (r.kind == so::kKindInteger || r.kind == so::kKindSeed) readers.push_back(r);
    readers.push_back({"a modifier Parameter of an Integer", kParameterClass, 0, kUseAsModifier,
                       so::kParamIntegerValue, so::kKindInteger,
                       [](IParamBlock2* b) {
                           // Offset 0: the modifier's own result carries what it shares
                           // (an offset past 2^24 has a test of its own).
                           b->SetValue(so::kParamType, 0, so::kKindInteger);
                           b->SetValue(so::kParamIntegerOffset, 0, 0);
                       }});
    for (const SocketReader& r : readers) {
        const ParamID value = paramwire_test::KindValue(r.kind);
        for (const Value& v : kValues) {
            SCOPED_TRACE(std::string(r.name) + " reading " + std::to_string(v.v));
            Fresh(1);
            ReferenceTarget* reader = nullptr;
            {
                HoldSuspendGuard quiet;
                Block(p[0])->SetValue(so::kParamType, 0, r.kind);
                ASSERT_TRUE(Block(p[0])->SetValue(value, 0, v.v));
                reader = Add(r.cid);
                r.setup(Block(reader));
                if (r.cid == kOutputStandardClass) Item(reader)->SetInputNode(0, vector);
                Block(reader)->SetValue(r.useE, 0, 1);
            }
            op->OpenDataView();
            RADudeda::DataMap* map = RADudeda::FindDataMap(op);
            ASSERT_NE(map, nullptr);
            RADudeda::DMOperator* from = BoxIn(map, p[0]);
            RADudeda::DMHook* to = InputHook(BoxIn(map, reader), r.socket);
            ASSERT_TRUE(from && to);
            // The link as the hook mode leaves it on the release.
            RADudeda::LinkState& link = RADudeda::GetDataViewState().link;
            link.sourceHook = from->GetOutputHook();
            link.sourceEntry = EntryWith(map, link.sourceHook);
            link.targetHook = to;
            link.targetEntry = EntryWith(map, to);
            GetCOREInterface()->SetSceneModified(false);
            const int steps = theHold.NumUndoSteps();
            const size_t logged = GetHostLog().Entries().size();
            map->CreateLinkOrConverter(true);
            if (map->IsRebuildPending()) map->Rebuild();
            EXPECT_EQ(Item(reader)->GetInputNode(r.socket), v.held ? p[0] : nullptr);
            RADudeda::DMHook* shown = InputHook(BoxIn(map, reader), r.socket);
            EXPECT_EQ(shown && shown->IsLinked(), v.held);
            EXPECT_EQ(theHold.NumUndoSteps(), steps + (v.held ? 1 : 0));
            EXPECT_EQ(GetCOREInterface()->IsSceneModified() != FALSE, v.held);
            EXPECT_EQ(LoggedSince(logged, v.v), !v.held);
            EXPECT_EQ(Int(p[0], value), v.v);
            ui::ResetForTests();
        }
    }
}

// A value typed in Animate mode on a plain integer puts a controller in its
// place, which keeps the integer at every other time: at 2^24 the set takes
// (the value animates), past it the set is refused with words, the
// parameter keeps its value and takes no controller, and the scene's
// modified mark stays as it was.
TEST_F(IntegerValues, AnIntegerTheControllerCannotHoldIsNotAnimated) {
    for (const Kind& k : kKinds)
        for (const Value& v : kValues) {
            SCOPED_TRACE(std::string(k.name) + " holding " + std::to_string(v.v));
            Kinded(k, v.v);
            GetCOREInterface()->SetSceneModified(false);
            const size_t logged = GetHostLog().Entries().size();
            const BOOL was = SetAnimateMode(TRUE);
            theHold.Begin();
            const BOOL set = Block(p[0])->SetValue(k.value, 160, 5);
            theHold.Accept("Parameter Change");
            SetAnimateMode(was);
            EXPECT_EQ(set != FALSE, v.held);
            EXPECT_EQ(Block(p[0])->GetController(k.value) != nullptr, v.held);
            Interval valid = FOREVER;
            int at160 = 0;
            Block(p[0])->GetValue(k.value, 160, at160, valid);
            EXPECT_EQ(at160, v.held ? 5 : v.v);
            EXPECT_EQ(GetCOREInterface()->IsSceneModified() != FALSE, v.held);
            EXPECT_EQ(LoggedSince(logged, v.v), !v.held);
        }
}
