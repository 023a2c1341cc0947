// What reads a source when the item holding the source changes hands, in a
// running particle system. P1 is a Parameter (a World 100, an Integer 40, a
// seed 100 or a sync type 1), P1' an instance of it (pasted instanced: the
// two share one block). The readers read one of them: every class whose E
// socket takes that kind of Parameter (the fixture's Vector through E1 for a
// World, its speeds carrying what it reads; an Output Standard through E2 for
// an Integer, the particles carrying the map channel it reads), P2, a
// modifier Parameter adding 5 (no modifier follows a sync type), and Q, a
// Parameter of another operator wired to three times the value in the
// wiring dialog (a sync type: the value itself).
//
// Whatever happens to the items holding the source (the original or an
// instance deleted, both deleted, one made unique, a copy pasted, an
// instance pasted), each reader either follows the block it is drawn wired
// to (its socket names the item; the dialog wire reads that item's block) or,
// in the same undo step, is drawn unwired and holds a plain value that takes
// a typed one. Undo and redo replay the step; a saved and reloaded scene
// reads the same way.
//
// A preset holds the operator alone: a wire whose source lies outside it is
// stored as the value it shows, and a preset an earlier build wrote with such
// a wire loads with the repair and the words a scene gets, never refused.
#include "tests/dataoperator/paramwire/WiredSystem.h"

#include <span>

#include "dataoperator/dataview/DataMap.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/presets/PFPresetCustomDesc.h"
#include "dataoperator/presets/PFPresetRegistry.h"
#include "dataoperator/presets/PresetSave.h"
#include "core/CVNFiles.h"
#include "host/base/Log.h"
#include "host/particles/ParticleChannelMaps.h"
#include "tests/dataoperator/paramwire/SocketReaders.h"
#include "tests/support/TestFolder.h"

namespace {

namespace so = SubOperators;
using paramwire_test::NumberOf;
using paramwire_test::SocketReader;

class SourceHolders : public paramwire_test::WiredSystem {
public:
    // A kind of source and what its readers hold.
    struct Kind {
        const char* name;
        int kind;
        ParamID offset;     // P2's offset; -1: no modifier follows this kind
        double start;       // what P1 holds
        double factor;      // Q reads the value times this
        double typed[3];    // typed on each source in turn
        double ownTyped;    // typed on an unwired reader
    };
    static inline const Kind kKinds[] = {
        {"World", so::kKindWorld, so::kParamWorldOffset, 100, 3, {17, 27, 37}, 11},
        {"Integer", so::kKindInteger, so::kParamIntegerOffset, 40, 3, {17, 27, 37}, 12},
        {"seed", so::kKindSeed, so::kParamIntegerOffset, 100, 3, {17, 27, 37}, 12},
        {"sync type", so::kKindSync, -1, 1, 1, {2, 3, 0}, 2},
    };
    // Walks the table of rows for each kind of source.
    void WalkTable(std::span<const Kind> kinds);
    const Kind* kind = &kKinds[0];
    ParamID KindParam() const { return paramwire_test::KindValue(kind->kind); }
    // The socket readers the row adds beside the fixture's Vector, each
    // reading the source through its E socket.
    std::vector<std::pair<const SocketReader*, ReferenceTarget*>> readers;

    // Who a reader follows after a row's step: the item whose block it
    // reads, or none (a plain value, drawn unwired).
    enum Who { kNone, kOriginal, kInstance };

    ReferenceTarget* original = nullptr;
    ReferenceTarget* instance = nullptr;  // null where the row makes none before its step
    ReferenceTarget* p2 = nullptr;
    ReferenceTarget* q = nullptr;
    RADudeda::PFDataOperator* other = nullptr;

