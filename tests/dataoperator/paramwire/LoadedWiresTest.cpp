// Wires as a scene file brings them back:
// - a wire whose source parameter's name holds a space, a slash, a hyphen
//   (the Random's "Parameter 2", the Convert's "Real/Time Conversion", the
//   Function's "Second_Operand_Type_For_Integer/Real", the Geometry's
//   "Sub-Material_Index", the Amount Change's "Sub-Type"), stored under a
//   former name or (where the dialog lists it) made by Connect in the quoted
//   form, follows its source
//   after the load and after a save and a reload, and the reload says nothing;
// - such a wire that an earlier build saved with the name unquoted
//   ("Parameter 2*2") follows too, and a second save writes the same bytes;
// - a wire the load reports damaged is not saved damaged again: the saved
//   file reopens without a word, the parameter holding the value the
//   warning named;
// - wires that drive every value the load bounds (the Data View's layout, a
//   Cache Disk's and a Cache Selective's range times and sampling) to the
//   smallest and largest int, to NaN
//   and to infinity: the load puts each value it warns of in effect, the
//   editor opens on it (a sanitizer report would stop the test), and saved
//   again the scene reopens without a word.
#include "tests/dataoperator/paramwire/WiredSystem.h"

#include <climits>
#include <fstream>
#include <iterator>

#include "dataoperator/cache/PFOperatorCacheDisk.h"
#include "dataoperator/cache/PFOperatorCacheSelective.h"
#include "dataoperator/dataview/DataViewState.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "host/params/WireExpression.h"
#include "tests/integration/badinput/SavedStreamChunks.h"

namespace {

using paramwire_test::WiredSystem;

class LoadedWires : public WiredSystem {
public:
    static void SetUpTestSuite() {
        WiredSystem::SetUpTestSuite();
        ClassDesc* disk = RADudeda::GetPFOperatorCacheDiskDesc();
        if (!GetClassDirectory().FindClass(disk->SuperClassID(), disk->ClassID())) GetClassDirectory().AddClass(disk);
        ClassDesc* selective = RADudeda::GetPFOperatorCacheSelectiveDesc();
        if (!GetClassDirectory().FindClass(selective->SuperClassID(), selective->ClassID()))
            GetClassDirectory().AddClass(selective);
    }
    static std::string ScenePath(const std::string& name) {
        return (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()) + ".zvs")).string();
    }
    // Saves the open scene and loads it back; answers the load's problems.
    static std::vector<std::string> SaveAndLoad(const std::string& name) {
        const std::string path = ScenePath(name);
        EXPECT_EQ(SaveSceneFile(path), IO_OK);
        GetCOREInterface()->ResetScene();
        theHold.Reset();
        SceneLoadReport report;
        EXPECT_EQ(LoadSceneFile(path, &report), IO_OK);
        std::filesystem::remove(path);
        return report.problems;
    }
    static std::string Joined(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        return all;
    }
    static ParamID IdNamed(IParamBlock2* b, const std::string& name) {
        for (int i = 0; b && i < b->NumParams(); ++i)
            if (b->GetParamDef(b->IndextoID(i)).int_name == name) return b->IndextoID(i);
        return -1;
    }
    static void SetNumber(IParamBlock2* b, ParamID id, double v) {
        HoldSuspendGuard quiet;
        if (IsIntParamType(b->GetParameterType(id)))
            b->SetValue(id, 0, int(v));
        else
            b->SetValue(id, 0, float(v));
    }
    static RADudeda::PFDataOperator* LoadedOperator() {
        INode* node = GetCOREInterface()->GetINodeByName("Operator");
        return node ? dynamic_cast<RADudeda::PFDataOperator*>(node->GetObjectRef()) : nullptr;
    }
    static IParamBlock2* LoadedCacheBlock(const char* name = "Cache") {
        INode* node = GetCOREInterface()->GetINodeByName(name);
        return node && node->GetObjectRef() ? node->GetObjectRef()->GetParamBlock(0) : nullptr;
    }
};

