// Values that stop reading a Parameter, in a running particle system. A
// Vector reads P2, a World Parameter that follows P1 through its modifier
// wire, through its E1 socket: its Coord_X shares P2's controller, which is a
// wire. Whichever way it stops sharing it (the E1 wire cut, Use_E1 switched
// off, a copy of the Vector pasted or cloned without P2), its Coord_X must
// become a plain value holding what it showed, in the same undo step, that
// the rollout can set again, undo and redo, and save and load as a plain
// value; a copy of the wire would read a private copy of P1's controller and
// ignore every set.
//
// The same holds for every class with an E socket (Scalar, Vector, Random,
// Function, Geometry, Icon, Input Standard, Input Proxy, Output Standard,
// Condition) and every way a value stops sharing (a cut, its Use_E switch
// off, a type that drops the socket, a copy or clone pasted alone), while a
// value whose socket stays wired keeps following: instances share one
// parameter block, so the original beside an instance whose wire is cut, and
// an instance made unique, still read P2. A block instances share stops
// sharing with the last of them that wires the socket: its Use_E switch or a
// type set on any of them unwires them all, and deleting the one that alone
// wired it (Delete in the Data View) leaves the others a plain value. An
// unwired instance made unique beside a wired original gets a plain value,
// and stays plain when the step is redone.
//
// A wired result that does not fit the integer parameter it drives (the
// block would wrap it round) is never taken: a modifier whose result would
// not fit is not made, and a set of its source that would give such a
// result is refused, each with words in the log and nothing changed, so an
// Output Standard that takes its map channel from the Parameter writes the
// channel the Parameter shows.
#include "tests/dataoperator/paramwire/WiredSystem.h"

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "host/particles/ParticleChannelMaps.h"
#include "suboperators/function/PFSubopFunction.h"
#include "suboperators/icon/PFSubopIcon.h"
#include "suboperators/inputs/InputProxyEvaluation.h"
#include "suboperators/inputs/InputStandardEvaluation.h"
#include "suboperators/inputs/PFSubopInputProxy.h"
#include "suboperators/inputs/PFSubopInputStandard.h"
#include "suboperators/logic/PFSubopCondition.h"
#include "suboperators/outputs/PFSubopOutputStandard.h"
#include "suboperators/scene/PFSubopGeometry.h"
#include "suboperators/values/PFSubopParameter.h"
#include "suboperators/values/PFSubopRandom.h"
#include "suboperators/values/PFSubopValue.h"

namespace {

class UnwiredValuesBase : public paramwire_test::WiredSystem {
public:
    // The Parameter's integer value, factor and type.
    static constexpr ParamID kParamType = 0, kIntegerValue = 3, kIntegerOffset = 15, kIntegerFactor = 20;
    static constexpr int kIntegerKind = 0, kIntegerValueSub = 2;

    // P1 (4800) and P2 (its modifier, offset 2400); the Vector reads P2
    // through E1, so its X reads 7200.
    void WiredVector() {
        Fresh(2);
        {
            HoldSuspendGuard quiet;
            Block(p[0])->SetValue(kWorldValue, 0, 4800.0f);
            Block(p[1])->SetValue(kWorldOffset, 0, 2400.0f);
        }
        MakeModifier(p[1], p[0]);
        VectorReadsFrom(p[1]);
        ASSERT_TRUE(Near(VectorReads().x, 7200));
        ASSERT_NE(dynamic_cast<ParamWireControl*>(Block(vector)->GetController(kCoordX)), nullptr);
    }
    // The sub-operator the operator holds last (a pasted or cloned one).
    ReferenceTarget* Newest() { return op->GetSubOperator(op->NumSubOperators() - 1); }
    // The particles' speeds come from `item` (one undo step).
    void OutputReads(ReferenceTarget* item) {
        theHold.Begin();
        Item(output)->SetInputNode(0, item);
        theHold.Accept("Wire");
    }
    int IndexOf(ReferenceTarget* item) {
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (op->GetSubOperator(i) == item) return i;
        return -1;
    }
    // The operator's Data View, open, and `item` alone selected in it.
    RADudeda::DataMap* View() {
        op->OpenDataView();
        RADudeda::DataMap* map = RADudeda::FindDataMap(op);
        EXPECT_NE(map, nullptr);
        return map;
    }
    void SelectOnly(ReferenceTarget* item) {
        HoldSuspendGuard quiet;
        op->SelectNone();
        Item(item)->SetSelected(true);
    }
    static bool IsWire(ReferenceTarget* item, ParamID id) {
        return dynamic_cast<ParamWireControl*>(Block(item)->GetController(id)) != nullptr;
    }
};

namespace so = SubOperators;

// Every class with an E socket, in a running system, reading P2 through it.
// P2 is a modifier of P1 (offset 5, or 2400 for world units) except for a
// sync type, which no modifier drives: there P2 is set itself.
class UnwiredValues : public UnwiredValuesBase {
public:
    // What the Parameter the socket reads holds, and the edits of a row.
    struct Kind {
        int kind;
        ParamID value, offset;
        float p1, offsetValue;  // P2 shows p1 + offsetValue (a sync type: p1 itself)
        float driver;           // P1 (a sync type: P2) becomes this
        float typed;            // what is typed into the consumer's value
    };
    static inline const Kind kWorld{so::kKindWorld, so::kParamWorldValue, so::kParamWorldOffset, 4800, 2400, 0, 960};
    static inline const Kind kInteger{so::kKindInteger, so::kParamIntegerValue, so::kParamIntegerOffset, 40, 5, 15, 11};
    static inline const Kind kSeed{so::kKindSeed, so::kParamRandomSeed, so::kParamIntegerOffset, 40, 5, 15, 11};
    static inline const Kind kSync{so::kKindSync, so::kParamSyncType, -1, 2, 0, 1, 3};