    ReferenceTarget* Newest() { return op->GetSubOperator(op->NumSubOperators() - 1); }
    bool IsWire(ReferenceTarget* item) {
        return dynamic_cast<ParamWireControl*>(Block(item)->GetController(KindParam())) != nullptr;
    }
    float Value(ReferenceTarget* item) { return float(NumberOf(Block(item), KindParam())); }
    static BOOL SetNumber(ReferenceTarget* item, ParamID id, double v) {
        IParamBlock2* b = Block(item);
        return IsIntParamType(b->GetParameterType(id)) ? b->SetValue(id, 0, int(v)) : b->SetValue(id, 0, float(v));
    }
    // The one map channel the particles carry (-1: none, -2: more than one).
    static int CarriedMapChannel() {
        Run();
        INode* node = GetCOREInterface()->GetINodeByName("System");
        auto* system = node ? dynamic_cast<PFSystemObject*>(node->GetObjectRef()) : nullptr;
        IObject* container = system ? system->Engine().GetEvent(0)->GetContainer() : nullptr;
        auto* maps = container ? dynamic_cast<IParticleChannelMappingR*>(
                                     container->GetInterface(ParticleReadID(PARTICLECHANNEL_MAPPING)))
                               : nullptr;
        int carried = -1;
        for (int ch = 0; maps && ch < 100; ++ch)
            if (maps->GetMapSupport(ch)) carried = carried == -1 ? ch : -2;
        return carried;
    }
    RADudeda::DataMap* View() {
        op->OpenDataView();
        RADudeda::DataMap* map = RADudeda::FindDataMap(op);
        EXPECT_NE(map, nullptr);
        return map;
    }
    void Select(std::initializer_list<ReferenceTarget*> items) {
        HoldSuspendGuard quiet;
        op->SelectNone();
        for (ReferenceTarget* item : items) Item(item)->SetSelected(true);
    }
    ReferenceTarget* PasteOf(ReferenceTarget* item, bool instanced) {
        {
            // Copying changes no value: the paste alone is the step.
            HoldSuspendGuard quiet;
            EXPECT_TRUE(op->Copy(item, false));
        }
        EXPECT_TRUE(op->Paste(instanced, 300, 300));
        return Newest();
    }

    // Whether the Vector is one of the readers.
    bool vectorReads = true;