// Source parameters whose names an expression writes only quoted. Each
// source is set to `first` before the save and to `second` after the load;
// the target (a World Parameter's value) follows it as twice its value.
TEST_F(LoadedWires, ASourceNamedWithASpaceOrASignKeepsFollowingAfterLoadAndReload) {
    struct Source {
        const char* what;
        Class_ID cid;
        const char* name;
        double first, second, third;
    };
    const Source sources[] = {
        {"a space", Class_ID(0x43ca070b, 0x21083d00), "Parameter 2", 2.5, -1.5, 4.0},
        {"a slash and a space", Class_ID(0x43ca0708, 0x21083d00), "Real/Time Conversion", 1, 0, 1},
        {"a slash", Class_ID(0x43ca0709, 0x21083d00), "Second_Operand_Type_For_Integer/Real", 1, 0, 1},
        {"a hyphen", Class_ID(0x43ca0713, 0x21083d00), "Sub-Material_Index", 3, 7, 2},
        {"a hyphen in a radio choice", Class_ID(0x43ca070f, 0x21083d00), "Sub-Type", 1, 0, 1},
    };
    for (const Source& s : sources) {
        // Stored under a former plain name (the load gives it the source's
        // own), or made in the dialog's quoted form.
        for (const bool renamed : {true, false}) {
            SCOPED_TRACE(std::string(s.what) + (renamed ? ", stored under a former name" : ", made by Connect"));
            Fresh(1);
            ReferenceTarget* source = Add(s.cid);
            ASSERT_NE(source, nullptr);
            IParamBlock2* from = Block(source);
            const ParamID fromId = IdNamed(from, s.name);
            ASSERT_GE(fromId, 0) << s.name;
            SetNumber(from, fromId, s.first);
            ASSERT_EQ(double(from->GetFloat(fromId, 0)), s.first);
            if (renamed) {
                HoldSuspendGuard quiet;
                Control* c = from->GetController(fromId);
                if (!c) {
                    c = NewDefaultFloatController();
                    ASSERT_TRUE(from->SetController(fromId, 0, c, TRUE));
                }
                ASSERT_TRUE(Block(p[0])->SetController(kWorldValue, 0,
                                                       new ParamWireControl(c, "Old_Name", "Old_Name*2"), FALSE));
            } else {
                // Only an animatable parameter is a sub-animatable the dialog
                // lists; a file may hold a wire of any other (above).
                if (from->ParamIDToAnimNum(fromId) < 0) continue;
                const std::string expr = WireExpression::NameText(s.name) + "*2";
                ASSERT_TRUE(GetParamWireMgr()->Connect(from, from->ParamIDToAnimNum(fromId), Block(p[0]),
                                                       kWorldValueSub, expr.c_str()))
                    << expr;
            }
            const int sourceIndex = op->NumSubOperators() - 1;

            std::vector<std::string> problems = SaveAndLoad("named_source");
            EXPECT_TRUE(problems.empty()) << Joined(problems);
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round == 0 ? "loaded" : "saved and reloaded");
                ReferenceTarget* loadedSource = Loaded(sourceIndex);
                ReferenceTarget* target = Loaded(0);
                ASSERT_TRUE(loadedSource && target);
                auto* wire = dynamic_cast<ParamWireControl*>(Block(target)->GetController(kWorldValue));
                ASSERT_NE(wire, nullptr);
                EXPECT_EQ(wire->SourceName(), s.name);
                const double before = round == 0 ? s.first : s.third;
                EXPECT_FLOAT_EQ(Block(target)->GetFloat(kWorldValue, 0), float(2 * before));
                const double next = round == 0 ? s.second : s.first;
                SetNumber(Block(loadedSource), fromId, next);
                EXPECT_FLOAT_EQ(Block(target)->GetFloat(kWorldValue, 0), float(2 * next));
                EXPECT_TRUE(wire->LastEvaluationOK()) << wire->LastEvaluationError() << " in " << wire->Expression();
                if (round == 0) {
                    SetNumber(Block(loadedSource), fromId, s.third);
                    problems = SaveAndLoad("named_source_again");
                    EXPECT_TRUE(problems.empty()) << Joined(problems);
                }
            }
        }
    }
}

