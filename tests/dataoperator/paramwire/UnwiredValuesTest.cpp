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
// A wired result that does not fit the integer parameter it drives (the
// block would wrap it round) fails as a result that is no finite number
// does: the Parameter keeps its last good value, an Output Standard that
// takes its map channel from it writes that channel, and the wiring dialog
// says why.
#include "tests/dataoperator/paramwire/WiredSystem.h"

#include "host/particles/ParticleChannelMaps.h"
#include "suboperators/outputs/PFSubopOutputStandard.h"

namespace {

class UnwiredValues : public paramwire_test::WiredSystem {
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
    static bool IsWire(ReferenceTarget* item, ParamID id) {
        return dynamic_cast<ParamWireControl*>(Block(item)->GetController(id)) != nullptr;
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
    ASSERT_TRUE(
        GetParamWireMgr()->Connect(Block(p[0]), kWorldValueSub, Block(p[1]), kWorldValueSub, "World_Value*3"));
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
TEST_F(UnwiredValues, AnIntegerResultThatDoesNotFitFails) {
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

        MakeModifier(p[1], p[0], 1);
        if (c.p3) MakeModifier(p[2], p[1], 1);
        EXPECT_EQ(Block(p[1])->GetInt(kIntegerValue, 0), c.p2Before);
        EXPECT_EQ(Block(last)->GetInt(kIntegerValue, 0), c.channel);
        EXPECT_EQ(Block(mapper)->GetInt(SubOperators::kOSParamMapChannel, 0), c.channel);

        // The particles carry the channel P2's last good value gives, and no other.
        Run();
        INode* node = GetCOREInterface()->GetINodeByName("System");
        auto* system = dynamic_cast<PFSystemObject*>(node->GetObjectRef());
        ASSERT_NE(system, nullptr);
        IObject* container = system->Engine().GetEvent(0)->GetContainer();
        auto* maps = dynamic_cast<IParticleChannelMappingR*>(
            container->GetInterface(ParticleReadID(PARTICLECHANNEL_MAPPING)));
        ASSERT_NE(maps, nullptr);
        for (int ch = 0; ch < 100; ++ch) EXPECT_EQ(maps->GetMapSupport(ch), ch == c.channel) << ch;

        HWND dlg = OpenParamWireDialog(Block(p[0]), kIntegerValueSub, Block(p[1]), kIntegerValueSub);
        ASSERT_NE(dlg, nullptr);
        const std::string why = Text(dlg, kWireDlgEvalB);
        EXPECT_NE(why.find("the result does not fit an integer"), std::string::npos) << why;
        EXPECT_NE(why.find("keeps its last good value, " + std::to_string(c.p2Before)), std::string::npos) << why;

        // A product that fits is read at once.
        Set(p[0], kIntegerValue, 3);
        EXPECT_EQ(Block(last)->GetInt(kIntegerValue, 0), 3LL * c.factor * (c.p3 ? 2 : 1));
        EXPECT_EQ(Text(dlg, kWireDlgEvalB), "Last evaluation: good.");
    }
}
