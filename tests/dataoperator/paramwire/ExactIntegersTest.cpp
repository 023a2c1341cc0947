// The table of exact integers: every reader of a Parameter's integer, seed
// or time value (see ExactIntegers.h) set through the block, shared, wired,
// modified, saved and reloaded.
#include "tests/dataoperator/paramwire/ExactIntegers.h"

#include "core/CVNFiles.h"
#include "dataoperator/dataview/frame/FrameStrings.h"
#include "dataoperator/dataview/frame/ParticleDataView.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/presets/PFPresetCustomDesc.h"
#include "dataoperator/presets/PFPresetRegistry.h"
#include "dataoperator/presets/PresetSave.h"
#include "tests/support/TestFolder.h"

using namespace exact_integers;

// Every reader x every value: the value P, the reader and the particles
// carry after the set, undo and redo, or a refusal with words that changes
// nothing. Once per reader, the last value taken is saved and reloaded.
TEST_F(ExactIntegers, EveryReaderCarriesTheExactValueOrRefusesIt) {
    for (const Reader& r : Readers()) {
        const int start = r.range.Holds(40) ? 40 : 1;
        std::vector<long long> values = {16777216, 16777217, 20000000, 20000001, 999999999};
        for (const Range& range : {KindRange(r.kind), r.range})
            for (long long v : {range.low, range.high, range.low - 1, range.high + 1}) values.push_back(v - r.offset);
        std::string row = std::string(r.name) + " (kind " + std::to_string(r.kind) + ", offset " +
                          std::to_string(r.offset) + ")";
        SCOPED_TRACE(row);
        Build(r, start);
        if (HasFatalFailure()) return;
        const ParamID value = KindValue(r.kind);
        long long taken = start;
        long long readerTaken = reader ? Int(reader, r.own) : 0;
        for (long long v : values) {
            if (v < INT32_MIN || v > INT32_MAX) continue;
            SCOPED_TRACE("P set to " + std::to_string(v));
            const int pBefore = Int(p[0], value);
            const int readerBefore = reader ? Int(reader, r.own) : 0;
            const std::optional<int> particlesBefore = r.particles ? ParticleInteger() : std::nullopt;
            const std::optional<long long> want = Expected(r, v);
            GetCOREInterface()->SetSceneModified(false);
            const int steps = theHold.NumUndoSteps();
            const unsigned long long logged = GetHostLog().Logged();
            theHold.Begin();
            const bool set = Block(p[0])->SetValue(value, 0, int(v)) != FALSE;
            if (set) {
                theHold.Accept("Parameter Change");
            } else {
                theHold.Cancel();
            }
            EXPECT_EQ(set, want.has_value());
            if (!want) {
                EXPECT_EQ(theHold.NumUndoSteps(), steps);
                EXPECT_FALSE(GetCOREInterface()->IsSceneModified());
                EXPECT_NE(WarnedSince(logged).find(std::to_string(v)), std::string::npos)
                    << "the refusal names the value: " << WarnedSince(logged);
                EXPECT_EQ(Int(p[0], value), pBefore);
                if (reader) {
                    EXPECT_EQ(Int(reader, r.own), readerBefore);
                }
                if (r.particles) {
                    EXPECT_EQ(ParticleInteger(), particlesBefore);
                }
                continue;
            }
            EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
            EXPECT_TRUE(GetCOREInterface()->IsSceneModified());
            EXPECT_EQ(WarnedSince(logged), "");
            const auto carried = [&](const char* when, long long pWant, long long readerWant) {
                SCOPED_TRACE(when);
                EXPECT_EQ(Int(p[0], value), pWant);
                if (reader) {
                    EXPECT_EQ(Int(reader, r.own), readerWant);
                }
                if (r.particles) {
                    EXPECT_EQ(ParticleInteger(), std::optional<int>(int(readerWant)));
                }
            };
            carried("after the set", v, *want);
            ASSERT_TRUE(theHold.Undo());
            carried("after undo", pBefore, readerBefore);
            ASSERT_TRUE(theHold.Redo());
            carried("after redo", v, *want);
            taken = v;
            readerTaken = *want;
        }
        // Saved and reloaded, P and the reader hold the last value taken.
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("exact_integers_" + std::to_string(getpid()) + ".zvs"))
                                     .string();
        ASSERT_EQ(SaveSceneFile(path), IO_OK);
        GetCOREInterface()->ResetScene();
        ASSERT_EQ(LoadSceneFile(path), IO_OK);
        std::filesystem::remove(path);
        ReferenceTarget* loadedP = Loaded(0);
        ASSERT_NE(loadedP, nullptr);
        EXPECT_EQ(Int(loadedP, value), taken) << "P after reload";
        if (reader) {
            ReferenceTarget* loadedReader = Loaded(1);
            ASSERT_NE(loadedReader, nullptr);
            EXPECT_EQ(Int(loadedReader, r.own), readerTaken) << "the reader after reload";
            EXPECT_EQ(Item(loadedReader)->GetInputNode(r.socket), loadedP) << "still following P after reload";
            if (r.particles) {
                EXPECT_EQ(ParticleInteger(), std::optional<int>(int(readerTaken)));
            }
        }
    }
}