    struct SocketClass {
        const char* name;
        Class_ID cid;  // the fixture's Vector for kVectorClass
        int socket;
        ParamID useE, own;
        const Kind* kind;
        // Sets the class up to read its E socket (no undo).
        std::function<void(IParamBlock2*)> setup;
        // One undo step: a type that drops the socket; null where none does.
        std::function<void(ReferenceTarget*)> dropType;
        const char* noTypeDrop;  // why no type change drops the socket
    };

    static float Value(ReferenceTarget* item, ParamID id) {
        IParamBlock2* b = Block(item);
        return IsIntParamType(b->GetParameterType(id)) ? float(b->GetInt(id, 0)) : b->GetFloat(id, 0);
    }
    // What P2 shows once P1 (or, for a sync type, P2) is `driver`.
    static float Driven(const Kind& k, float driver) { return k.offset < 0 ? driver : driver + k.offsetValue; }

    // P1 and P2 of the row's kind, P2 following P1, and one consumer of the
    // class reading P2 through its socket (the fixture's Vector for the
    // Vector). Answers the consumer.
    ReferenceTarget* Build(const SocketClass& c) {
        Fresh(2);
        const Kind& k = *c.kind;
        ReferenceTarget* item = c.cid == kVectorClass ? vector : nullptr;
        {
            HoldSuspendGuard quiet;
            for (ReferenceTarget* param : p) Block(param)->SetValue(so::kParamType, 0, k.kind);
            if (k.offset < 0) {
                Block(p[1])->SetValue(k.value, 0, int(k.p1));
            } else if (IsIntParamType(Block(p[0])->GetParameterType(k.value))) {
                Block(p[0])->SetValue(k.value, 0, int(k.p1));
                Block(p[1])->SetValue(k.offset, 0, int(k.offsetValue));
            } else {
                Block(p[0])->SetValue(k.value, 0, k.p1);
                Block(p[1])->SetValue(k.offset, 0, k.offsetValue);
            }
            if (!item) item = Add(c.cid);
            c.setup(Block(item));
            // An Output Standard writes the Vector (into the map channel it reads).
            if (c.cid == kOutputStandardClass) Item(item)->SetInputNode(0, vector);
            Block(item)->SetValue(c.useE, 0, 1);
        }
        if (k.offset >= 0) MakeModifier(p[1], p[0]);
        EXPECT_EQ(Item(item)->GetInputType(c.socket), Item(p[1])->GetOutputType());
        theHold.Begin();
        Item(item)->SetInputNode(c.socket, p[1]);
        theHold.Accept("Wire");
        EXPECT_EQ(Item(item)->GetInputNode(c.socket), p[1]);
        EXPECT_EQ(Block(item)->GetController(c.own), Block(p[1])->GetController(k.value));
        EXPECT_TRUE(Near(Value(item, c.own), Driven(k, k.p1)));
        return item;
    }
    // Sets what drives P2: P1, or P2 itself for a sync type (one undo step).
    void Drive(const Kind& k, float v) { Set(k.offset < 0 ? p[1] : p[0], k.value, v); }

    // One edit and its undo and redo: `item`'s value reads `after`, then
    // what it read before, then `after` again; the system runs after each
    // (the fixture's Vector's particles carry its value, while it reads
    // what it shows: its socket wired, or Use_E1 off).
    void Check(const char* what, const SocketClass& c, ReferenceTarget* item, const std::function<void()>& edit,
               float after) {
        SCOPED_TRACE(what);
        const ParamID own = c.own;
        auto reads = [&] {
            const float v = Value(item, own);
            const bool carried = Item(item)->GetInputNode(c.socket) || !Block(item)->GetInt(c.useE, 0);
            if (item == vector && carried) {
                EXPECT_TRUE(Near(VectorReads().x, v));
            } else {
                Run();
            }
            return v;
        };
        const float before = reads();
        const int steps = theHold.NumUndoSteps();
        edit();
        ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
        EXPECT_TRUE(Near(reads(), after)) << Value(item, own);
        ASSERT_TRUE(theHold.Undo());
        EXPECT_TRUE(Near(reads(), before)) << Value(item, own);
        ASSERT_TRUE(theHold.Redo());
        EXPECT_TRUE(Near(reads(), after)) << Value(item, own);
    }
};

}  // namespace

