// Saving a Data Operator as a preset and loading presets into operators: the
// round trip through the file and a preset class, a save that leaves the
// scene's operator, its undo history and the scene's modified state as they
// were, a failed write (in the storage layer or in an object) that keeps the
// existing file, the loads (offered kinds, the icon template, no undo left,
// the dialog state refilled, ids and data handles of their own, a damaged or
// vanished file changing nothing), and the example presets the build writes.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/CVNFileTexts.h"
#include "core/ICVNDataExposure.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/presets/PresetSave.h"
#include "dataoperator/presets/SelectPresetDialog.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "host/object/Hold.h"
#include "host/scene/INode.h"
#include "host/params/ClassDesc2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/scene/Interface.h"
#include "host/storage/CompoundFile.h"
#include "host/storage/CompressedStream.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "tests/dataoperator/presetscan/PresetTestSupport.h"
#include "tests/support/TestFolder.h"

using namespace RADudeda;
using namespace preset_test;
namespace fs = std::filesystem;

namespace {

// The two sub-operator classes the graphs are built from. Both are created under super class 0x200
// and are found only once their module is loaded, which SetUpTestSuite takes care of.
constexpr Class_ID kOutputNewID(0x43ca0706, 0x21083d00);
constexpr Class_ID kInputCustomID(0x43ca0702, 0x21083d00);
const fs::path kPlugins = fs::path(ZAVA_BUILD_DIR) / "plugins";

// Callers dereference the result unchecked, so pass only items that offer this interface.
ICVNDataExposure* Exposure(ReferenceTarget* item) {
    return static_cast<ICVNDataExposure*>(item->GetInterface(CVNDATAEXPOSURE_INTERFACE));
}
// The void pointer holds an Animatable pointer, so it has to go back to exactly that type before
// the dynamic_cast can look at the real class. An object of another class gives null.
PFDataOperator* Made(void* object) { return dynamic_cast<PFDataOperator*>(static_cast<Animatable*>(object)); }

// A file that cannot be opened gives an empty string, the same as an empty file, so a caller
// comparing contents should first check that it got something.
std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every "Control" value a save must not change, as text: ints, strings and list counts.
std::vector<std::string> ControlValues(PFDataOperator* op) {
    // Each entry has the form "id:value", so a failed comparison shows which parameter changed. Of
    // a node only its presence is recorded, and a null string reads the same as an empty one.
    std::vector<std::string> values;
    IParamBlock2* pb = op->ControlBlock();
    // Ids without a definition are skipped, so gaps in the numbering do no harm. A parameter
    // numbered above 54 is not compared unless this bound is raised.
    for (int id = 0; id <= 54; ++id) {
        const ParamDef* def = pb->GetDesc()->GetParamDef(ParamID(id));
        if (!def) continue;
        std::string v = std::to_string(id) + ":";
        // Lists have to be caught first, because the branches below mask TYPE_TAB off and would
        // read a list as a single value. Only the length is kept: a list of 256 entries under id
        // 40 would read "40:n256", and a change inside it goes unseen.
        if (def->type & TYPE_TAB)
            v.append("n").append(std::to_string(pb->Count(ParamID(id))));
        else if ((def->type & ~TYPE_TAB) == TYPE_STRING)
            v += pb->GetStr(ParamID(id)) ? pb->GetStr(ParamID(id)) : "";
        else if ((def->type & ~TYPE_TAB) == TYPE_FLOAT || (def->type & ~TYPE_TAB) == TYPE_WORLD)
            v += std::to_string(pb->GetFloat(ParamID(id)));
        else if ((def->type & ~TYPE_TAB) == TYPE_INODE)
            v += pb->GetINode(ParamID(id)) ? "node" : "none";
        else
            v += std::to_string(pb->GetInt(ParamID(id)));
        values.push_back(v);
    }
    return values;
}

// Gives each test a preset folder of its own, an empty dialog state and helpers that build an
// operator, save it and find the saved file again. The dialog state, the undo history and the
// dialog responders are global, so SetUp and TearDown reset them to keep the tests independent of
// their order.
class PresetSave : public ::testing::Test {
protected:
    // Runs once for the whole suite. The lookup keeps the module from being loaded again when
    // another suite in the same process has already registered its classes.
    static void SetUpTestSuite() {
        if (!GetClassDirectory().FindClass(0x200, kOutputNewID))
            GetDllDir().LoadADll((kPlugins / "CorvaneSubops.so").c_str());
    }
    void SetUp() override {
        // A fatal failure in SetUp makes the test body be skipped, so a module that did not load
        // shows up here and not as a null pointer in Graph.
        ASSERT_NE(GetClassDirectory().FindClass(0x200, kOutputNewID), nullptr);
        config.Name({"zero"});
        // Without this, a name or icon choice left by an earlier test would show up as the
        // starting entries of the next one.
        ThePresetDialogState() = PresetDialogState{};
    }
    void TearDown() override {
        // The responders capture locals of the test body by reference, and those are gone by now,
        // so no dialog or message box may reach them any more.
        ui::ClearResponders();
        theHold.Reset();
    }