// A float given for an integer through the block's interface: one past
// what an int holds (3e9, -3e9, infinity) is refused with words, never
// wrapped; one in range rounds to the nearest integer as before.
TEST_F(ExactIntegers, AFloatSetOnAnIntegerIsRefusedPastAnIntNotWrapped) {
    Fresh(1);
    IParamBlock2* b = Block(p[0]);
    {
        HoldSuspendGuard quiet;
        b->SetValue(so::kParamType, 0, so::kKindInteger);
        ASSERT_TRUE(b->SetValue(so::kParamIntegerValue, 0, 40));
    }
    struct Row {
        float given;
        std::optional<int> stored;
    };
    const Row rows[] = {{3e9f, std::nullopt},
                        {-3e9f, std::nullopt},
                        {std::numeric_limits<float>::infinity(), std::nullopt},
                        {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
                        {2e8f, 200000000},  // past the value's range: code's values are not clamped
                        {1234.6f, 1235},
                        {-16777216.0f, -16777216}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        const int before = b->GetInt(so::kParamIntegerValue, 0);
        const unsigned long long logged = GetHostLog().Logged();
        theHold.Begin();
        const bool set = b->SetValue(so::kParamIntegerValue, 0, row.given) != FALSE;
        theHold.Accept("Parameter Change");
        EXPECT_EQ(set, row.stored.has_value());
        EXPECT_EQ(b->GetInt(so::kParamIntegerValue, 0), row.stored.value_or(before));
        EXPECT_EQ(WarnedSince(logged).empty(), row.stored.has_value()) << WarnedSince(logged);
    }
}

// A modifier's offset or factor, or its type (add or multiply), that would
// give a result its wire cannot carry exactly (P at 16777216 plus 1, or
// 16777218 times 3) is refused with words before anything changes; one
// whose result a float holds is taken and followed.
TEST_F(ExactIntegers, AModifierOffsetWhoseResultCannotBeCarriedIsRefused) {
    struct Row {
        int kind;
        int start;
        ParamID number;  // the offset, factor or modifier type set
        int modifierType;
        int given;
        bool taken;
        long long result;  // the modifier's value once taken
        int integerFactor = 2;  // set before, with the modifier type
    };
    const Row rows[] = {
        {so::kKindInteger, 16777216, so::kParamIntegerOffset, 0, 1, false, 0},
        {so::kKindInteger, 16777216, so::kParamIntegerOffset, 0, 2, true, 16777218},
        {so::kKindInteger, 16777216, so::kParamIntegerOffset, 0, -1, true, 16777215},
        {so::kKindInteger, 20000000, so::kParamIntegerFactor, 1, 3, true, 60000000},
        {so::kKindInteger, 16777218, so::kParamIntegerFactor, 1, 3, false, 0},  // 50331654
        {so::kKindSeed, 20000000, so::kParamIntegerOffset, 0, 2, true, 20000002},
        {so::kKindSeed, 20000000, so::kParamIntegerOffset, 0, 1, false, 0},
        {so::kKindTime, 20000000, so::kParamTimeOffset, 0, 1, false, 0},
        {so::kKindTime, 20000000, so::kParamTimeOffset, 0, 4800, true, 20004800},
        // Switched from adding to multiplying by 3: 50331654 cannot be
        // carried, 50331660 can.
        {so::kKindInteger, 16777218, kModifierType, 0, 1, false, 0, 3},
        {so::kKindInteger, 16777220, kModifierType, 0, 1, true, 50331660, 3},
        // A time multiplied by its real factor: 16777218 times 3 cannot be
        // carried, times 4 can.
        {so::kKindTime, 16777218, so::kParamRealFactor, 1, 3, false, 0},
        {so::kKindTime, 16777218, so::kParamRealFactor, 1, 4, true, 67108872},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("kind " + std::to_string(row.kind) + " at " + std::to_string(row.start) + ", number " +
                     std::to_string(row.given));
        Reader r{"a modifier", row.kind, kParameterClass, 0, -1, KindValue(row.kind), KindRange(row.kind), 0, true,
                 false, {}};
        Build(r, row.start);
        if (HasFatalFailure()) return;
        {
            theHold.Begin();
            Block(reader)->SetValue(kModifierType, 0, row.modifierType);
            Block(reader)->SetValue(so::kParamIntegerFactor, 0, row.integerFactor);
            theHold.Accept("Parameter Change");
        }
        const ParamID value = KindValue(row.kind);
        const int valueBefore = Int(reader, value);
        const int numberBefore = Int(reader, row.number);
        GetCOREInterface()->SetSceneModified(false);
        const int steps = theHold.NumUndoSteps();
        const unsigned long long logged = GetHostLog().Logged();
        theHold.Begin();
        const bool set = Block(reader)->SetValue(row.number, 0, row.given) != FALSE;
        if (set) {
            theHold.Accept("Parameter Change");
        } else {
            theHold.Cancel();
        }
        EXPECT_EQ(set, row.taken);
        EXPECT_EQ(theHold.NumUndoSteps(), steps + (row.taken ? 1 : 0));
        EXPECT_EQ(GetCOREInterface()->IsSceneModified() != FALSE, row.taken);
        EXPECT_EQ(WarnedSince(logged).empty(), row.taken) << WarnedSince(logged);
        EXPECT_EQ(Int(reader, row.number), row.taken ? row.given : numberBefore);
        EXPECT_EQ(Int(reader, value), row.taken ? row.result : valueBefore);
        EXPECT_TRUE(dynamic_cast<ParamWireControl*>(Block(reader)->GetController(value)) != nullptr)
            << "the modifier still follows P";
    }
}

// A wire whose result at the source's value now its integer target cannot
// carry (P at 16777216 plus 1) is not made, whichever way it is asked for:
// the wiring manager's Connect (the wiring dialog's road) answers false and
// says why, and a modifier socket wired onto such a P stays unwired with
// the modifier's own plain value; at 16777218 plus 2 both are made and
// followed.
TEST_F(ExactIntegers, AWireWhoseResultCannotBeCarriedIsNotMade) {
    struct Row {
        int start, offset;
        bool made;
    };
    for (const Row& row : {Row{16777216, 1, false}, Row{16777218, 2, true}}) {
        SCOPED_TRACE(std::to_string(row.start) + " plus " + std::to_string(row.offset));
        // Through the wiring manager.
        Reader alone{"P alone", so::kKindInteger, Class_ID(0, 0), -1, -1, -1, kIntegerRange, 0, false, false, {}};
        Build(alone, row.start);
        ASSERT_FALSE(HasFatalFailure());
        ReferenceTarget* target = Add(kParameterClass);
        {
            HoldSuspendGuard quiet;
            Block(target)->SetValue(so::kParamType, 0, so::kKindInteger);
        }
        const int targetBefore = Int(target, so::kParamIntegerValue);
        IParamBlock2* from = Block(p[0]);
        const std::string expression = "Integer_Value+(" + std::to_string(row.offset) + ")";
        unsigned long long logged = GetHostLog().Logged();
        theHold.Begin();
        const bool made = GetParamWireMgr()->Connect(from, from->ParamIDToAnimNum(so::kParamIntegerValue),
                                                     Block(target),
                                                     Block(target)->ParamIDToAnimNum(so::kParamIntegerValue),
                                                     expression.c_str());
        theHold.Accept("Wire Parameters");
        EXPECT_EQ(made, row.made);
        EXPECT_EQ(Int(target, so::kParamIntegerValue), row.made ? row.start + row.offset : targetBefore);
        EXPECT_EQ(WarnedSince(logged).find(std::to_string(row.start + row.offset)) != std::string::npos, !row.made)
            << WarnedSince(logged);

        // Through a modifier's socket.
        Build(alone, row.start);
        ASSERT_FALSE(HasFatalFailure());
        ReferenceTarget* m = Add(kParameterClass);
        {
            HoldSuspendGuard quiet;
            Block(m)->SetValue(so::kParamType, 0, so::kKindInteger);
            Block(m)->SetValue(so::kParamIntegerOffset, 0, row.offset);
        }
        const int modifierBefore = Int(m, so::kParamIntegerValue);
        logged = GetHostLog().Logged();
        theHold.Begin();
        Block(m)->SetValue(kUseAsModifier, 0, 1);
        Item(m)->SetInputNode(0, p[0]);
        theHold.Accept("Wire");
        EXPECT_EQ(Item(m)->GetInputNode(0), row.made ? p[0] : nullptr);
        EXPECT_EQ(Int(m, so::kParamIntegerValue), row.made ? row.start + row.offset : modifierBefore);
        EXPECT_EQ(dynamic_cast<ParamWireControl*>(Block(m)->GetController(so::kParamIntegerValue)) != nullptr,
                  row.made);
        EXPECT_EQ(WarnedSince(logged).empty(), row.made) << WarnedSince(logged);
        EXPECT_EQ(Int(p[0], so::kParamIntegerValue), row.start);
    }
}

// A Float Parameter P wired (in the wiring dialog's way) to an Integer Q as
// P plus 1: a value of P whose result Q cannot carry exactly (past 16777216
// only some integers reach Q, past an int none) is refused with words, P
// and Q as they were, no undo step and no modified mark; one whose result
// Q carries is taken, followed, undone and redone.
TEST_F(ExactIntegers, AFloatSourceWhoseIntegerWireCannotCarryTheResultIsRefused) {
    Reader alone{"P alone", so::kKindInteger, Class_ID(0, 0), -1, -1, -1, kIntegerRange, 0, false, false, {}};
    Build(alone, 0);
    ASSERT_FALSE(HasFatalFailure());
    ReferenceTarget* q = Add(kParameterClass);
    {
        HoldSuspendGuard quiet;
        Block(p[0])->SetValue(so::kParamType, 0, so::kKindFloat);
        Block(p[0])->SetValue(so::kParamFloatValue, 0, 100.0f);
        Block(q)->SetValue(so::kParamType, 0, so::kKindInteger);
    }
    IParamBlock2* from = Block(p[0]);
    theHold.Begin();
    ASSERT_TRUE(GetParamWireMgr()->Connect(from, from->ParamIDToAnimNum(so::kParamFloatValue), Block(q),
                                           Block(q)->ParamIDToAnimNum(so::kParamIntegerValue), "Float_Value+1"));
    theHold.Accept("Wire Parameters");
    ASSERT_EQ(Int(q, so::kParamIntegerValue), 101);
    struct Row {
        float given;
        std::optional<int> q;  // what Q reads once taken; none: refused
    };
    const Row rows[] = {{20000000.0f, std::nullopt},  // 20000001
                        {5e8f, std::nullopt},         // 500000001
                        {3e9f, std::nullopt},         // past an int
                        {-7.0f, -6},
                        {16777215.0f, 16777216},
                        {20000001.0f, std::nullopt}};  // held as 20000000: 20000001 again
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        const float pBefore = from->GetFloat(so::kParamFloatValue, 0);
        const int qBefore = Int(q, so::kParamIntegerValue);
        GetCOREInterface()->SetSceneModified(false);
        const int steps = theHold.NumUndoSteps();
        const unsigned long long logged = GetHostLog().Logged();
        theHold.Begin();
        const bool set = from->SetValue(so::kParamFloatValue, 0, row.given) != FALSE;
        if (set) {
            theHold.Accept("Parameter Change");
        } else {
            theHold.Cancel();
        }
        EXPECT_EQ(set, row.q.has_value());
        EXPECT_EQ(theHold.NumUndoSteps(), steps + (set ? 1 : 0));
        EXPECT_EQ(GetCOREInterface()->IsSceneModified() != FALSE, set);
        EXPECT_EQ(WarnedSince(logged).empty(), set) << WarnedSince(logged);
        if (!row.q) {
            EXPECT_EQ(from->GetFloat(so::kParamFloatValue, 0), pBefore);
            EXPECT_EQ(Int(q, so::kParamIntegerValue), qBefore);
            continue;
        }
        EXPECT_EQ(Int(q, so::kParamIntegerValue), *row.q);
        ASSERT_TRUE(theHold.Undo());
        EXPECT_EQ(Int(q, so::kParamIntegerValue), qBefore);
        ASSERT_TRUE(theHold.Redo());
        EXPECT_EQ(Int(q, so::kParamIntegerValue), *row.q);
    }
}