// Each way of unwiring, from the Vector reading 7200 through P2's wire. The
// Vector that goes on (the original, or the pasted or cloned copy that the
// particles then read) holds a plain 7200: setting it is one undo step that
// undo and redo replay, P1's changes no longer reach it, and saved and loaded
// it is still a plain value the rollout can set.
TEST_F(UnwiredValues, AnUnwiredValueIsPlainAndEditable) {
    using F = UnwiredValues;
    struct Path {
        const char* name;
        // Unwires; answers the Vector that the particles read afterwards.
        std::function<ReferenceTarget*(F&)> unwire;
        // Whether undoing the unwiring step gives the Vector P2's wire back.
        bool oneStep;
    };
    const Path paths[] = {
        {"the E1 wire is cut",
         [](F& f) {
             theHold.Begin();
             Item(f.vector)->SetInputNode(0, nullptr);
             theHold.Accept("Delete Wire");
             return f.vector;
         },
         true},
        {"Use_E1 is switched off",
         [](F& f) {
             Set(f.vector, kUseE1, 0);
             return f.vector;
         },
         true},
        {"the Vector alone is copied and pasted",
         [](F& f) {
             EXPECT_TRUE(f.op->Copy(f.vector, false));
             EXPECT_TRUE(f.op->Paste(false, 300, 300));
             ReferenceTarget* pasted = f.Newest();
             EXPECT_NE(pasted, f.vector);
             f.OutputReads(pasted);
             return pasted;
         },
         false},
        {"the Vector alone is cloned",
         [](F& f) {
             EXPECT_TRUE(f.op->DoMakeCloneCopy(f.vector, false));
             EXPECT_TRUE(f.op->DoPasteClone(false, 40, 40));
             ReferenceTarget* clone = f.Newest();
             EXPECT_NE(clone, f.vector);
             f.OutputReads(clone);
             return clone;
         },
         false},
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        WiredVector();
        Control* wire = Block(p[1])->GetController(kWorldValue);
        const int steps = theHold.NumUndoSteps();
        ReferenceTarget* reader = path.unwire(*this);
        ASSERT_NE(reader, nullptr);
        EXPECT_FALSE(IsWire(reader, kCoordX));
        EXPECT_TRUE(Near(Block(reader)->GetFloat(kCoordX, 0), 7200));
        if (path.oneStep) {
            ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
            ASSERT_TRUE(theHold.Undo());
            EXPECT_EQ(Block(reader)->GetController(kCoordX), wire);
            EXPECT_TRUE(Near(VectorReads().x, 7200));
            ASSERT_TRUE(theHold.Redo());
            EXPECT_FALSE(IsWire(reader, kCoordX));
        }
        // With E1 unwired the Vector reads its own value once Use_E1 is off.
        if (Block(reader)->GetInt(kUseE1, 0)) Set(reader, kUseE1, 0);
        EXPECT_FALSE(IsWire(reader, kCoordX));
        EXPECT_TRUE(Near(VectorReads().x, 7200));
        // P2 itself goes on following P1.
        EXPECT_EQ(Block(p[1])->GetController(kWorldValue), wire);

        CheckEdit(
            "X becomes 2400", [&] { Set(reader, kCoordX, 2400); }, 2400);
        CheckEdit(
            "X becomes 960", [&] { Set(reader, kCoordX, 960); }, 960);
        CheckEdit(
            "P1 becomes 0", [&] { Set(p[0], kWorldValue, 0); }, 960);
        EXPECT_TRUE(Near(Block(p[1])->GetFloat(kWorldValue, 0), 2400));

        const int index = IndexOf(reader);
        ASSERT_GE(index, 0);
        SaveLoadRunsAlike();
        ReferenceTarget* loaded = Loaded(index);
        ASSERT_NE(loaded, nullptr);
        EXPECT_FALSE(IsWire(loaded, kCoordX));
        CheckEdit(
            "X becomes 5 after loading", [&] { Set(loaded, kCoordX, 5); }, 5);
    }
}

// A World Parameter wired to another through the wiring dialog, copied and
// pasted without its source: the pasted one holds the value it showed as a
// plain value (a copy of the wire would read a copy of the source nothing can
// reach) and the Vector that reads it follows its edits.
TEST_F(UnwiredValues, AWireCopiedWithoutItsSourceIsPlain) {
    Fresh(2);
    {
        HoldSuspendGuard quiet;
        Block(p[0])->SetValue(kWorldValue, 0, 100.0f);
    }
    theHold.Begin();
    ASSERT_TRUE(GetParamWireMgr()->Connect(Block(p[0]), kWorldValueSub, Block(p[1]), kWorldValueSub, "World_Value*3"));
    theHold.Accept("Wire Parameters");
    ASSERT_TRUE(IsWire(p[1], kWorldValue));
    ASSERT_TRUE(op->Copy(p[1], false));
    ASSERT_TRUE(op->Paste(false, 300, 300));
    ReferenceTarget* pasted = Newest();
    ASSERT_NE(pasted, p[1]);
    EXPECT_FALSE(IsWire(pasted, kWorldValue));
    EXPECT_TRUE(Near(Block(pasted)->GetFloat(kWorldValue, 0), 300));
    VectorReadsFrom(pasted);
    EXPECT_TRUE(Near(VectorReads().x, 300));
    CheckEdit(
        "the pasted value becomes 480", [&] { Set(pasted, kWorldValue, 480); }, 480);
    // The original goes on following its source.
    Set(p[0], kWorldValue, 10);
    EXPECT_TRUE(Near(Block(p[1])->GetFloat(kWorldValue, 0), 30));
    EXPECT_TRUE(Near(VectorReads().x, 480));
}