    // An operator with an Output New, an Input Custom reading it and an Input
    // Custom reading the Output New of `other` (when given).
    dataop_test::HostPtr<PFDataOperator> Graph(PFDataOperator* other = nullptr) {
        // The resulting order is relied on by index throughout: 0 is the Output New, 1 the Input
        // Custom that reads it, and 2, present only when `other` is given, the Input Custom that
        // reads the other operator. `other` should be declared before the result, so that it is
        // destroyed after the graph linking to it.
        auto op = dataop_test::MakeOperator();
        auto* creator = static_cast<ReferenceTarget*>(CreateInstance(0x200, kOutputNewID));
        auto* reader = static_cast<ReferenceTarget*>(CreateInstance(0x200, kInputCustomID));
        std::vector<ReferenceTarget*> items{creator, reader};
        ReferenceTarget* foreignReader = nullptr;
        if (other) {
            foreignReader = static_cast<ReferenceTarget*>(CreateInstance(0x200, kInputCustomID));
            items.push_back(foreignReader);
        }
        dataop_test::AppendSubOperators(op.get(), items);
        // Stays in force to the end of the function, which keeps the links and values set below
        // out of the undo record. Tests that count undo steps depend on this.
        HoldSuspendGuard guard;
        // The second call, with null, does not drop the link made by the first: the tests read the
        // creator back from channel 0 afterwards.
        Exposure(reader)->UpdateDataChannelLink(0, creator);
        Exposure(reader)->UpdateDataChannelLink(0, nullptr);
        if (foreignReader) {
            Exposure(foreignReader)->UpdateDataChannelLink(0, other->GetSubOperator(0));
            Exposure(foreignReader)->UpdateDataChannelLink(0, nullptr);
        }
        // Values the tests look for again after a save or load: 3 repeats, activity type 1 and
        // time 480 in the control block, and 7 in the other block, so that both parameter blocks
        // are covered.
        IParamBlock2* pb = op->ControlBlock();
        pb->SetValue(kCtl_Repeats, 0, 3);
        pb->SetValue(kCtl_ActivityType, 0, 1);
        pb->SetValue(kCtl_TimeOn, 0, 480);
        op->ParametersBlock()->SetValue(ParamID(12), 0, 7);
        return op;
    }

    // Kind 1 is saved as a class preset and kind 0 as a data preset, the kind that goes into its
    // category's folder. The description follows from the name, so "Round" gives "About Round",
    // which tests can check without passing it in.
    PresetDialogState State(const char* name, int kind, const char* category = "") {
        PresetDialogState state;
        state.name = name;
        state.kind = kind;
        state.category = category;
        state.description = std::string("About ") + name;
        return state;
    }

    // The folder follows from the kind and category in the state: "Same" of kind 0 in "Fire" lands
    // in Fire/Same.pfp below the preset folder. Failures are reported with EXPECT, because ASSERT
    // cannot be used in a function that returns a value, so the path comes back even when the
    // write failed.
    fs::path Save(PFDataOperator* op, const PresetDialogState& state) {
        bool failed = false;
        const std::string folder = PresetFolderFor(state, failed);
        EXPECT_FALSE(failed);
        const fs::path path = fs::path(folder) / (state.name + ".pfp");
        EXPECT_EQ(WritePreset(op, state, IconsForChoice(state, op->GetClassDesc()->SubClassID()), path.string()),
                  IO_OK);
        return path;
    }

    // The load registry's descriptor of a preset file.
    PFPresetCustomDesc* LoadDescriptor(const fs::path& path, std::string* category = nullptr) {
        // Clears and rebuilds the shared registry on each call, so treat a descriptor from an
        // earlier call as stale. The result is null when no group lists the path, and callers have
        // to check for that.
        PFPresetRegistry& registry = thePresetLoadRegistry();
        registry.Clear();
        registry.RebuildFromFolders(PresetFilters{});
        for (int c = 0; c < registry.NumCategories(); ++c)
            for (int i = 0; i < registry.Group(c)->Count(); ++i)
                if ((*registry.Group(c))[i]->Path() == path.string()) {
                    // Group 0 holds the presets that lie outside a category folder, so it is
                    // reported as an empty name.
                    if (category) *category = c ? registry.GetCategoryName(c) : "";
                    return (*registry.Group(c))[i];
                }
        return nullptr;
    }

    // The fixture object is made anew for each test, so these two last for a single test. They are
    // built in this order and destroyed in reverse.
    ModuleClassesFiled classes;
    PresetConfig config;
};

// Checks the saved file twice: first its header alone, then a whole operator created from it
// through a preset class found on disk.
TEST_F(PresetSave, RoundTripThroughTheFileAndAPresetClass) {
    auto other = Graph();
    auto op = Graph(other.get());
    const fs::path path = Save(op.get(), State("Round", 1));
    ASSERT_EQ(path, config.Folder("zero") / "Round.pfp");

    Corvane::CVNPresetDesc header;
    ASSERT_EQ(Corvane::LoadCVNPresetDescFromFile(&header, path.string().c_str()), IO_OK);
    EXPECT_TRUE(header.m_showInDepot);
    EXPECT_FALSE(header.m_secondFlag);
    // Part B is one fixed value. Of part A only a clear top bit is asked for, which leaves its
    // exact value open.
    EXPECT_EQ(header.m_presetClassID.PartB(), 0x1eb34200u);
    EXPECT_LT(header.m_presetClassID.PartA(), 0x80000000u);
    EXPECT_EQ(header.m_operatorClassID, Class_ID(0x74f93a02, 0x1eb34000));
    EXPECT_STREQ(header.m_depotName.c_str(), "Round*") << "the suffix box starts ticked with \"*\"";
    EXPECT_STREQ(header.m_description.c_str(), "About Round");
    // Choice 0's depot picture is module bitmap 402.
    HBITMAP bitmap = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(402));
    ASSERT_NE(bitmap, nullptr);
    // The expected picture is selected into a memory DC so that its pixels can be read one by one
    // and compared with the icon in the header.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    int wrong = 0;
    // Only the first 254 of the 256 pixels are compared. In the last row, x = 13 gives 15 * 16 +
    // 13 = 253 and still counts, while x = 14 and x = 15 are left out.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (y * 16 + x < 254 && header.depotIcon(x, y) != GetPixel(dc, x, y)) ++wrong;
    // The old object goes back in first, because a bitmap that is still selected into a DC cannot
    // be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    EXPECT_EQ(wrong, 0);