    // P1 (100), with an instance P1' when `withInstance`; the readers read
    // P1' when `readInstance`, P1 otherwise. Without `withVector` the Vector
    // reads nothing (its own 100): a value its socket shares keeps the
    // source's controller held by a block that stays, which hides what
    // happens to the others.
    void Build(bool withInstance, bool readInstance, bool withVector = true, const Kind& k = kKinds[0]) {
        kind = &k;
        vectorReads = withVector && k.kind == so::kKindWorld;
        readers.clear();
        Fresh(2);
        original = p[0];
        p2 = p[1];
        {
            HoldSuspendGuard quiet;
            for (ReferenceTarget* param : p) Block(param)->SetValue(so::kParamType, 0, k.kind);
            SetNumber(original, KindParam(), k.start);
            if (k.offset >= 0) SetNumber(p2, k.offset, 5);
        }
        instance = withInstance ? PasteOf(original, true) : nullptr;
        if (instance) {
            ASSERT_TRUE(Item(instance)->IsInstanced());
        }
        ReferenceTarget* source = readInstance ? instance : original;
        if (k.offset >= 0) MakeModifier(p2, source);
        if (vectorReads) {
            VectorReadsFrom(source);
        } else {
            HoldSuspendGuard quiet;
            Block(vector)->SetValue(kCoordX, 0, 100.0f);
        }
        for (const SocketReader& r : paramwire_test::SocketReaders()) {
            if (!withVector || r.kind != k.kind || (r.cid == kVectorClass && r.socket == 0)) continue;
            ReferenceTarget* reader = nullptr;
            {
                HoldSuspendGuard quiet;
                reader = Add(r.cid);
                r.setup(Block(reader));
                // An Output Standard writes the Vector into the map channel it reads.
                if (r.cid == kOutputStandardClass) Item(reader)->SetInputNode(0, vector);
                Block(reader)->SetValue(r.useE, 0, 1);
            }
            ASSERT_LT(r.socket, Item(reader)->NumInputs()) << r.name;
            ASSERT_EQ(Item(reader)->GetInputType(r.socket), Item(source)->GetOutputType()) << r.name;
            theHold.Begin();
            Item(reader)->SetInputNode(r.socket, source);
            theHold.Accept("Wire");
            ASSERT_EQ(Item(reader)->GetInputNode(r.socket), source) << r.name;
            readers.push_back({&r, reader});
        }
        other = dataop_test::Make(RADudeda::GetPFDataOperatorDesc());
        GetCOREInterface()->CreateObjectNode(other, "Other");
        {
            HoldSuspendGuard quiet;
            q = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, kParameterClass)));
            other->AddSubOperator(q);
        }
        {
            HoldSuspendGuard quiet;
            Block(q)->SetValue(so::kParamType, 0, k.kind);
        }
        const int sub = Block(source)->ParamIDToAnimNum(KindParam());
        std::string expression = Block(source)->GetParamDef(KindParam()).int_name;
        if (k.factor != 1) expression += "*" + std::to_string(int(k.factor));
        theHold.Begin();
        ASSERT_TRUE(GetParamWireMgr()->Connect(Block(source), sub, Block(q), sub, expression.c_str()));
        theHold.Accept("Wire Parameters");
        if (k.kind == so::kKindWorld) {
            ASSERT_TRUE(Near(VectorReads().x, 100));
        }
        if (k.offset >= 0) {
            ASSERT_TRUE(Near(Value(p2), float(k.start + 5)));
        }
        ASSERT_TRUE(Near(Value(q), float(k.start * k.factor)));
        for (const auto& [r, reader] : readers) ASSERT_EQ(NumberOf(Block(reader), r->own), k.start) << r->name;
    }
    bool IsReader(ReferenceTarget* t) {
        for (const auto& entry : readers)
            if (entry.second == t) return true;
        return false;
    }

    // The items of the operator's graph that hold a World_Value a reader may read.
    std::vector<ReferenceTarget*> Sources() {
        std::vector<ReferenceTarget*> out;
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (ReferenceTarget* t = op->GetSubOperator(i); t != p2 && t != vector && t != output && !IsReader(t))
                out.push_back(t);
        return out;
    }
    ReferenceTarget* Of(Who who) { return who == kOriginal ? original : who == kInstance ? instance : nullptr; }

    // The readers as a person meets them: what they are drawn wired to, and
    // what a typed value on each source (and, unwired, on the reader) does
    // to what they show and the particles carry. Each typed value is undone.
    void Expect(const std::string& when, Who sockets, Who dialog) {
        SCOPED_TRACE(when);
        const Kind& k = *kind;
        const ParamID value = KindParam();
        const bool modifier = k.offset >= 0;
        ReferenceTarget* bySocket = Of(sockets);
        ReferenceTarget* byDialog = Of(dialog);
        ReferenceTarget* byVector = vectorReads ? bySocket : nullptr;
        ReferenceTarget* byModifier = modifier ? bySocket : nullptr;
        EXPECT_EQ(Item(vector)->GetInputNode(0), byVector);
        EXPECT_EQ(Item(p2)->GetInputNode(0), byModifier);
        EXPECT_EQ(Block(vector)->GetController(kCoordX) != nullptr &&
                      Block(vector)->GetController(kCoordX) == (byVector ? Block(byVector)->GetController(value)
                                                                         : nullptr),
                  byVector != nullptr);
        EXPECT_EQ(IsWire(p2), byModifier != nullptr);
        auto* qWire = dynamic_cast<ParamWireControl*>(Block(q)->GetController(value));
        EXPECT_EQ(qWire != nullptr, byDialog != nullptr);
        if (qWire && byDialog) {
            EXPECT_EQ(qWire->Source(), Block(byDialog)->GetController(value));
        }
        // Each socket reader is drawn wired to the item whose controller it shares.
        for (const auto& [r, reader] : readers) {
            SCOPED_TRACE(r->name);
            EXPECT_EQ(Item(reader)->GetInputNode(r->socket), bySocket);
            Control* own = Block(reader)->GetController(r->own);
            EXPECT_EQ(own != nullptr && bySocket && own == Block(bySocket)->GetController(value),
                      bySocket != nullptr);
        }
        // The Output Standard reading an Integer writes its map channel into
        // the particles.
        ReferenceTarget* mapper = nullptr;
        for (const auto& [r, reader] : readers)
            if (r->cid == kOutputStandardClass) mapper = reader;

        // Each typed value is taken back by cancelling its hold, which
        // leaves the redo history as it is.
        // The particles carry the Vector only for a World.
        const float vectorBefore = k.kind == so::kKindWorld ? VectorReads().x : 0.0f;
        const float p2Before = Value(p2), qBefore = Value(q);
        std::vector<double> readersBefore;
        for (const auto& [r, reader] : readers) readersBefore.push_back(NumberOf(Block(reader), r->own));
        const int channelBefore = mapper ? CarriedMapChannel() : -1;
        if (mapper) {
            EXPECT_EQ(channelBefore, Block(mapper)->GetInt(so::kOSParamMapChannel, 0));
        }
        size_t turn = 0;
        for (ReferenceTarget* source : Sources()) {
            SCOPED_TRACE(std::string("typed on ") + (source == original   ? "P1"
                                                     : source == instance ? "P1'"
                                                                          : "a pasted copy"));
            ASSERT_LT(turn, std::size(k.typed));
            const double typed = k.typed[turn++];
            theHold.Begin();
            EXPECT_TRUE(SetNumber(source, value, typed));
            EXPECT_TRUE(Near(Value(source), float(typed)));
            const bool bySock = bySocket && Block(source) == Block(bySocket);
            const bool byDlg = byDialog && Block(source) == Block(byDialog);
            if (k.kind == so::kKindWorld) {
                EXPECT_TRUE(Near(VectorReads().x, bySock && vectorReads ? float(typed) : vectorBefore))
                    << VectorReads().x;
            }
            if (modifier) {
                EXPECT_TRUE(Near(Value(p2), bySock ? float(typed + 5) : p2Before)) << Value(p2);
            }
            EXPECT_TRUE(Near(Value(q), byDlg ? float(typed * k.factor) : qBefore)) << Value(q);
            for (size_t i = 0; i < readers.size(); ++i) {
                const auto& [r, reader] = readers[i];
                EXPECT_EQ(NumberOf(Block(reader), r->own), bySock ? typed : readersBefore[i]) << r->name;
            }
            if (mapper) {
                EXPECT_EQ(CarriedMapChannel(), bySock ? int(typed) : channelBefore);
            }
            theHold.Cancel();
        }
        // An unwired reader holds a plain value a typed one replaces (the
        // Vector's E1 still on, its particles take no value while unwired).
        const auto takes = [](ReferenceTarget* reader, ParamID id, double v) {
            theHold.Begin();
            EXPECT_TRUE(SetNumber(reader, id, v));
            EXPECT_EQ(NumberOf(Block(reader), id), v);
            theHold.Cancel();
        };
        if (!byVector) takes(vector, kCoordX, 11);
        if (!byModifier) takes(p2, value, k.ownTyped);
        if (!byDialog) takes(q, value, k.ownTyped);
        if (!bySocket)
            for (const auto& [r, reader] : readers) takes(reader, r->own, k.ownTyped);
    }

    int IndexOf(ReferenceTarget* item) {
        for (int i = 0; i < op->NumSubOperators(); ++i)
            if (op->GetSubOperator(i) == item) return i;
        return -1;
    }
    // Saves the scene into the test's folder and loads it back; the fixture's
    // pointers then name the loaded items.
    void SaveAndReload(const TestFolder::Folder& folder) {
        const int io = IndexOf(original), ii = IndexOf(instance), i2 = IndexOf(p2), iv = IndexOf(vector),
                  iout = IndexOf(output);
        std::vector<int> readerIndices;
        for (const auto& entry : readers) readerIndices.push_back(IndexOf(entry.second));
        const std::string path = folder / "holders.zvs";
        ASSERT_EQ(SaveSceneFile(path), IO_OK);
        GetCOREInterface()->ResetScene();
        theHold.Reset();
        ASSERT_EQ(LoadSceneFile(path), IO_OK);
        INode* node = GetCOREInterface()->GetINodeByName("Operator");
        ASSERT_NE(node, nullptr);
        op = dynamic_cast<RADudeda::PFDataOperator*>(node->GetObjectRef());
        ASSERT_NE(op, nullptr);
        auto at = [&](int i) { return i >= 0 ? op->GetSubOperator(i) : nullptr; };
        original = at(io), instance = at(ii), p2 = at(i2), vector = at(iv), output = at(iout);
        for (size_t i = 0; i < readers.size(); ++i) readers[i].second = at(readerIndices[i]);
        INode* otherNode = GetCOREInterface()->GetINodeByName("Other");
        ASSERT_NE(otherNode, nullptr);
        other = dynamic_cast<RADudeda::PFDataOperator*>(otherNode->GetObjectRef());
        ASSERT_NE(other, nullptr);
        q = other->GetSubOperator(0);
    }
};

}  // namespace