// Integer Parameters: P2 multiplies P1 by its factor; P3 (when there is one)
// doubles P2. A second Output Standard writes the Vector into the map channel
// the last of them gives (through its E2 socket). A product that does not fit
// an integer fails: P2 keeps the value it had, the particles carry that map
// channel, and the P1-P2 wiring dialog says why. Before the product grows too
// large P2 reads it, and the dialog reads good.
TEST_F(UnwiredValues, AnIntegerResultThatDoesNotFitIsRefused) {
    struct Case {
        const char* name;
        int p1, factor, p2Before;
        bool p3;  // P3 doubles P2 and gives the channel
        int channel;
    };
    const Case cases[] = {
        {"100000 x 100000", 100000, 100000, 5, false, 5},
        {"134213632 x 134213632, doubled by P3", 134213632, 134213632, 7, true, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(3);
        ReferenceTarget* mapper = nullptr;
        {
            HoldSuspendGuard quiet;
            for (ReferenceTarget* param : p) Block(param)->SetValue(kParamType, 0, kIntegerKind);
            Block(p[0])->SetValue(kIntegerValue, 0, c.p1);
            Block(p[1])->SetValue(kIntegerValue, 0, c.p2Before);
            Block(p[1])->SetValue(kIntegerFactor, 0, c.factor);
            Block(p[2])->SetValue(kIntegerFactor, 0, 2);
            mapper = Add(kOutputStandardClass);
            Block(mapper)->SetValue(SubOperators::kOSParamDataType, 0, SubOperators::kOSMapping);
            Block(mapper)->SetValue(SubOperators::kOSParamUseE2, 0, 1);
            Item(mapper)->SetInputNode(0, vector);
        }
        ReferenceTarget* last = c.p3 ? p[2] : p[1];
        theHold.Begin();
        Item(mapper)->SetInputNode(1, last);
        theHold.Accept("Wire");
        ASSERT_EQ(Block(mapper)->GetController(SubOperators::kOSParamMapChannel),
                  Block(last)->GetController(kIntegerValue));

        // P2 as a modifier of P1 would not fit an integer: it is not made,
        // and the log says why.
        unsigned long long logged = GetHostLog().Logged();
        MakeModifier(p[1], p[0], 1);
        EXPECT_NE(WarnedSince(logged).find("the result does not fit an integer"), std::string::npos)
            << WarnedSince(logged);
        EXPECT_FALSE(IsWire(p[1], kIntegerValue));
        EXPECT_EQ(Item(p[1])->GetInputNode(0), nullptr);
        EXPECT_EQ(Block(p[0])->GetInt(kIntegerValue, 0), c.p1);
        EXPECT_EQ(Block(p[1])->GetInt(kIntegerValue, 0), c.p2Before);
        if (c.p3) MakeModifier(p[2], p[1], 1);
        EXPECT_EQ(Block(last)->GetInt(kIntegerValue, 0), c.channel);
        EXPECT_EQ(Block(mapper)->GetInt(SubOperators::kOSParamMapChannel, 0), c.channel);

        // The particles carry the channel P2's value gives, and no other.
        Run();
        INode* node = GetCOREInterface()->GetINodeByName("System");
        auto* system = dynamic_cast<PFSystemObject*>(node->GetObjectRef());
        ASSERT_NE(system, nullptr);
        IObject* container = system->Engine().GetEvent(0)->GetContainer();
        auto* maps =
            dynamic_cast<IParticleChannelMappingR*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_MAPPING)));
        ASSERT_NE(maps, nullptr);
        for (int ch = 0; ch < 100; ++ch) EXPECT_EQ(maps->GetMapSupport(ch), ch == c.channel) << ch;

        // With a product that fits, the modifier is made and read at once.
        Set(p[0], kIntegerValue, 3);
        MakeModifier(p[1], p[0], 1);
        ASSERT_TRUE(IsWire(p[1], kIntegerValue));
        const long long fits = 3LL * c.factor * (c.p3 ? 2 : 1);
        EXPECT_EQ(Block(last)->GetInt(kIntegerValue, 0), fits);
        HWND dlg = OpenParamWireDialog(Block(p[0]), kIntegerValueSub, Block(p[1]), kIntegerValueSub);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Text(dlg, kWireDlgEvalB), "Last evaluation: good.");

        // Setting P1 back to a value whose product does not fit is refused
        // with words: P1 and its readers keep what they held.
        logged = GetHostLog().Logged();
        Set(p[0], kIntegerValue, float(c.p1));
        EXPECT_NE(WarnedSince(logged).find("the result does not fit an integer"), std::string::npos)
            << WarnedSince(logged);
        EXPECT_EQ(Block(p[0])->GetInt(kIntegerValue, 0), 3);
        EXPECT_EQ(Block(last)->GetInt(kIntegerValue, 0), fits);
        EXPECT_EQ(Text(dlg, kWireDlgEvalB), "Last evaluation: good.");
        ui::ResetForTests();
    }
}