namespace {

// Writes the operator as the Save Preset dialog writes it and loads it back
// into the same operator as the preset chooser does (the load takes the
// whole graph over).
std::string SavePreset(RADudeda::PFDataOperator* from, const TestFolder::Folder& folder) {
    const std::string path = folder / "exact.pfp";
    RADudeda::PresetDialogState state;
    state.name = "Exact";
    const Class_ID type(RADudeda::kTypeOperator, RADudeda::kPresetTypeWord);
    EXPECT_EQ(RADudeda::WritePreset(from, state, RADudeda::IconsForChoice(state, type), path), IO_OK);
    return path;
}
bool LoadPreset(RADudeda::PFDataOperator* into, const std::string& path) {
    const Class_ID type(RADudeda::kTypeOperator, RADudeda::kPresetTypeWord);
    RADudeda::PFPresetCustomDesc desc(RADudeda::DrawPresetClassID(&path), type, "Exact", "Exact", "", "", path,
                                      false, nullptr, false);
    return RADudeda::LoadPresetInto(into, &desc, "");
}

}  // namespace

// Every reader x the integers around 2^24 a preset may hold: P set to the
// value, the operator saved as a preset, P set back, and the preset loaded
// into the operator of the running system: P, its reader and the particles
// carry the exact value saved. A value held outside its range (set by
// code, as a stored file may hold one) comes back as stored, as a scene's
// does, never as a different number.
TEST_F(ExactIntegers, APresetCarriesTheExactValue) {
    TestFolder::Folder folder("exact_presets");
    for (const Reader& r : Readers()) {
        SCOPED_TRACE(std::string(r.name) + " (kind " + std::to_string(r.kind) + ", offset " +
                     std::to_string(r.offset) + ")");
        const int start = r.range.Holds(40) ? 40 : 1;
        Build(r, start);
        if (HasFatalFailure()) return;
        const ParamID value = KindValue(r.kind);
        // Those a shared or wired value carries too: a float's integers past
        // 2^24, and 2^24 itself as a modifier's result.
        std::vector<long long> values = {16777217, 20000001, 999999999, 16777218, 20000000, 16777216 - r.offset};
        if (r.cid == Class_ID(0, 0)) values.insert(values.end(), {KindRange(r.kind).low - 1, KindRange(r.kind).high + 1});
        for (long long v : values) {
            const std::optional<long long> want = Expected(r, v);
            if (!want) continue;  // refused when set: the refusal rows above
            SCOPED_TRACE("P at " + std::to_string(v));
            {
                theHold.Begin();
                ASSERT_TRUE(Block(p[0])->SetValue(value, 0, int(v)));
                theHold.Accept("Parameter Change");
            }
            const std::string path = SavePreset(op, folder);
            {
                theHold.Begin();
                ASSERT_TRUE(Block(p[0])->SetValue(value, 0, start));
                theHold.Accept("Parameter Change");
            }
            const unsigned long long logged = GetHostLog().Logged();
            ASSERT_TRUE(LoadPreset(op, path)) << WarnedSince(logged);
            EXPECT_EQ(WarnedSince(logged), "");
            ReferenceTarget* loadedP = op->GetSubOperator(0);
            ASSERT_NE(loadedP, nullptr);
            EXPECT_EQ(Int(loadedP, value), v) << "P after the load";
            if (reader) {
                ReferenceTarget* loadedReader = op->GetSubOperator(1);
                ASSERT_NE(loadedReader, nullptr);
                EXPECT_EQ(Item(loadedReader)->GetInputNode(r.socket), loadedP) << "the reader follows the loaded P";
                EXPECT_EQ(Int(loadedReader, r.own), *want) << "the reader after the load";
                if (r.particles) {
                    EXPECT_EQ(ParticleInteger(), std::optional<int>(int(*want)));
                }
                reader = loadedReader;
            }
            p[0] = loadedP;
        }
    }
}