// Every way the item holding the source changes hands, each one undo step
// made as the Data View makes it, for each kind of source and so for every
// reader of it. The kinds are walked by two suites, the table being long.
void SourceHolders::WalkTable(std::span<const Kind> kinds) {
    using F = SourceHolders;
    struct Row {
        const char* name;
        bool withInstance, readInstance;
        std::function<void(F&)> step;
        Who sockets, dialog;  // whom the readers follow after the step
        bool withVector = true;
    };
    const Row rows[] = {
        // Only P2 and Q read P1': nothing else holds the source's controller.
        {"the original of the instance a modifier and a dialog wire read is deleted", true, true,
         [](F& f) {
             RADudeda::DataMap* map = f.View();
             f.Select({f.original});
             map->DeleteSelected();
             f.original = nullptr;
         },
         kInstance, kInstance, false},
        {"the original of the instance the readers read is deleted", true, true,
         [](F& f) {
             RADudeda::DataMap* map = f.View();
             f.Select({f.original});
             map->DeleteSelected();
             f.original = nullptr;
         },
         kInstance, kInstance},
        {"the instance beside the original the readers read is deleted", true, false,
         [](F& f) {
             RADudeda::DataMap* map = f.View();
             f.Select({f.instance});
             map->DeleteSelected();
             f.instance = nullptr;
         },
         kOriginal, kOriginal},
        // The dialog wire reads the block, which the original still holds.
        {"the instance the readers read is deleted", true, true,
         [](F& f) {
             RADudeda::DataMap* map = f.View();
             f.Select({f.instance});
             map->DeleteSelected();
             f.instance = nullptr;
         },
         kNone, kOriginal},
        {"the original and its instance are deleted", true, false,
         [](F& f) {
             RADudeda::DataMap* map = f.View();
             f.Select({f.original, f.instance});
             map->DeleteSelected();
             f.original = f.instance = nullptr;
         },
         kNone, kNone},
        // The dialog wire reads the block, which the instance keeps.
        {"the original the readers read is made unique", true, false,
         [](F& f) {
             RADudeda::DataMap* map = f.View();
             f.Select({f.original});
             map->MakeUnique();
         },
         kOriginal, kInstance},
        {"the instance the readers read is made unique", true, true,
         [](F& f) {
             RADudeda::DataMap* map = f.View();
             f.Select({f.instance});
             map->MakeUnique();
         },
         kInstance, kOriginal},
        {"the instance beside the original the readers read is made unique", true, false,
         [](F& f) {
             RADudeda::DataMap* map = f.View();
             f.Select({f.instance});
             map->MakeUnique();
         },
         kOriginal, kOriginal},
        // The copy is a value of its own: typing it reaches no reader.
        {"a copy of the source is pasted", false, false, [](F& f) { f.PasteOf(f.original, false); }, kOriginal,
         kOriginal},
        // The new instance shares the block: typing it reaches every reader.
        {"an instance of the source is pasted", false, false,
         [](F& f) { f.instance = f.PasteOf(f.original, true); }, kOriginal, kOriginal},
    };
    for (const Kind& k : kinds)
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(k.name) + ": " + row.name);
        TestFolder::Folder folder("source_holders");
        Build(row.withInstance, row.readInstance, row.withVector, k);
        if (HasFatalFailure()) return;
        const Who before = row.readInstance ? kInstance : kOriginal;
        ReferenceTarget* const keptOriginal = original;
        ReferenceTarget* const keptInstance = instance;
        View();  // opening the view is a step of its own
        const int steps = theHold.NumUndoSteps();
        row.step(*this);
        ASSERT_EQ(theHold.NumUndoSteps(), steps + 1);
        Expect("after the step", row.sockets, row.dialog);
        ReferenceTarget* const afterOriginal = original;
        ReferenceTarget* const afterInstance = instance;
        ASSERT_TRUE(theHold.Undo());
        original = keptOriginal, instance = keptInstance;
        Expect("after undo", before, before);
        ASSERT_TRUE(theHold.Redo());
        original = afterOriginal, instance = afterInstance;
        Expect("after redo", row.sockets, row.dialog);
        SaveAndReload(folder);
        if (HasFatalFailure()) return;
        Expect("saved and reloaded", row.sockets, row.dialog);
    }
}