// Every E-socket class through every way its value stops, or keeps, sharing
// P2's controller. Where the socket ends unwired, the value is a plain one
// holding what it showed: a typed value takes, undo and redo replay it, P2's
// source no longer reaches it, and saved and loaded it is still plain. Where
// the socket stays wired (the original beside an instance whose wire is cut,
// an instance made unique), the value follows P2 before and after loading.
TEST_F(UnwiredValues, EveryClassEveryWayOfUnwiring) {
    using F = UnwiredValues;
    const auto setTo = [](ParamID id, int v) { return [id, v](ReferenceTarget* item) { Set(item, id, float(v)); }; };
    const SocketClass classes[] = {
        {"Scalar E1", so::kPFSubopValueClassID, 0, so::kValueUseE1, so::kValueWorldValue, &kWorld,
         [](IParamBlock2* b) { b->SetValue(so::kValueOutputType, 0, so::kScalarWorld); },
         setTo(so::kValueOutputType, so::kScalarBoolean), nullptr},
        {"Vector E1", kVectorClass, 0, kUseE1, kCoordX, &kWorld, [](IParamBlock2*) {}, nullptr,
         "every Vector type reads E1"},
        {"Random E7", so::kPFSubopRandomClassID, 6, ParamID(so::kRandomUseE3 + 4), so::kRandomSeed, &kSeed,
         [](IParamBlock2*) {}, nullptr, "every output type reads the seed from E7"},
        {"Function E5", so::kPFSubopFunctionClassID, 4, so::kFunctionUseE5, so::kFunctionSyncType, &kSync,
         [](IParamBlock2*) {}, nullptr, "every operation reads the sync type from E5"},
        {"Geometry E7", so::kPFSubopGeometryClassID, 6, so::kGeomUseE7, so::kGeomRandomSeed, &kSeed,
         [](IParamBlock2* b) { b->SetValue(so::kGeomType, 0, so::kGeomRandomSurfacePoint); }, setTo(so::kGeomType, 0),
         nullptr},
        {"Icon E4", so::kPFSubopIconClassID, 3, so::kIconUseE4, so::kIconRandomSeed, &kSeed,
         [](IParamBlock2* b) { b->SetValue(so::kIconType, 0, so::kIconRandomSurface); },
         setTo(so::kIconType, so::kIconPivot), nullptr},
        {"Input Standard E1", so::kPFSubopInputStandardClassID, 0, so::kStdUseE1, so::kStdMapChannel, &kInteger,
         [](IParamBlock2* b) { b->SetValue(so::kStdDataType, 0, so::kStdMapping); }, setTo(so::kStdDataType, 0),
         nullptr},
        {"Input Proxy E4", so::kPFSubopInputProxyClassID, 3, so::kProxyUseE4, so::kProxyMapChannel, &kInteger,
         [](IParamBlock2* b) { b->SetValue(so::kProxyDataType, 0, so::kProxyMapping); }, setTo(so::kProxyDataType, 0),
         nullptr},
        {"Output Standard E2", kOutputStandardClass, 1, so::kOSParamUseE2, so::kOSParamMapChannel, &kInteger,
         [](IParamBlock2* b) { b->SetValue(so::kOSParamDataType, 0, so::kOSMapping); },
         setTo(so::kOSParamDataType, so::kOSSpeed), nullptr},
        {"Condition E4", so::kPFSubopConditionClassID, 3, so::PFSubopCondition::kUseE4, so::PFSubopCondition::kSyncType,
         &kSync, [](IParamBlock2*) {}, nullptr, "every condition type reads the sync type from E4"},
    };

    struct Way {
        const char* name;
        // Unwires (or not); answers the consumer whose value is checked, or
        // null with `why` set where the way does not apply to the class.
        // `steps` is set to the undo steps before the way's own step.
        std::function<ReferenceTarget*(F&, const SocketClass&, ReferenceTarget*, std::string&, int& steps)> act;
        bool oneStep;  // the way is one undo step, which undo and redo replay
        bool follows;  // the socket is still wired afterwards
    };
    const auto instanceOf = [](F& f, const SocketClass& c, ReferenceTarget* item, std::string& why,
                               bool wired = true) -> ReferenceTarget* {
        if (c.cid == kOutputStandardClass) {
            why = "outputs are never instanced (a pasted instance has a block of its own)";
            return nullptr;
        }
        EXPECT_TRUE(f.op->Copy(item, false));
        EXPECT_TRUE(f.op->Paste(true, 300, 300));
        ReferenceTarget* instance = f.Newest();
        EXPECT_NE(instance, item);
        EXPECT_TRUE(Item(instance)->IsInstanced());
        if (!wired) return instance;
        theHold.Begin();
        Item(instance)->SetInputNode(c.socket, f.p[1]);
        theHold.Accept("Wire");
        EXPECT_EQ(Item(instance)->GetInputNode(c.socket), f.p[1]);
        // The original is wired too, and shares the block.
        EXPECT_EQ(Item(item)->GetInputNode(c.socket), f.p[1]);
        EXPECT_EQ(Block(item)->GetController(c.own), Block(f.p[1])->GetController(c.kind->value));
        return instance;
    };
    // Makes an instance unique through the Data View's Make Unique; the wired
    // original goes on following either way.
    const auto madeUnique = [instanceOf](bool wired) {
        return [instanceOf, wired](F& f, const SocketClass& c, ReferenceTarget* item, std::string& why,
                                   int& steps) -> ReferenceTarget* {
            ReferenceTarget* instance = instanceOf(f, c, item, why, wired);
            if (!instance) return nullptr;
            RADudeda::DataMap* map = f.View();
            f.SelectOnly(instance);
            steps = theHold.NumUndoSteps();
            map->MakeUnique();
            EXPECT_FALSE(Item(instance)->IsInstanced());
            EXPECT_EQ(Block(item)->GetController(c.own), Block(f.p[1])->GetController(c.kind->value));
            return instance;
        };
    };
    const Way ways[] = {
        {"the wire is cut",
         [](F&, const SocketClass& c, ReferenceTarget* item, std::string&, int&) {
             theHold.Begin();
             Item(item)->SetInputNode(c.socket, nullptr);
             theHold.Accept("Delete Wire");
             return item;
         },
         true, false},
        {"Use_E is switched off",
         [](F&, const SocketClass& c, ReferenceTarget* item, std::string&, int&) {
             Set(item, c.useE, 0);
             return item;
         },
         true, false},
        {"a type that drops the socket",
         [](F&, const SocketClass& c, ReferenceTarget* item, std::string& why, int&) -> ReferenceTarget* {
             if (!c.dropType) {
                 why = c.noTypeDrop;
                 return nullptr;
             }
             c.dropType(item);
             return item;
         },
         true, false},
        {"the consumer alone is copied and pasted",
         [](F& f, const SocketClass&, ReferenceTarget* item, std::string&, int& steps) {
             EXPECT_TRUE(f.op->Copy(item, false));
             steps = theHold.NumUndoSteps();
             EXPECT_TRUE(f.op->Paste(false, 300, 300));
             return f.Newest();
         },
         true, false},
        {"the consumer alone is cloned",
         [](F& f, const SocketClass&, ReferenceTarget* item, std::string&, int& steps) {
             EXPECT_TRUE(f.op->DoMakeCloneCopy(item, false));
             steps = theHold.NumUndoSteps();
             EXPECT_TRUE(f.op->DoPasteClone(false, 40, 40));
             return f.Newest();
         },
         true, false},
        {"an instance's wire is cut, the original's stays",
         [instanceOf](F& f, const SocketClass& c, ReferenceTarget* item, std::string& why,
                      int& steps) -> ReferenceTarget* {
             ReferenceTarget* instance = instanceOf(f, c, item, why);
             if (!instance) return nullptr;
             steps = theHold.NumUndoSteps();
             theHold.Begin();
             Item(instance)->SetInputNode(c.socket, nullptr);
             theHold.Accept("Delete Wire");
             return item;
         },
         true, true},
        {"a wired instance is made unique (the Data View's Make Unique)", madeUnique(true), true, true},
        {"an unwired instance beside the wired original is made unique", madeUnique(false), true, false},
        // The block's other holders hear of the switch too, whatever the
        // first one changed in the block while it cut its wire.
        {"Use_E is switched off, an instance wired too",
         [instanceOf](F& f, const SocketClass& c, ReferenceTarget* item, std::string& why,
                      int& steps) -> ReferenceTarget* {
             ReferenceTarget* instance = instanceOf(f, c, item, why);
             if (!instance) return nullptr;
             steps = theHold.NumUndoSteps();
             Set(instance, c.useE, 0);
             EXPECT_EQ(Item(instance)->GetInputNode(c.socket), nullptr);
             return item;
         },
         true, false},
        {"a type that drops the socket, an instance wired too",
         [instanceOf](F& f, const SocketClass& c, ReferenceTarget* item, std::string& why,
                      int& steps) -> ReferenceTarget* {
             if (!c.dropType) {
                 why = c.noTypeDrop;
                 return nullptr;
             }
             ReferenceTarget* instance = instanceOf(f, c, item, why);
             if (!instance) return nullptr;
             steps = theHold.NumUndoSteps();
             c.dropType(instance);
             EXPECT_EQ(Item(instance)->GetInputNode(c.socket), nullptr);
             return item;
         },
         true, false},
        // The original's wire is cut first: the instance alone keeps the
        // block sharing, until it is deleted (Delete in the Data View).
        {"the only wired instance is deleted",
         [instanceOf](F& f, const SocketClass& c, ReferenceTarget* item, std::string& why,
                      int& steps) -> ReferenceTarget* {
             ReferenceTarget* instance = instanceOf(f, c, item, why);
             if (!instance) return nullptr;
             theHold.Begin();
             Item(item)->SetInputNode(c.socket, nullptr);
             theHold.Accept("Delete Wire");
             EXPECT_EQ(Block(item)->GetController(c.own), Block(f.p[1])->GetController(c.kind->value));
             RADudeda::DataMap* map = f.View();
             f.SelectOnly(instance);
             steps = theHold.NumUndoSteps();
             map->DeleteSelected();
             EXPECT_LT(f.IndexOf(instance), 0);
             return item;
         },
         true, false},
    };

    for (const SocketClass& c : classes) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + way.name);
            ReferenceTarget* item = Build(c);
            ASSERT_NE(item, nullptr);
            const Kind& k = *c.kind;
            Control* shared = Block(p[1])->GetController(k.value);
            const float shown = Driven(k, k.p1);
            int steps = theHold.NumUndoSteps();
            std::string why;
            ReferenceTarget* reader = way.act(*this, c, item, why, steps);
            if (!reader) {
                // Not a way this class has: named, with its reason.
                EXPECT_FALSE(why.empty());
                std::printf("[ n/a ] %s, %s: %s\n", c.name, way.name, why.c_str());
                continue;
            }
            ASSERT_NE(reader, nullptr);
            // What is drawn is what is followed.
            EXPECT_EQ(Item(reader)->GetInputNode(c.socket) != nullptr, way.follows);
            Control* held = Block(reader)->GetController(c.own);
            EXPECT_EQ(held == shared, way.follows);
            EXPECT_TRUE(Near(Value(reader, c.own), shown)) << Value(reader, c.own);
            if (way.oneStep) {
                ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
                ASSERT_TRUE(theHold.Undo());
                EXPECT_EQ(Block(item)->GetController(c.own), shared);
                ASSERT_TRUE(theHold.Redo());
                EXPECT_EQ(Block(reader)->GetController(c.own), held);
                held = Block(reader)->GetController(c.own);
            }
            if (way.follows) {
                Check(
                    "P2 changes", c, reader, [&] { Drive(k, k.driver); }, Driven(k, k.driver));
            } else {
                EXPECT_EQ(dynamic_cast<ParamWireControl*>(held), nullptr);
                Check(
                    "a value is typed", c, reader, [&] { Set(reader, c.own, k.typed); }, k.typed);
                Check(
                    "P2 changes", c, reader, [&] { Drive(k, k.driver); }, k.typed);
            }

            const int index = IndexOf(reader);
            ASSERT_GE(index, 0);
            SaveLoadRunsAlike();
            ReferenceTarget* loaded = Loaded(index);
            ReferenceTarget* loadedP2 = Loaded(1);
            ASSERT_TRUE(loaded && loadedP2);
            EXPECT_EQ(Block(loaded)->GetController(c.own) == Block(loadedP2)->GetController(k.value), way.follows);
            const float now = Value(loaded, c.own);
            theHold.Begin();
            Block(k.offset < 0 ? loadedP2 : Loaded(0))->SetValue(k.value, 0, k.p1);
            theHold.Accept("Parameter Change");
            EXPECT_TRUE(Near(Value(loaded, c.own), way.follows ? shown : now)) << "after loading";
            if (!way.follows) {
                theHold.Begin();
                Block(loaded)->SetValue(c.own, 0, k.typed - 1);
                theHold.Accept("Parameter Change");
                EXPECT_TRUE(Near(Value(loaded, c.own), k.typed - 1)) << "typed after loading";
            }
        }
    }
}