// A Parameter holding 20000001 (an Integer, a Time, a seed) copied and
// pasted in its operator's Data View, plain and as an instance: the pasted
// item holds 20000001 exactly; undo takes it away, redo gives it back with
// the same value; saved and reloaded, it still holds it.
TEST_F(ExactIntegers, APastedParameterKeepsTheExactValue) {
    for (int kind : {so::kKindInteger, so::kKindTime, so::kKindSeed}) {
        for (int command : {int(RADudeda::IDS_DVF_PASTE), int(RADudeda::IDS_DVF_PASTE_INSTANCED)}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + (command == RADudeda::IDS_DVF_PASTE ? ", pasted" : ", instanced"));
            Reader alone{"P alone", kind, Class_ID(0, 0), -1, -1, -1, KindRange(kind), 0, false, false, {}};
            Build(alone, 20000001);
            if (HasFatalFailure()) return;
            const ParamID value = KindValue(kind);
            ASSERT_EQ(Int(p[0], value), 20000001);
            RADudeda::PFDataOperator* owner = op;
            RADudeda::ParticleDataView* view = owner->GetDataView();
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(view->Open(false));
            {
                HoldSuspendGuard quiet;
                owner->SelectNone();
                Item(p[0])->SetSelected(true);
            }
            SendMessage(view->GetHWnd(), WM_COMMAND, RADudeda::IDS_DVF_COPY, 0);
            ASSERT_TRUE(owner->CanPaste());
            const int steps = theHold.NumUndoSteps();
            SendMessage(view->GetHWnd(), WM_COMMAND, command, 0);
            ASSERT_EQ(op->NumSubOperators(), 2) << "the paste adds one item";
            EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
            EXPECT_EQ(Int(op->GetSubOperator(1), value), 20000001) << "after the paste";
            ASSERT_TRUE(theHold.Undo());
            EXPECT_EQ(op->NumSubOperators(), 1) << "after undo";
            EXPECT_EQ(Int(op->GetSubOperator(0), value), 20000001) << "the copied item after undo";
            ASSERT_TRUE(theHold.Redo());
            ASSERT_EQ(op->NumSubOperators(), 2) << "after redo";
            EXPECT_EQ(Int(op->GetSubOperator(1), value), 20000001) << "after redo";
            view->CloseWindow();
            const std::string path = (TestFolder::Process() / "pasted.zvs").string();
            ASSERT_EQ(SaveSceneFile(path), IO_OK);
            GetCOREInterface()->ResetScene();
            ASSERT_EQ(LoadSceneFile(path), IO_OK);
            for (int i : {0, 1}) {
                ReferenceTarget* loaded = Loaded(i);
                ASSERT_NE(loaded, nullptr);
                EXPECT_EQ(Int(loaded, value), 20000001) << "item " << i << " after reload";
            }
        }
    }
}