namespace {

// A seed or a sync type source (the table's second half).
class SourceHolderSeeds : public SourceHolders {};

}  // namespace

// A World, whose Vector's speeds carry it, and an Integer, whose Output
// Standard's map channel the particles carry.
TEST_F(SourceHolders, ReadersFollowWhatTheyAreDrawnWiredTo) { WalkTable(std::span(kKinds).first(2)); }

TEST_F(SourceHolderSeeds, ReadersFollowWhatTheyAreDrawnWiredTo) { WalkTable(std::span(kKinds).subspan(2)); }

namespace {

class SourceHolderPresets : public SourceHolders {
public:
    // Writes `from` as a preset into the folder, the way the Save Preset
    // dialog writes it, or (`asEarlierBuilds`) the whole operator as it
    // stands, wires out of it included, as earlier builds wrote it.
    static std::string WriteTo(RADudeda::PFDataOperator* from, const TestFolder::Folder& folder,
                               bool asEarlierBuilds) {
        const std::string path = folder / (asEarlierBuilds ? "earlier.pfp" : "holders.pfp");
        RADudeda::PresetDialogState state;
        state.name = "Holders";
        const Class_ID type(RADudeda::kTypeOperator, RADudeda::kPresetTypeWord);
        if (asEarlierBuilds) {
            Corvane::CVNPresetDesc header(false, false, RADudeda::DrawPresetClassID(from), type);
            header.m_depotName = "Holders";
            EXPECT_EQ(Corvane::SaveCVNPresetToFile(&header, from, path.c_str()), IO_OK);
        } else {
            EXPECT_EQ(RADudeda::WritePreset(from, state, RADudeda::IconsForChoice(state, type), path), IO_OK);
        }
        return path;
    }
    // Loads the preset file into `into` as the preset chooser does.
    static bool LoadInto(RADudeda::PFDataOperator* into, const std::string& path) {
        const Class_ID type(RADudeda::kTypeOperator, RADudeda::kPresetTypeWord);
        RADudeda::PFPresetCustomDesc desc(RADudeda::DrawPresetClassID(&path), type, "Holders", "Holders", "", "",
                                          path, false, nullptr, false);
        return RADudeda::LoadPresetInto(into, &desc, "");
    }
    static std::string WarningsSince(size_t from) {
        std::string all;
        const auto& entries = GetHostLog().Entries();
        for (size_t i = from; i < entries.size(); ++i)
            if (entries[i].type & (SYSLOG_WARN | SYSLOG_ERROR)) all += entries[i].title + ": " + entries[i].text + "\n";
        return all;
    }
};

}  // namespace