    // A new registry filled from disk, so everything checked from here on comes from the file and
    // not from the operator that was saved. One preset was saved without a category, hence exactly
    // one entry in group 0.
    PFPresetRegistry fresh;
    DiscoverPresets(fresh);
    ASSERT_EQ(fresh.Group(0)->Count(), 1);
    dataop_test::HostPtr<PFDataOperator> made(Made((*fresh.Group(0))[0]->Create(FALSE)));
    ASSERT_NE(made, nullptr);
    IParamBlock2* pb = made->ControlBlock();
    EXPECT_EQ(pb->GetInt(kCtl_IsPreset), 1);
    EXPECT_EQ(pb->GetInt(kCtl_PresetCustomIcons), 1);
    EXPECT_STREQ(pb->GetStr(kCtl_PresetName), "Round");
    // One list entry per pixel: 16 x 16 = 256 for the depot icon and 22 x 22 = 484 for each of the
    // other two.
    EXPECT_EQ(pb->Count(kCtl_PresetDepotIcon), 256);
    EXPECT_EQ(pb->Count(kCtl_PresetActiveIcon), 484);
    EXPECT_EQ(pb->Count(kCtl_PresetInactiveIcon), 484);
    EXPECT_EQ(pb->GetInt(kCtl_Repeats), 3);
    EXPECT_EQ(pb->GetInt(kCtl_ActivityType), 1);
    EXPECT_EQ(pb->GetInt(kCtl_TimeOn), 480);
    // The preset class makes a preset operator: its flags, its class and a
    // new save of it say so.
    EXPECT_TRUE(made->IsPreset());
    EXPECT_FALSE(made->IsIcon());
    EXPECT_EQ(made->ClassID(), Class_ID(0x73626c05, 0x1eb34200));
    // Saving the preset operator again must name the plain operator class in the header, although
    // the object being saved has a class ID of its own, with part B 0x1eb34200.
    Corvane::CVNPresetDesc resaved;
    const fs::path again = Save(made.get(), State("Again", 0));
    ASSERT_EQ(Corvane::LoadCVNPresetDescFromFile(&resaved, again.string().c_str()), IO_OK);
    EXPECT_EQ(resaved.m_operatorClassID, Class_ID(0x74f93a02, 0x1eb34000));
    EXPECT_EQ(made->ParametersBlock()->GetInt(ParamID(12)), 7);
    ASSERT_EQ(made->NumSubOperators(), 3);
    // The graph's own link holds; the link to the other operator's Output New
    // was left out of the file, its handle kept.
    EXPECT_EQ(Exposure(made->GetSubOperator(1))->GetDataChannelLinkCreator(0), made->GetSubOperator(0));
    EXPECT_EQ(Exposure(made->GetSubOperator(2))->GetDataChannelLinkCreator(0), nullptr);
    EXPECT_EQ(Exposure(made->GetSubOperator(2))->GetLinkedDataHandle(0),
              Exposure(other->GetSubOperator(0))->GetDataHandle());
    // ... and stays in the scene's operator.
    EXPECT_EQ(Exposure(op->GetSubOperator(2))->GetDataChannelLinkCreator(0), other->GetSubOperator(0));
}

// Compares the operator, the undo and redo counts and the modified flag before and after saves
// with different icon choices.
TEST_F(PresetSave, SavingChangesNothingInTheScene) {
    auto other = Graph();
    auto op = Graph(other.get());
    // One undoable edit before the save.
    theHold.Begin();
    op->ControlBlock()->SetValue(kCtl_Repeats, 0, 4);
    theHold.Accept("Edit");
    // Cleared after the edit, so that a flag found set later can only come from a save.
    GetCOREInterface()->SetSceneModified(false);
    // Taken after the edit, so the repeat count in it is 4 and not the 3 that Graph set.
    const auto before = ControlValues(op.get());
    const int undo = theHold.NumUndoSteps();
    // Choice 13 takes the colours stored in the operator itself. The three saves share one name,
    // so the second and third also replace an existing file.
    for (int choice : {0, 9, 13}) {
        PresetDialogState state = State("Same", 0, "Fire");
        state.iconChoice = choice;
        Save(op.get(), state);
        EXPECT_EQ(ControlValues(op.get()), before) << choice;
        EXPECT_EQ(theHold.NumUndoSteps(), undo) << choice;
        // A save that changed the operator and then undid its changes would leave a redo step,
        // which the undo count alone would not show.
        EXPECT_EQ(theHold.NumRedoSteps(), 0) << choice;
        EXPECT_FALSE(GetCOREInterface()->IsSceneModified()) << choice;
        EXPECT_EQ(op->ParametersBlock()->GetInt(ParamID(12)), 7);
        EXPECT_EQ(Exposure(op->GetSubOperator(2))->GetDataChannelLinkCreator(0), other->GetSubOperator(0));
    }
    EXPECT_TRUE(fs::exists(config.Folder("zero") / "Fire" / "Same.pfp")) << "a data preset goes to its category folder";
}