// A Parameter and its instance share one block, and so the modifier wire in
// it. Cutting the instance's socket leaves the original, still wired to P1,
// following P1 (and the Vector that reads it); making a wired instance unique
// gives it a wire of its own that follows P1 too. Switching Use_As_Modifier
// off on the instance unwires both (the block is theirs alike), and deleting
// the instance once it alone wires P1 leaves the original plain.
TEST_F(UnwiredValues, AParameterInstanceKeepsTheModifierWire) {
    enum Way { kCut, kUnique, kModifierOff, kDeleteLastWired };
    const struct {
        const char* name;
        Way way;
    } rows[] = {
        {"the instance's wire is cut", kCut},
        {"the wired instance is made unique", kUnique},
        {"Use_As_Modifier is switched off on the instance", kModifierOff},
        {"the instance, the only one wired, is deleted", kDeleteLastWired},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WiredVector();
        ASSERT_TRUE(op->Copy(p[1], false));
        ASSERT_TRUE(op->Paste(true, 300, 300));
        ReferenceTarget* instance = Newest();
        ASSERT_TRUE(Item(instance)->IsInstanced());
        theHold.Begin();
        Item(instance)->SetInputNode(0, p[0]);
        theHold.Accept("Wire");
        if (row.way == kDeleteLastWired) {
            theHold.Begin();
            Item(p[1])->SetInputNode(0, nullptr);
            theHold.Accept("Delete Wire");
            // The instance still wires P1: the block keeps the wire.
            EXPECT_TRUE(IsWire(p[1], kWorldValue));
        }
        RADudeda::DataMap* map = row.way == kUnique || row.way == kDeleteLastWired ? View() : nullptr;
        if (map) SelectOnly(instance);
        const int steps = theHold.NumUndoSteps();
        switch (row.way) {
            case kCut:
                theHold.Begin();
                Item(instance)->SetInputNode(0, nullptr);
                theHold.Accept("Delete Wire");
                break;
            case kUnique:
                map->MakeUnique();
                break;
            case kModifierOff:
                Set(instance, kUseAsModifier, 0);
                break;
            case kDeleteLastWired:
                map->DeleteSelected();
                break;
        }
        ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
        const bool follows = row.way == kCut || row.way == kUnique;
        EXPECT_EQ(IsWire(p[1], kWorldValue), follows);
        EXPECT_EQ(Item(p[1])->GetInputNode(0) != nullptr, row.way == kCut || row.way == kUnique);
        EXPECT_EQ(Item(instance)->GetInputNode(0) != nullptr, row.way == kUnique);
        EXPECT_EQ(Block(vector)->GetController(kCoordX), Block(p[1])->GetController(kWorldValue));
        if (row.way == kCut || row.way == kUnique) {
            // Cut, the instance still holds the block P2 wires; unique, a wire of its own.
            EXPECT_TRUE(IsWire(instance, kWorldValue));
            EXPECT_EQ(Block(instance)->GetController(kWorldValue) == Block(p[1])->GetController(kWorldValue),
                      row.way == kCut);
            CheckEdit(
                "P1 becomes 0", [&] { Set(p[0], kWorldValue, 0); }, 2400);
            EXPECT_TRUE(Near(Block(instance)->GetFloat(kWorldValue, 0), 2400));
        } else {
            // Undo gives the block its wire back, redo takes it again.
            ASSERT_TRUE(theHold.Undo());
            EXPECT_TRUE(IsWire(p[1], kWorldValue));
            EXPECT_EQ(Item(instance)->GetInputNode(0), p[0]);
            ASSERT_TRUE(theHold.Redo());
            EXPECT_FALSE(IsWire(p[1], kWorldValue));
            // P2 keeps the 7200 it showed, takes a typed value, and P1 no longer reaches it.
            EXPECT_TRUE(Near(VectorReads().x, 7200));
            CheckEdit(
                "P2 becomes 960", [&] { Set(p[1], kWorldValue, 960); }, 960);
            CheckEdit(
                "P1 becomes 0", [&] { Set(p[0], kWorldValue, 0); }, 960);
        }
        const int vectorIndex = IndexOf(vector);
        SaveLoadRunsAlike();
        ReferenceTarget* loadedVector = Loaded(vectorIndex);
        ReferenceTarget* loadedP2 = Loaded(1);
        ASSERT_TRUE(loadedVector && loadedP2);
        EXPECT_EQ(IsWire(loadedP2, kWorldValue), follows);
        EXPECT_EQ(Block(loadedVector)->GetController(kCoordX), Block(loadedP2)->GetController(kWorldValue));
    }
}