// The operator saved as a preset and loaded into another: readers inside
// it follow the loaded source; Q, whose wire reads the first operator's
// P1, goes on following it. A value of the operator wired to a source
// outside it (P1 reading Q's twice) is stored as the value it shows, and
// the loaded copy holds it as a plain value.
TEST_F(SourceHolderPresets, APresetHoldsItsOwnWiresAndTheValuesOfOthers) {
    TestFolder::Folder folder("source_holder_presets");
    Build(false, false);
    ReferenceTarget* outsideReader = p[0];  // P1 is the source of the readers
    // A second Parameter of the operator reads Q from outside: its wire
    // leaves the operator.
    ReferenceTarget* fromOutside = Add(kParameterClass);
    theHold.Begin();
    ASSERT_TRUE(GetParamWireMgr()->Connect(Block(q), kWorldValueSub, Block(fromOutside), kWorldValueSub,
                                           "World_Value*2"));
    theHold.Accept("Wire Parameters");
    ASSERT_TRUE(Near(Value(fromOutside), 600));
    const int fromOutsideIndex = IndexOf(fromOutside);
    const std::string path = WriteTo(op, folder, false);
    // The scene's operator is as it was.
    EXPECT_TRUE(IsWire(fromOutside));

    RADudeda::PFDataOperator* into = dataop_test::Make(RADudeda::GetPFDataOperatorDesc());
    GetCOREInterface()->CreateObjectNode(into, "Into");
    const size_t logged = GetHostLog().Entries().size();
    ASSERT_TRUE(LoadInto(into, path));
    EXPECT_EQ(WarningsSince(logged), "");
    ASSERT_EQ(into->NumSubOperators(), op->NumSubOperators());
    ReferenceTarget* loadedP1 = into->GetSubOperator(IndexOf(outsideReader));
    ReferenceTarget* loadedP2 = into->GetSubOperator(IndexOf(p2));
    ReferenceTarget* loadedVector = into->GetSubOperator(IndexOf(vector));
    ReferenceTarget* loadedFromOutside = into->GetSubOperator(fromOutsideIndex);
    EXPECT_EQ(Item(loadedP2)->GetInputNode(0), loadedP1);
    EXPECT_EQ(Item(loadedVector)->GetInputNode(0), loadedP1);
    EXPECT_FALSE(IsWire(loadedFromOutside));
    EXPECT_TRUE(Near(Value(loadedFromOutside), 600));
    Set(loadedP1, kWorldValue, 40);
    EXPECT_TRUE(Near(Value(loadedP2), 45));
    EXPECT_TRUE(Near(Block(loadedVector)->GetFloat(kCoordX, 0), 40));
    // The first operator's readers and Q do not follow the loaded copy.
    EXPECT_TRUE(Near(Value(q), 300));
    EXPECT_TRUE(Near(VectorReads().x, 100));
    Set(loadedFromOutside, kWorldValue, 9);
    EXPECT_TRUE(Near(Value(loadedFromOutside), 9));
    Set(q, kWorldValue, 1);
    EXPECT_TRUE(Near(Value(loadedFromOutside), 9));
}