// An item whose save fails, standing in for a write that breaks off.
class FailingItem : public ReferenceTarget {
public:
    // The class ID and super class have to match those of FailingItemDesc, under which the item is
    // registered. Super class 0x200 is the one the real sub-operators use.
    Class_ID ClassID() override { return Class_ID(0x7e57fa11, 0x7e57fa11); }
    SClass_ID SuperClassID() override { return 0x200; }
    IOResult Save(ISave*) override { return IO_ERROR; }
};

class FailingItemDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    // Converted to Animatable before it becomes a void pointer, the counterpart of the cast in
    // Made. A void pointer taken straight from the derived type might not point to the Animatable
    // part.
    void* Create(BOOL) override { return static_cast<Animatable*>(new FailingItem); }
    const TCHAR* ClassName() override { return "Failing Item"; }
    SClass_ID SuperClassID() override { return 0x200; }
    Class_ID ClassID() override { return Class_ID(0x7e57fa11, 0x7e57fa11); }
    const TCHAR* Category() override { return ""; }
};

// A write that breaks off in the storage layer (its compressor refuses to
// start) or in an object of the graph leaves the file there byte for byte,
// and the scene's operator as it was.
TEST_F(PresetSave, AFailedWriteKeepsTheExistingFile) {
    // The class directory is handed this object's address, so it is static: it stays valid even if
    // a failed ASSERT leaves the test before the class is removed.
    static FailingItemDesc failingDesc;
    // A module number of its own lets RemoveDllClasses take out this class and nothing else.
    constexpr int kFailingModule = 9002;
    GetClassDirectory().AddClass(&failingDesc, kFailingModule, true);
    auto op = Graph();
    const fs::path path = Save(op.get(), State("Kept", 1));
    const std::string before = Bytes(path);
    // Two empty strings would compare equal and prove nothing, so the file must have contents to
    // begin with.
    ASSERT_FALSE(before.empty());
    PresetDialogState state = State("Kept", 1);
    // The order matters: the failing item stays in the graph once appended, so run first it would
    // make the compressor pass fail for the wrong reason.
    for (const char* way : {"compressor", "item"}) {
        SCOPED_TRACE(way);
        if (std::string(way) == "compressor")
            FailCompressionForTesting(true);
        else
            dataop_test::AppendSubOperators(op.get(), {new FailingItem});
        // Taken after the item is appended, so the comparison covers just the write.
        const auto values = ControlValues(op.get());
        EXPECT_EQ(
            WritePreset(op.get(), state, IconsForChoice(state, Class_ID(0x74f93a02, 0x1eb34000)), path.string()),
            IO_ERROR);
        // The switch is global. Left on, it would also break the second pass, which has to fail
        // through the item alone, and the saves of later tests.
        FailCompressionForTesting(false);
        EXPECT_EQ(Bytes(path), before);
        EXPECT_EQ(ControlValues(op.get()), values);
    }
    GetClassDirectory().RemoveDllClasses(kFailingModule);
}