// Earlier builds, following a renamed source at load, wrote a new name with a
// space or a sign into the expression as it stands ("Parameter 2*2"), and
// saved it so. Such a wire follows its source after the load, without a
// word; saved, it holds the quoted form, and saving the reopened scene
// again writes the same bytes.
TEST_F(LoadedWires, AnUnquotedNameAnEarlierBuildWroteKeepsFollowing) {
    struct Case {
        const char* what;
        Class_ID cid;
        const char* name;
        const char* stored;
        const char* read;  // the expression once loaded
        double value, result;
    };
    const Case cases[] = {
        {"a space", Class_ID(0x43ca070b, 0x21083d00), "Parameter 2", "Parameter 2*2", "\"Parameter 2\"*2", 2.5, 5},
        {"a slash and a space, twice", Class_ID(0x43ca0708, 0x21083d00), "Real/Time Conversion",
         "Real/Time Conversion+Real/Time Conversion", "\"Real/Time Conversion\"+\"Real/Time Conversion\"", 1, 2},
        // Read unquoted, "Sub - Type*2": names the source does not have.
        {"a hyphen", Class_ID(0x43ca070f, 0x21083d00), "Sub-Type", "Sub-Type*2", "\"Sub-Type\"*2", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(1);
        ReferenceTarget* source = Add(c.cid);
        ASSERT_NE(source, nullptr);
        IParamBlock2* from = Block(source);
        const ParamID fromId = IdNamed(from, c.name);
        ASSERT_GE(fromId, 0);
        SetNumber(from, fromId, c.value);
        {
            HoldSuspendGuard quiet;
            Control* ctl = from->GetController(fromId);
            if (!ctl) {
                ctl = NewDefaultFloatController();
                ASSERT_TRUE(from->SetController(fromId, 0, ctl, TRUE));
            }
            ASSERT_TRUE(Block(p[0])->SetController(kWorldValue, 0, new ParamWireControl(ctl, c.name, c.stored), FALSE));
        }
        const int sourceIndex = op->NumSubOperators() - 1;
        std::vector<std::string> problems = SaveAndLoad("unquoted_name");
        EXPECT_TRUE(problems.empty()) << Joined(problems);
        auto* wire = dynamic_cast<ParamWireControl*>(Block(Loaded(0))->GetController(kWorldValue));
        ASSERT_NE(wire, nullptr);
        EXPECT_EQ(wire->Expression(), c.read);
        EXPECT_FLOAT_EQ(Block(Loaded(0))->GetFloat(kWorldValue, 0), float(c.result));
        SetNumber(Block(Loaded(sourceIndex)), fromId, 0);
        EXPECT_FLOAT_EQ(Block(Loaded(0))->GetFloat(kWorldValue, 0), 0.0f);
        EXPECT_TRUE(wire->LastEvaluationOK()) << wire->LastEvaluationError();
        // Saved, reopened and saved again: the same bytes, and no word.
        const std::string first = ScenePath("unquoted_first"), second = ScenePath("unquoted_second");
        ASSERT_EQ(SaveSceneFile(first), IO_OK);
        GetCOREInterface()->ResetScene();
        theHold.Reset();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(first, &report), IO_OK);
        EXPECT_TRUE(report.problems.empty()) << Joined(report.problems);
        ASSERT_EQ(SaveSceneFile(second), IO_OK);
        auto bytes = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        EXPECT_FALSE(bytes(first).empty());
        EXPECT_TRUE(bytes(first) == bytes(second));
        std::filesystem::remove(first);
        std::filesystem::remove(second);
    }
}