// A preset an earlier build wrote with a wire whose source lies outside the
// operator loads whole: the wire becomes the plain value it showed, with the
// warning a scene gets, and the rest of the graph is as saved.
TEST_F(SourceHolderPresets, AnEarlierPresetWithAWireFromOutsideLoadsRepaired) {
    TestFolder::Folder folder("source_holder_presets");
    Build(false, false);
    ReferenceTarget* fromOutside = Add(kParameterClass);
    theHold.Begin();
    ASSERT_TRUE(GetParamWireMgr()->Connect(Block(q), kWorldValueSub, Block(fromOutside), kWorldValueSub,
                                           "World_Value*2"));
    theHold.Accept("Wire Parameters");
    const int fromOutsideIndex = IndexOf(fromOutside);
    const std::string path = WriteTo(op, folder, true);

    RADudeda::PFDataOperator* into = dataop_test::Make(RADudeda::GetPFDataOperatorDesc());
    GetCOREInterface()->CreateObjectNode(into, "Into");
    const size_t logged = GetHostLog().Entries().size();
    ASSERT_TRUE(LoadInto(into, path)) << WarningsSince(logged);
    const std::string warnings = WarningsSince(logged);
    EXPECT_NE(warnings.find("Parameter Wiring"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("600"), std::string::npos) << warnings;
    EXPECT_EQ(warnings.find("not loaded"), std::string::npos) << warnings;
    ASSERT_EQ(into->NumSubOperators(), op->NumSubOperators());
    ReferenceTarget* loaded = into->GetSubOperator(fromOutsideIndex);
    EXPECT_FALSE(IsWire(loaded));
    EXPECT_TRUE(Near(Value(loaded), 600));
    Set(loaded, kWorldValue, 9);
    EXPECT_TRUE(Near(Value(loaded), 9));
    EXPECT_EQ(Item(into->GetSubOperator(IndexOf(p2)))->GetInputNode(0), into->GetSubOperator(0));
}