// Three picture files cover the cases of a custom icon: one smaller than the icon, one larger and
// one that does not exist.
TEST_F(PresetSave, CustomIconsAndTheirFallbacks) {
    // A BMP of w x h, every pixel the colour (r, g, b) but the top-left one red.
    auto bmp = [](const fs::path& path, int w, int h) {
        // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) &
        // ~3 makes that 16. The widths used here, 8 and 40, give 24 and 120 and need no padding.
        const int row = (w * 3 + 3) & ~3;
        // The 54 bytes are the 14-byte file header and the 40-byte info header. Starting from
        // zeros leaves the fields not set below at 0, which includes "no compression".
        std::string data(54 + std::size_t(row * h), '\0');
        // Writes the low byte first, as the BMP format requires, whatever the byte order of the
        // machine.
        auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) data[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
        };
        data[0] = 'B', data[1] = 'M';
        put32(2, std::uint32_t(data.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, std::uint32_t(w));
        put32(22, std::uint32_t(-h));  // top-down
        // Plane count 1 and 24 bits per pixel. Both fields are two bytes wide, and their high
        // bytes are already zero.
        data[26] = 1, data[28] = 24;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t at = 54 + std::size_t(y * row + x * 3);
                const bool corner = x == 0 && y == 0;
                // Pixels are stored blue, green, red, so 200, 100, 50 in the file reads back as
                // RGB(50, 100, 200), and the corner's 0, 0, 255 as pure red.
                data[at] = char(corner ? 0 : 200), data[at + 1] = char(corner ? 0 : 100),
                data[at + 2] = char(corner ? 255 : 50);
            }
        WriteBytes(path, data);
    };
    bmp(config.Folder("small.bmp"), 8, 8);
    bmp(config.Folder("large.bmp"), 40, 30);
    PresetDialogState state = State("Custom", 1);
    state.iconChoice = kIconChoiceCustom;
    state.depotPath = config.Folder("small.bmp").string();
    state.activePath = config.Folder("large.bmp").string();
    state.inactivePath = config.Folder("missing.bmp").string();
    const PresetIcons icons = IconsForChoice(state, Class_ID(0x74f93a02, 0x1eb34000));
    // The red corner shows that the picture is neither flipped nor shifted. A pixel at (12, 12)
    // lies outside the 8 x 8 picture and stays 0, so a small picture is not stretched.
    EXPECT_EQ(icons.depot.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(icons.depot.At(3, 3), RGB(50, 100, 200));
    EXPECT_EQ(icons.depot.At(12, 12), 0u) << "outside a smaller picture";
    EXPECT_EQ(icons.active.At(21, 21), RGB(50, 100, 200)) << "the top-left 22 x 22 of a larger one";
    const PresetIcons defaults = IconsForChoice(State("Default", 1), Class_ID(0x74f93a02, 0x1eb34000));
    EXPECT_EQ(icons.inactive.pixels, defaults.inactive.pixels) << "a missing file: the default picture (401)";
    // Guards the comparison above, which would also hold if both pictures were empty.
    ASSERT_FALSE(defaults.inactive.pixels.empty());

    auto op = Graph();
    const fs::path path = Save(op.get(), state);
    Corvane::CVNPresetDesc header;
    ASSERT_EQ(Corvane::LoadCVNPresetDescFromFile(&header, path.string().c_str()), IO_OK);
    EXPECT_EQ(header.depotIcon(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(header.depotIcon(10, 10), 0u);

    // Choice 13 writes the operator's own depot colours.
    {
        HoldSuspendGuard guard;
        // The list gets its length first, so that the indexed SetValue calls have entries to write
        // to. Each entry holds three times its index, which makes every pixel distinct.
        op->ControlBlock()->SetCount(kCtl_PresetDepotIcon, 256);
        for (int i = 0; i < 256; ++i) op->ControlBlock()->SetValue(kCtl_PresetDepotIcon, 0, i * 3, i);
    }
    PresetDialogState loaded = State("Loaded", 1);
    loaded.iconChoice = kIconChoiceLoaded;
    const fs::path loadedPath = Save(op.get(), loaded);
    ASSERT_EQ(Corvane::LoadCVNPresetDescFromFile(&header, loadedPath.string().c_str()), IO_OK);
    // Pixel (5, 2) is entry 2 * 16 + 5 = 37, so its colour must be 37 * 3 = 111. Swapped
    // coordinates would read entry 82 and give 246.
    EXPECT_EQ(header.depotIcon(5, 2), COLORREF(37 * 3));
}

TEST_F(PresetSave, NamesAFileCanBeMadeOf) {
    struct Case {
        std::string text;
        bool valid;
    };
    // Path separators, a leading dot, control characters and an empty name are refused, while a
    // space inside a name is fine. The length limit lies between the last two generated names: 78
    // characters pass and 79 do not.
    const Case cases[] = {{"Smoke", true},
                          {"", false},
                          {"a/b", false},
                          {"a\\b", false},
                          {".hidden", false},
                          {"tab\there", false},
                          {std::string(78, 'x'), true},
                          {std::string(79, 'x'), false},
                          {"Below Ground", true}};
    for (const Case& c : cases) EXPECT_EQ(IsValidPresetName(c.text), c.valid) << c.text;
}

// Saves an icon operator and loads it into two ordinary ones, so the load has to change the kind
// of the target as well as its contents. Two targets are needed to show that they do not end up
// sharing ids.
TEST_F(PresetSave, LoadingTakesOverTheGraphWithIdsOfItsOwn) {
    auto icon = dataop_test::MakeIcon();
    {
        HoldSuspendGuard guard;
        auto* creator = static_cast<ReferenceTarget*>(CreateInstance(0x200, kOutputNewID));
        auto* reader = static_cast<ReferenceTarget*>(CreateInstance(0x200, kInputCustomID));
        dataop_test::AppendSubOperators(icon.get(), {creator, reader});
        Exposure(reader)->UpdateDataChannelLink(0, creator);
        Exposure(reader)->UpdateDataChannelLink(0, nullptr);
    }
    PresetDialogState saved = State("Smoke", 0, "Fire");
    saved.suffix = "*";
    const fs::path path = Save(icon.get(), saved);
    std::string category;
    PFPresetCustomDesc* desc = LoadDescriptor(path, &category);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(category, "Fire");

    auto first = Graph();
    auto second = Graph();
    theHold.Begin();
    first->ControlBlock()->SetValue(kCtl_Repeats, 0, 5);
    theHold.Accept("Edit");
    // Makes sure there is an undo step to lose, as the check for zero steps after the load would
    // otherwise prove nothing.
    ASSERT_GT(theHold.NumUndoSteps(), 0);
    // Emptied so that the entries checked at the end of the test can only come from the loads.
    ThePresetDialogState() = PresetDialogState{};
    ASSERT_TRUE(LoadPresetInto(first.get(), desc, category));
    // The descriptor is looked up afresh, which rebuilds the registry after the first load.
    ASSERT_TRUE(LoadPresetInto(second.get(), LoadDescriptor(path), category));
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    EXPECT_EQ(theHold.NumRedoSteps(), 0);

    for (PFDataOperator* op : {first.get(), second.get()}) {
        IParamBlock2* pb = op->ControlBlock();
        EXPECT_EQ(pb->GetInt(kCtl_IsPreset), 0);
        EXPECT_EQ(pb->GetInt(kCtl_IsIcon), 1) << "now an icon operator";
        // Called for its effect, not its result: the dialog template checked below is chosen
        // during this call.
        op->NumPViewParamBlocks();
        // Chosen on the class the rollouts open from (the Data Icon's now), not on the blocks' own.
        auto* cd = dynamic_cast<ClassDesc2*>(op->GetClassDesc());
        ASSERT_NE(cd, nullptr);
        EXPECT_EQ(cd->ClassID(), GetPFDataOperIconDesc()->ClassID());
        EXPECT_EQ(cd->GetParamBlockDescByID(kControlBlockID)->dlg_template, 406);
        // The target had two sub-operators of its own, so a load that added to the graph instead
        // of replacing it would give four.
        ASSERT_EQ(op->NumSubOperators(), 2);
        EXPECT_EQ(Exposure(op->GetSubOperator(1))->GetDataChannelLinkCreator(0), op->GetSubOperator(0));
        // The creator gets a new data handle on loading, and the reader's stored handle has to
        // follow it, or the two would no longer agree.
        EXPECT_EQ(Exposure(op->GetSubOperator(1))->GetLinkedDataHandle(0),
                  Exposure(op->GetSubOperator(0))->GetDataHandle());
        for (ParamID key : {kCtl_PrivateChannelID, kCtl_SelectionKey})
            EXPECT_NE(pb->GetInt(key), icon->ControlBlock()->GetInt(key)) << key;
    }
    // Differing from the saved operator is not enough: both loads could have been given the same
    // new value, so the two targets are compared with each other too.
    for (ParamID key : {kCtl_PrivateChannelID, kCtl_SelectionKey})
        EXPECT_NE(first->ControlBlock()->GetInt(key), second->ControlBlock()->GetInt(key));
    EXPECT_NE(Exposure(first->GetSubOperator(0))->GetDataHandle(),
              Exposure(second->GetSubOperator(0))->GetDataHandle());

    const PresetDialogState& state = ThePresetDialogState();
    EXPECT_EQ(state.iconChoice, kIconChoiceLoaded);
    EXPECT_EQ(state.name, "Smoke");
    EXPECT_EQ(state.kind, 0);
    EXPECT_TRUE(state.useSuffix);
    // The suffix is what the depot name "Smoke*" has beyond the name "Smoke".
    EXPECT_EQ(state.suffix, "*");
    EXPECT_EQ(state.category, "Fire");
    EXPECT_EQ(state.description, "About Smoke");

    // A depot name shorter than the name: no suffix, and nothing read past its end.
    PFPresetCustomDesc shorter(Class_ID(1, 0x1eb34200), Class_ID(0x74f93a02, 0x1eb34000), "Smoke", "Sm", "", "",
                               path.string(), false, nullptr, false);
    // The descriptor names the same file as before, so the graph loads normally and only the
    // shorter depot name makes a difference.
    auto third = Graph();
    ASSERT_TRUE(LoadPresetInto(third.get(), &shorter, ""));
    EXPECT_FALSE(ThePresetDialogState().useSuffix);
    EXPECT_EQ(ThePresetDialogState().suffix, "");
}

// Runs the load command with a file that is removed or overwritten after the chooser has listed
// it, so the failure comes at the last possible moment.
TEST_F(PresetSave, AVanishedOrDamagedPresetChangesNothing) {
    auto source = Graph();
    const fs::path path = Save(source.get(), State("Gone", 0));
    auto op = Graph();
    theHold.Begin();
    op->ControlBlock()->SetValue(kCtl_Repeats, 0, 6);
    theHold.Accept("Edit");
    const auto before = ControlValues(op.get());
    const int undo = theHold.NumUndoSteps();

    // Through the rollout's command: the warning, the chooser, then the file goes.
    std::vector<std::string> messages;
    // Answers OK to everything, which carries the command past the undo warning, and keeps the
    // texts so that their order can be checked.
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        messages.push_back(request.caption + ": " + request.text);
        return IDOK;
    });
    for (const char* damage : {"vanished", "damaged"}) {
        SCOPED_TRACE(damage);
        messages.clear();
        // Plays the user: picks the first entry, which is the one preset saved, spoils the file
        // and only then presses OK.
        ui::SetDialogResponder([&](const ui::DialogRequest& request) {
            HWND tree = GetDlgItem(request.dialog, kPresetTree);
            TreeView_SelectItem(tree, TreeView_GetRoot(tree));
            if (std::string(damage) == "vanished")
                fs::remove(path);
            else
                WriteBytes(path, "damaged");
            SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        // The first pass removes the file, so it is written again here for the chooser to have
        // something to list.
        if (!fs::exists(path)) Save(source.get(), State("Gone", 0));
        op->LoadPreset();
        EXPECT_EQ(messages, (std::vector<std::string>{
                                "Corvane: Caution: Load Preset operation will flush Undo/Redo buffer. Continue?",
                                "Load Preset: Cannot load preset Gone."}));
        EXPECT_EQ(ControlValues(op.get()), before);
        EXPECT_EQ(op->NumSubOperators(), 2);
        // The warning announces that the undo history will be flushed, yet a load that fails must
        // leave it alone. Only a successful load clears it.
        EXPECT_EQ(theHold.NumUndoSteps(), undo);
    }
}

// Saves a class preset and a data preset from an operator and from a test, then records what the
// chooser offers to each.
TEST_F(PresetSave, ATestIsOfferedTestPresetsOnly) {
    auto test = dataop_test::MakeTest();
    auto op = Graph();
    Save(op.get(), State("Operator Class", 1));
    Save(op.get(), State("Operator Data", 0, "Cat"));
    Save(test.get(), State("Test Class", 1));
    Save(test.get(), State("Test Data", 0, "Cat"));
    std::vector<std::vector<std::string>> offered;
    ui::SetMessageBoxResponder([](const ui::MessageBoxRequest&) { return IDOK; });
    ui::SetDialogResponder([&](const ui::DialogRequest& request) {
        HWND tree = GetDlgItem(request.dialog, kPresetTree);
        std::vector<std::string> names;
        // Walks the top level and one level below it. Entries of a category get two leading
        // spaces, so the flat list still shows what belongs to what.
        for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item)) {
            char buffer[64] = {};
            TVITEM data;
            data.mask = TVIF_TEXT | TVIF_HANDLE;
            data.hItem = item;
            data.pszText = buffer;
            data.cchTextMax = sizeof buffer;
            TreeView_GetItem(tree, &data);
            names.emplace_back(buffer);
            for (HTREEITEM child = TreeView_GetChild(tree, item); child; child = TreeView_GetNextSibling(tree, child)) {
                // The same structure and buffer serve every item, so each text has to be copied
                // into the list before the next call overwrites it.
                data.hItem = child;
                TreeView_GetItem(tree, &data);
                names.push_back(std::string("  ") + buffer);
            }
        }
        offered.push_back(names);
        // Cancelling ends the command without a load, since only the offered names matter here.
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    test->LoadPreset();
    op->LoadPreset();
    // Fatal on purpose: had a chooser not opened, the indexing below would run past the end of the
    // list.
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], (std::vector<std::string>{"Test Class", "Cat", "  Test Data"}));
    EXPECT_EQ(offered[1], (std::vector<std::string>{"Operator Class", "Cat", "  Operator Data"}));
}