// A wire the load reports damaged gives way to the value the warning names;
// saved, the scene reopens without a word and the value stays.
TEST_F(LoadedWires, AWireReportedDamagedIsNotSavedDamagedAgain) {
    struct Case {
        const char* what;
        const char* sourceName;
        const char* expression;
        const char* why;
    };
    const Case cases[] = {
        {"an expression no wiring accepts", "World_Value", "(((", "cannot be evaluated"},
        {"an empty source name", "", "World_Value*2", "its source name is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(2);
        {
            HoldSuspendGuard quiet;
            Block(p[0])->SetValue(kWorldValue, 0, 10.0f);
            Control* source = Block(p[0])->GetController(kWorldValue);
            if (!source) {
                source = NewDefaultFloatController();
                ASSERT_TRUE(Block(p[0])->SetController(kWorldValue, 0, source, TRUE));
            }
            auto* wire = new ParamWireControl(source, c.sourceName, c.expression);
            wire->SetLastGoodValue(6.5f);
            ASSERT_TRUE(Block(p[1])->SetController(kWorldValue, 0, wire, FALSE));
        }
        std::vector<std::string> problems = SaveAndLoad("damaged");
        ASSERT_EQ(problems.size(), 1u) << Joined(problems);
        EXPECT_NE(problems[0].find(c.why), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find("6.5"), std::string::npos) << problems[0];
        EXPECT_FLOAT_EQ(Block(Loaded(1))->GetFloat(kWorldValue, 0), 6.5f);
        // The value said is a value of its own: it takes a typed one.
        Set(Loaded(1), kWorldValue, 3.0f);
        EXPECT_FLOAT_EQ(Block(Loaded(1))->GetFloat(kWorldValue, 0), 3.0f);
        ASSERT_TRUE(theHold.Undo());
        EXPECT_FLOAT_EQ(Block(Loaded(1))->GetFloat(kWorldValue, 0), 6.5f);
        problems = SaveAndLoad("damaged_again");
        EXPECT_TRUE(problems.empty()) << Joined(problems);
        EXPECT_FLOAT_EQ(Block(Loaded(1))->GetFloat(kWorldValue, 0), 6.5f);
    }
}

// Stored wires driving every value the load bounds (the Data View's layout,
// a Cache Disk's and a Cache Selective's range times and sampling) to the
// ends of an int, NaN and infinity. A sound wire reads a World Parameter holding the value; a
// damaged one (its expression no wiring accepts) answers it as its last
// good value, and a last good value that is no number loads as 0. Each
// value the block then reads outside what the program stores goes back to
// its default, with a warning, and that default is in effect.
TEST_F(LoadedWires, WiredLayoutAndCacheValuesLoadWithinTheirBoundsAndTheEditorOpens) {
    struct Field {
        const char* words;  // how the warning names it
        int owner;          // 0 the Data View's, 1 a Cache Disk's, 2 a Cache Selective's
        ParamID id;
        double low, high, def;  // what the program stores, and the default
    };
    const Field fields[] = {
        {"window's left edge", 0, RADudeda::kCtl_PDViewOriginX, -100000, 100000, 0},
        {"window's top edge", 0, RADudeda::kCtl_PDViewOriginY, -100000, 100000, 0},
        {"window width", 0, RADudeda::kCtl_PDViewWidth, 50, 100000, 751},
        {"window height", 0, RADudeda::kCtl_PDViewHeight, 50, 100000, 620},
        {"divider", 0, RADudeda::kCtl_PDViewDivider, 0, 100000, 110},
        {"description type", 0, RADudeda::kCtl_PDViewDescriptionType, 0, 3, 1},
        {"horizontal scroll position", 0, RADudeda::kCtl_PDViewScrollX, -1000000, 1000000, 0},
        {"vertical scroll position", 0, RADudeda::kCtl_PDViewScrollY, -1000000, 1000000, 0},
        {"zoom", 0, RADudeda::kCtl_PDViewZoom, 0.01, 100, 1},
        {"Start_Time", 1, RADudeda::kCD_StartTime, -999999999, 999999999, 0},
        {"End_Time", 1, RADudeda::kCD_EndTime, -999999999, 999999999, 4800},
        {"Update/Clear_Start_Time", 1, RADudeda::kCD_UpdateStartTime, -999999999, 999999999, 0},
        {"Update/Clear_End_Time", 1, RADudeda::kCD_UpdateEndTime, -999999999, 999999999, 4800},
        {"Sampling_Type", 1, RADudeda::kCD_SamplingType, 0, 2, 0},
        {"Every_Nth_Frame", 1, RADudeda::kCD_EveryNthFrame, 1, 999999999, 5},
        {"Start_Time", 2, RADudeda::kCS_StartTime, -999999999, 999999999, 0},
        {"End_Time", 2, RADudeda::kCS_EndTime, -999999999, 999999999, 4800},
        {"Update/Clear_Start_Time", 2, RADudeda::kCS_UpdateStartTime, -999999999, 999999999, 0},
        {"Update/Clear_End_Time", 2, RADudeda::kCS_UpdateEndTime, -999999999, 999999999, 4800},
        {"Sampling_Type", 2, RADudeda::kCS_SamplingType, 0, 2, 0},
        {"Every_Nth_Frame", 2, RADudeda::kCS_EveryNthFrame, 1, 999999999, 5},
    };
    struct Value {
        const char* what;
        float v;
        bool sound;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Value values[] = {
        {"INT_MIN, a sound wire", float(INT_MIN), true},
        {"INT_MAX, a sound wire", float(INT_MAX), true},
        {"INT_MIN, a damaged wire", float(INT_MIN), false},
        {"INT_MAX, a damaged wire", float(INT_MAX), false},
        {"NaN, a damaged wire", std::numeric_limits<float>::quiet_NaN(), false},
        {"infinity, a damaged wire", inf, false},
        {"minus infinity, a damaged wire", -inf, false},
    };
    for (const Value& v : values) {
        SCOPED_TRACE(v.what);
        Fresh(1);
        IParamBlock2* disk = nullptr;
        IParamBlock2* selective = nullptr;
        {
            HoldSuspendGuard quiet;
            auto* cache = static_cast<Object*>(RADudeda::GetPFOperatorCacheDiskDesc()->Create(FALSE));
            GetCOREInterface()->CreateObjectNode(cache, "Cache");
            disk = cache->GetParamBlock(0);
            ASSERT_NE(disk, nullptr);
            auto* other = static_cast<Object*>(RADudeda::GetPFOperatorCacheSelectiveDesc()->Create(FALSE));
            GetCOREInterface()->CreateObjectNode(other, "Selective");
            selective = other->GetParamBlock(0);
            ASSERT_NE(selective, nullptr);
            Block(p[0])->SetValue(kWorldValue, 0, std::isfinite(v.v) ? v.v : 0.0f);
        }
        Control* source = Block(p[0])->GetController(kWorldValue);
        if (!source) {
            HoldSuspendGuard quiet;
            source = NewDefaultFloatController();
            ASSERT_TRUE(Block(p[0])->SetController(kWorldValue, 0, source, TRUE));
        }
        for (const Field& f : fields) {
            HoldSuspendGuard quiet;
            auto* wire = new ParamWireControl(source, "World_Value", v.sound ? "World_Value" : "(((");
            IParamBlock2* block = f.owner == 1 ? disk : f.owner == 2 ? selective : op->ControlBlock();
            ASSERT_TRUE(block->SetController(f.id, 0, wire, FALSE)) << f.words;
            wire->SetLastGoodValue(v.v);
        }
        const std::string path = ScenePath("wired_layout");
        ASSERT_EQ(SaveSceneFile(path), IO_OK);
        if (!std::isfinite(v.v)) {
            // A last good value that is no number, as a damaged file holds it.
            saved_stream::Stream stream = saved_stream::Saved(path);
            const std::vector<int> wires = saved_stream::ObjectsOf(stream, kParamWireControlClassID);
            ASSERT_EQ(wires.size(), std::size(fields));
            for (int w : wires) {
                const saved_stream::Chunk* last =
                    saved_stream::Child(stream.objects[size_t(w)].chunk->children, 0x0120);
                ASSERT_TRUE(last && last->end - last->data == sizeof(float));
                std::memcpy(&stream.bytes[last->data], &v.v, sizeof(float));
            }
            ASSERT_TRUE(WriteRawSceneFile(path, stream.bytes));
        }
        GetCOREInterface()->ResetScene();
        theHold.Reset();
        SceneLoadReport report;
        ASSERT_EQ(LoadSceneFile(path, &report), IO_OK);
        std::filesystem::remove(path);
        std::vector<std::string> problems = report.problems;
        // What the wire answers once loaded (a last good value that is no
        // number loads as 0), and how the block reads it.
        const double answered = std::isfinite(v.v) ? double(v.v) : 0.0;
        RADudeda::PFDataOperator* loaded = LoadedOperator();
        IParamBlock2* loadedDisk = LoadedCacheBlock();
        IParamBlock2* loadedSelective = LoadedCacheBlock("Selective");
        ASSERT_TRUE(loaded && loadedDisk && loadedSelective);
        for (const Field& f : fields) {
            SCOPED_TRACE(std::string(f.words) + (f.owner == 1   ? " (Cache Disk)"
                                                 : f.owner == 2 ? " (Cache Selective)"
                                                                : ""));
            IParamBlock2* block = f.owner == 1 ? loadedDisk : f.owner == 2 ? loadedSelective : loaded->ControlBlock();
            const bool integer = IsIntParamType(block->GetParameterType(f.id));
            const double read =
                integer ? double(std::llround(std::clamp(answered, double(INT_MIN), double(INT_MAX)))) : answered;
            const bool outside = !(read >= f.low && read <= f.high);
            const double expected = outside ? f.def : read;
            const double now = integer ? double(block->GetInt(f.id, 0)) : double(block->GetFloat(f.id, 0));
            EXPECT_EQ(now, expected);
            if (outside) {
                bool warned = false;
                for (const std::string& line : problems)
                    warned = warned || (line.find(f.words) != std::string::npos &&
                                        line.find("no longer follows the wire") != std::string::npos);
                EXPECT_TRUE(warned) << Joined(problems);
                EXPECT_EQ(dynamic_cast<ParamWireControl*>(block->GetController(f.id)), nullptr);
            }
        }
        // What the editor uses.
        EXPECT_GE(loaded->GetPDViewDivider(), 0);
        EXPECT_LE(loaded->GetPDViewDivider(), 100000);
        EXPECT_GE(loaded->GetPDViewScrollX(), -1000000);
        EXPECT_LE(loaded->GetPDViewScrollX(), 1000000);
        EXPECT_GE(loaded->GetPDViewWidth(), 50);
        EXPECT_GE(loaded->GetPDViewHeight(), 50);
        // The editor lays its frame out on them.
        loaded->OpenDataView();
        EXPECT_NE(RADudeda::FindDataMap(loaded), nullptr);
        // Saved as it is in effect, the scene reopens without a word.
        problems = SaveAndLoad("wired_layout_again");
        EXPECT_TRUE(problems.empty()) << Joined(problems);
    }
}

}  // namespace