// Instances saved and reloaded still share one block: cutting one's wire
// there leaves the other following P2, and cutting the last leaves a plain
// value that takes a typed one.
TEST_F(UnwiredValues, InstancesGoOnSharingAfterReloading) {
    WiredVector();
    ASSERT_TRUE(op->Copy(vector, false));
    ASSERT_TRUE(op->Paste(true, 300, 300));
    ReferenceTarget* instance = Newest();
    theHold.Begin();
    Item(instance)->SetInputNode(0, p[1]);
    theHold.Accept("Wire");
    const int vectorIndex = IndexOf(vector), instanceIndex = IndexOf(instance);
    SaveLoadRunsAlike();
    ReferenceTarget* loadedVector = Loaded(vectorIndex);
    ReferenceTarget* loadedInstance = Loaded(instanceIndex);
    ReferenceTarget* loadedP2 = Loaded(1);
    ASSERT_TRUE(loadedVector && loadedInstance && loadedP2);
    ASSERT_EQ(Block(loadedVector), Block(loadedInstance));
    ASSERT_TRUE(Item(loadedInstance)->IsInstanced());
    theHold.Begin();
    Item(loadedInstance)->SetInputNode(0, nullptr);
    theHold.Accept("Delete Wire");
    EXPECT_EQ(Block(loadedVector)->GetController(kCoordX), Block(loadedP2)->GetController(kWorldValue));
    theHold.Begin();
    Item(loadedVector)->SetInputNode(0, nullptr);
    theHold.Accept("Delete Wire");
    EXPECT_FALSE(IsWire(loadedVector, kCoordX));
    EXPECT_TRUE(Near(Block(loadedVector)->GetFloat(kCoordX, 0), 7200));
    Set(loadedVector, kCoordX, 11);
    EXPECT_TRUE(Near(Block(loadedInstance)->GetFloat(kCoordX, 0), 11));
}