// Needs no fixture, because it only reads files that already lie in the build folder. A failure
// here means that the build step did not write them or wrote them incompletely.
TEST(ExamplePresets, TheBuildWritesThemWithTheirStreams) {
    const fs::path folder = fs::path(ZAVA_BUILD_DIR) / "presets";
    for (const char* name : {"Gravity.pfp", "Examples/Launch.pfp", "Examples/Stop.pfp", "Examples/Below Ground.pfp"}) {
        SCOPED_TRACE(name);
        const fs::path path = folder / name;
        ASSERT_TRUE(fs::exists(path));
        IStorage* storage = nullptr;
        ASSERT_TRUE(SUCCEEDED(StgOpenStorage(WideFromUtf8(path.string()).c_str(), nullptr,
                                             STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage)));
        // Both streams have to be there: the description that the header is read from and the one
        // holding the preset itself.
        for (const std::wstring& stream :
             {std::wstring(Corvane::FileTexts::kPresetDescStreamName), Corvane::FileTexts::PresetStreamName()}) {
            IStream* s = nullptr;
            EXPECT_TRUE(
                SUCCEEDED(storage->OpenStream(stream.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)));
            // The check above is not fatal, so the stream may still be null here.
            if (s) s->Release();
        }
        storage->Release();
        Corvane::CVNPresetDesc header;
        ASSERT_EQ(Corvane::LoadCVNPresetDescFromFile(&header, path.string().c_str()), IO_OK);
        // Only the preset at the top of the folder is meant for the depot; those in the Examples
        // category are not.
        EXPECT_EQ(header.m_showInDepot, std::string(name) == "Gravity.pfp");
    }
}

}  // namespace

namespace {

// Save Preset through the rollout's command: each answer of the user and the
// message it brings, the dialog coming back with what was typed.
TEST_F(PresetSave, TheSaveCommandsMessages) {
    // The operator is locked with a password, so each save first opens dialog 101 and reaches the
    // save dialog, 420, only when the password is right. The queues below script the user's
    // answers, and the recorded names and messages show what the command did with them.
    auto op = Graph();
    ASSERT_TRUE(op->SetDataViewPassword("Secret"));
    {
        HoldSuspendGuard guard;
        op->ControlBlock()->SetValue(kCtl_DataViewLocked, 0, 1);
    }
    // One step of the user: the password typed, or the entries of dialog 420 and OK.
    struct Entry {
        // The defaults let an entry be written with just a name, which makes it a class preset
        // without a category.
        Entry(std::string name, int kind = 1, std::string category = {})
            : name(std::move(name)), kind(kind), category(std::move(category)) {}
        std::string name;
        int kind;
        std::string category;
    };
    std::deque<std::string> passwords;
    std::deque<Entry> entries;
    std::vector<std::string> shownNames;  // what dialog 420 showed when it opened
    std::vector<std::string> messages;
    std::deque<int> answers;  // to Yes/No questions
    bool pictureTaken = false;
    ui::SetDialogResponder([&](const ui::DialogRequest& request) {
        if (request.templateId == 101) {
            // A password asked for when none is queued means that the command opened the dialog
            // once too often.
            ASSERT_FALSE(passwords.empty());
            SetDlgItemText(request.dialog, 1000, passwords.front().c_str());
            passwords.pop_front();
            SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return;
        }
        ASSERT_EQ(request.templateId, 420);
        EXPECT_EQ(request.caption, "Save Data Operator Preset");
        // Read before anything is typed, so it shows what the dialog kept from the previous
        // attempt.
        shownNames.push_back(GetWindowTextString(GetDlgItem(request.dialog, 1083)));
        if (!pictureTaken)
            pictureTaken =
                ui::WriteWindowPng(request.dialog, (TestFolder::Process() / "dataop-save-preset.png").string());
        // With no entries left the user gives up. This ends the steps in which each entry is
        // refused, as the dialog would otherwise keep coming back.
        if (entries.empty()) {
            SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
        // A copy, because pop_front destroys the element that a reference would point to.
        const Entry e = entries.front();
        entries.pop_front();
        SetDlgItemText(request.dialog, 1083, e.name.c_str());
        SetDlgItemText(request.dialog, 1085, e.category.c_str());
        // Button 1371 stands for kind 1 and 1370 for kind 0.
        CheckRadioButton(request.dialog, 1370, 1371, e.kind == 1 ? 1371 : 1370);
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest& request) {
        EXPECT_EQ(request.caption, "Save Data Operator Preset");
        messages.push_back(request.text);
        if (request.style & MB_YESNO) {
            // An unexpected question is answered No, so it cannot replace a file unnoticed.
            const int answer = answers.empty() ? IDNO : answers.front();
            if (!answers.empty()) answers.pop_front();
            return answer;
        }
        return IDOK;
    });
    // Clears only what was recorded. The passwords, entries and answers are set by each step
    // before it calls this.
    auto save = [&] {
        messages.clear();
        shownNames.clear();
        op->SavePreset();
    };

    // A wrong password (letter case counts) ends it before the dialog.
    passwords = {"secret"};
    save();
    EXPECT_EQ(messages, (std::vector<std::string>{"Invalid password."}));
    EXPECT_TRUE(shownNames.empty());

    // Empty and invalid names bring the dialog back with the entry kept.
    passwords = {"Secret"};
    // Three refused entries bring three messages but four openings of the dialog: the first shows
    // the empty starting name, each later one the name just refused, and the fourth is cancelled
    // because the queue is empty.
    entries = {{""}, {"../escape"}, {".hidden"}};
    save();
    EXPECT_EQ(messages, (std::vector<std::string>(3, "Invalid preset/operator name. Cannot save preset.")));
    EXPECT_EQ(shownNames, (std::vector<std::string>{"", "", "../escape", ".hidden"}));

    // A category folder that cannot be made (a file of that name is in the way).
    WriteBytes(config.Folder("zero") / "Blocked", "a file");
    passwords = {"Secret"};
    entries = {{"Smoke", 0, "Blocked"}};
    save();
    EXPECT_EQ(messages, (std::vector<std::string>{"Cannot create Category folder."}));

    // Written; then replacing it answered No (the dialog again), then Yes.
    passwords = {"Secret"};
    entries = {{"Smoke", 1}};
    save();
    EXPECT_EQ(messages, (std::vector<std::string>{"Preset file created."}));
    const fs::path path = config.Folder("zero") / "Smoke.pfp";
    ASSERT_TRUE(fs::exists(path));
    passwords = {"Secret"};
    // Answering No returns to the dialog, so a second entry is needed to get to the question again
    // and answer it Yes.
    entries = {{"Smoke", 1}, {"Smoke", 1}};
    answers = {IDNO, IDYES};
    save();
    const std::string question = "Smoke preset already exists.\nDo you want to replace it?";
    EXPECT_EQ(messages, (std::vector<std::string>{question, question, "Preset file created."}));
    // The first opening shows the name from the previous save, the second the entry kept after the
    // No.
    EXPECT_EQ(shownNames, (std::vector<std::string>{"Smoke", "Smoke"}));
    EXPECT_TRUE(pictureTaken);

    // A failed write keeps the file and says so.
    static FailingItemDesc failingDesc;
    constexpr int kFailingModule = 9003;
    GetClassDirectory().AddClass(&failingDesc, kFailingModule, true);
    // Comes last in the test because the item stays in the graph and makes every further save
    // fail.
    dataop_test::AppendSubOperators(op.get(), {new FailingItem});
    const std::string before = Bytes(path);
    passwords = {"Secret"};
    entries = {{"Smoke", 1}};
    answers = {IDYES};
    save();
    // The question comes before the write, so the user has already agreed to the replacement when
    // it fails, and the old file must survive even then.
    EXPECT_EQ(messages, (std::vector<std::string>{question, "Cannot create preset file."}));
    EXPECT_EQ(Bytes(path), before);
    GetClassDirectory().RemoveDllClasses(kFailingModule);
}

}  // namespace
