// The preset classes: a preset class's descriptor answers, its creation with
// the file gone, two creations from one file with ids of their own, the
// "Data Preset" entries through the preset chooser with the follow-up command
// of a cancelled creation, the seeding of a fresh user's preset folder, and
// the real module loaded with preset folders that hold a preset class, a
// class id of the module's own and a damaged file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/HostCommand.h"
#include "core/ICVNDataCreator.h"
#include "core/ICVNDataExposure.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/operator/DataViewConfiguration.h"
#include "dataoperator/presets/PFPresetDummyDesc.h"
#include "dataoperator/presets/PFPresetRegistry.h"
#include "dataoperator/presets/SelectPresetDialog.h"
#include "host/base/IdleQueue.h"
#include "host/object/DllDir.h"
#include "host/particles/PFNotifications.h"
#include "host/scene/Interface.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "tests/support/ProgramRun.h"
#include "tests/dataoperator/presetscan/PresetTestSupport.h"
#include "tests/support/TestFolder.h"

using namespace RADudeda;
using namespace preset_test;
namespace fs = std::filesystem;

namespace {

// Second words match in both ids, so the first words tell the two sub-operator classes apart. This
// one also serves the fixture as the probe for whether the sub-operator module is loaded.
constexpr Class_ID kOutputNewID(0x43ca0706, 0x21083d00);
constexpr Class_ID kInputCustomID(0x43ca0702, 0x21083d00);

// Built from the build directory, so the tests load the modules of this very build. The fixture
// takes one module from here, while the module test hands the whole folder to the commands.
const fs::path kPlugins = fs::path(ZAVA_BUILD_DIR) / "plugins";

// The result is used without a null check by the callers, so the item must be a sub-operator that
// offers this interface, as the Output New and the Input Custom do.
ICVNDataExposure* Exposure(ReferenceTarget* item) {
    return static_cast<ICVNDataExposure*>(item->GetInterface(CVNDATAEXPOSURE_INTERFACE));
}

// A void pointer carries no type for dynamic_cast to test, so it is first read as Animatable,
// which must be what the creation returned. An object of another class then gives null, which the
// callers assert against.
PFDataOperator* Made(void* object) { return dynamic_cast<PFDataOperator*>(static_cast<Animatable*>(object)); }

class PresetClasses : public ::testing::Test {
protected:
    // The module is loaded once for the suite, and only when its class is not filed yet, because a
    // loaded module stays for the life of the process and another test may have brought it in.
    static void SetUpTestSuite() {
        if (!GetClassDirectory().FindClass(0x200, kOutputNewID))
            GetDllDir().LoadADll((kPlugins / "CorvaneSubops.so").c_str());
    }
    void SetUp() override { ASSERT_NE(GetClassDirectory().FindClass(0x200, kOutputNewID), nullptr); }
    // A responder can capture a test's locals by reference, so it has to go before the next test
    // could open a dialog. Resetting the hold keeps undo state from leaking into that test as
    // well.
    void TearDown() override {
        ui::ClearResponders();
        theHold.Reset();
    }

    // An operator holding an Output New and an Input Custom that reads it.
    dataop_test::HostPtr<PFDataOperator> GraphOperator() {
        auto op = dataop_test::MakeOperator();
        auto* creator = static_cast<ReferenceTarget*>(CreateInstance(0x200, kOutputNewID));
        auto* reader = static_cast<ReferenceTarget*>(CreateInstance(0x200, kInputCustomID));
        // Both sub-operators join the operator before any link is set, so the reader and its
        // creator already sit in the same graph when the channel is connected.
        dataop_test::AppendSubOperators(op.get(), {creator, reader});
        HoldSuspendGuard guard;
        Exposure(reader)->UpdateDataChannelLink(0, creator);
        // The update with null does not undo the link made just above:
        // TwoCreationsFromOneFileHaveIdsOfTheirOwn still finds the creator behind input 0 of the
        // reader in an operator built here.
        Exposure(reader)->UpdateDataChannelLink(0, nullptr);
        return op;
    }

    // As a member this lives from before SetUp until after TearDown, so it covers each preset a
    // fixture test writes. The tests outside the fixture open a scope of their own for it around
    // their WritePreset calls.
    ModuleClassesFiled classes;
};

TEST_F(PresetClasses, ACustomDescriptorAnswersFromItsHeaderAndFolder) {
    struct Case {
        const char* label;
        Class_ID type;
        bool secondFlag;
        std::string category;
        bool isPublic;
        const char* shownCategory;
    };
    // Only the icon kinds are public, and only they show a category: the fixed one when the header
    // names none, otherwise the header's. So an icon with "Fire" shows "Fire", while a plain
    // operator shows an empty string.
    const Case cases[] = {
        {"operator", kOperatorType, false, "", false, ""},
        {"icon", kOperatorIconType, false, "", true, "Riredove Zava"},
        {"test", kTestType, false, "", false, ""},
        {"test icon", kTestIconType, true, "", true, "Riredove Zava"},
        {"icon in a category", kOperatorIconType, false, "Fire", true, "Fire"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The path leads nowhere on purpose: the answers must come from the values given here,
        // without reading the file. The last argument is the first header flag, so the one case
        // with a category is also the one where that flag is false.
        PFPresetCustomDesc desc(Class_ID(0x42, kPresetClassWord), c.type, "Smoke", "Smoke*", c.category, "Grey smoke",
                                "/nowhere/Smoke.pfp", c.secondFlag, nullptr, c.category.empty());
        EXPECT_EQ(desc.IsPublic() != 0, c.isPublic);
        EXPECT_STREQ(desc.ClassName(), "Smoke");
        EXPECT_STREQ(desc.InternalName(), "Smoke");
        EXPECT_EQ(desc.SuperClassID(), SClass_ID(0x50));
        EXPECT_EQ(desc.ClassID(), Class_ID(0x42, kPresetClassWord));
        EXPECT_EQ(desc.SubClassID(), c.type);
        EXPECT_STREQ(desc.Category(), c.shownCategory);
        const char* text = nullptr;
        // Execute takes its out pointers as integers and returns 1 when it has filled them, 0 when
        // it has no answer. The text pointer is reused, so the return value is asserted before
        // each read.
        ASSERT_EQ(desc.Execute(781, reinterpret_cast<ULONG_PTR>(&text)), 1);
        EXPECT_STREQ(text, "Grey smoke");
        ASSERT_EQ(desc.Execute(782, reinterpret_cast<ULONG_PTR>(&text)), 1);
        EXPECT_STREQ(text, "Smoke*");
        ASSERT_EQ(desc.Execute(784, reinterpret_cast<ULONG_PTR>(&text)), 1);
        EXPECT_STREQ(text, c.category.c_str());
        bool flag = false;
        ASSERT_EQ(desc.Execute(783, reinterpret_cast<ULONG_PTR>(&flag)), 1);
        EXPECT_TRUE(flag);
        // The flag starts as the opposite of the expected answer, so an Execute that returns 1
        // without writing anything fails. With "Fire" it starts true and must come back false.
        flag = !c.category.empty();
        ASSERT_EQ(desc.Execute(881, reinterpret_cast<ULONG_PTR>(&flag)), 1);
        EXPECT_EQ(flag, c.category.empty()) << "the first header flag";
        HBITMAP image = nullptr, mask = nullptr;
        ASSERT_EQ(desc.Execute(787, reinterpret_cast<ULONG_PTR>(&image), reinterpret_cast<ULONG_PTR>(&mask)), 1);
        EXPECT_NE(image, nullptr) << "bitmap 402 when the header gave none";
        EXPECT_NE(mask, nullptr);
        // Commands the descriptor does not know must return 0, including the neighbours of those
        // it answers.
        for (int other : {785, 786, 780, 0})
            EXPECT_EQ(desc.Execute(other, reinterpret_cast<ULONG_PTR>(&flag)), 0) << other;
        EXPECT_EQ(desc.Execute(781, 0), 0) << "no out pointer";
        // The image command needs both out pointers; an image pointer alone is refused.
        EXPECT_EQ(desc.Execute(787, reinterpret_cast<ULONG_PTR>(&image), 0), 0);
    }
}

TEST_F(PresetClasses, TheFixedPresetDescriptors) {
    // A null depotName, depotCategory or description means the descriptor must answer 0 to that
    // command. The two class words are paired with fixed second words in the loop, one for class
    // ids and another for sub-class ids.
    struct Case {
        ClassDesc* cd;
        ULONG classWord;
        ULONG subClassWord;
        const char* internalName;
        const char* className;
        bool isPublic;
        bool offered;
        const char* depotName;
        const char* depotCategory;
        const char* description;
    };
    // Only the two dummy entries for operators and tests are offered and carry depot texts. The
    // dummy icon entry is the reverse: it is public, but not offered and without texts.
    const Case cases[] = {
        {GetPFPresetOperatorDesc(), 0x73626c05, 0x74f93a02, "PresetOperator", "Data Operator", false, false, nullptr,
         nullptr, nullptr},
        {GetPFPresetOperIconDesc(), 0x73626c06, 0x74f93a03, "PresetOperIcon", "Data Icon", false, false, nullptr,
         nullptr, nullptr},
        {GetPFPresetTestDesc(), 0x73626c07, 0x74f93a04, "PresetTest", "Data Test", false, false, nullptr, nullptr,
         nullptr},
        {GetPFPresetTestIconDesc(), 0x73626c08, 0x74f93a05, "PresetTestIcon", "Test Icon", false, false, nullptr,
         nullptr, nullptr},
        {GetPFPresetDummyOperatorDesc(), 0x73626c09, 0x74f93a02, "PresetDummyOperator", "Data Preset", false, true,
         "Data Preset*", "Operator", "Data Preset loads predefined Data Operators. "},
        {GetPFPresetDummyOperIconDesc(), 0x73626c0a, 0x74f93a03, "PresetDummyOperIcon", "Data Preset", true, false,
         nullptr, nullptr, nullptr},
        {GetPFPresetDummyTestDesc(), 0x73626c0b, 0x74f93a04, "PresetDummyTest", "Data Preset Test", false, true,
         "Data Preset*", "Riredove Zava", "Data Presetloads predefined Data Tests. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.internalName);
        EXPECT_EQ(c.cd->ClassID(), Class_ID(c.classWord, 0x1eb34200));
        EXPECT_EQ(c.cd->SubClassID(), Class_ID(c.subClassWord, 0x1eb34000));
        EXPECT_EQ(c.cd->SuperClassID(), SClass_ID(0x50));
        EXPECT_STREQ(c.cd->InternalName(), c.internalName);
        EXPECT_STREQ(c.cd->ClassName(), c.className);
        EXPECT_STREQ(c.cd->Category(), "Riredove Zava");
        EXPECT_EQ(c.cd->IsPublic() != 0, c.isPublic);
        EXPECT_EQ(c.cd->InitialRollupPageState(), DWORD(0x7fffffff));
        // Starting from the opposite of the expected value makes a descriptor that returns 1 but
        // leaves the flag alone fail.
        bool offered = !c.offered;
        ASSERT_EQ(c.cd->Execute(783, reinterpret_cast<ULONG_PTR>(&offered)), 1);
        EXPECT_EQ(offered, c.offered);
        const char* text = nullptr;
        EXPECT_EQ(c.cd->Execute(782, reinterpret_cast<ULONG_PTR>(&text)), c.depotName ? 1 : 0);
        if (c.depotName) {
            EXPECT_STREQ(text, c.depotName);
        }
        EXPECT_EQ(c.cd->Execute(784, reinterpret_cast<ULONG_PTR>(&text)), c.depotCategory ? 1 : 0);
        if (c.depotCategory) {
            EXPECT_STREQ(text, c.depotCategory);
        }
        EXPECT_EQ(c.cd->Execute(781, reinterpret_cast<ULONG_PTR>(&text)), c.description ? 1 : 0);
        if (c.description) {
            // A search backwards from position 0 can match only at the start, so this is a prefix
            // test: the description may go on after the expected words.
            EXPECT_EQ(std::string(text).rfind(c.description, 0), 0u) << text;
        }
        HBITMAP image = nullptr, mask = nullptr;
        ASSERT_EQ(c.cd->Execute(787, reinterpret_cast<ULONG_PTR>(&image), reinterpret_cast<ULONG_PTR>(&mask)), 1);
        EXPECT_NE(image, nullptr);
        EXPECT_NE(mask, nullptr);
        // The first header flag belongs to presets read from files; the fixed descriptors have no
        // header and must refuse the command.
        EXPECT_EQ(c.cd->Execute(881, reinterpret_cast<ULONG_PTR>(&offered)), 0);
    }
    // The four preset operator classes make empty preset operators of their kind.
    for (int i = 0; i < 4; ++i) {
        // The order matters to the checks below: odd indexes are icons and indexes from 2 up are
        // tests. Index 2, for example, must be a test without the icon flag, and index 3 has both.
        ClassDesc* cd = std::vector<ClassDesc*>{GetPFPresetOperatorDesc(), GetPFPresetOperIconDesc(),
                                                GetPFPresetTestDesc(), GetPFPresetTestIconDesc()}[std::size_t(i)];
        dataop_test::HostPtr<PFDataOperator> op(Made(cd->Create(FALSE)));
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->ClassID(), cd->ClassID());
        IParamBlock2* pb = op->ControlBlock();
        ASSERT_NE(pb, nullptr);
        EXPECT_EQ(pb->GetInt(kCtl_IsIcon) != 0, (i & 1) != 0);
        EXPECT_EQ(pb->GetInt(kCtl_IsTest) != 0, i >= 2);
        EXPECT_EQ(pb->GetInt(kCtl_IsPreset), 1);
        EXPECT_EQ(pb->GetInt(kCtl_ColorCoordinated), 1);
        EXPECT_EQ(pb->GetInt(kCtl_AutoUpdate), 1);
        EXPECT_NE(op->ParametersBlock(), nullptr);
    }
}

TEST_F(PresetClasses, AClassWhoseFileHasGoneMakesAnEmptyPresetOperatorWithoutIcon) {
    // The made id drops the icon part of the kind: both operator kinds fall back to the preset
    // operator class and both test kinds to the preset test class.
    struct Case {
        Class_ID type;
        Class_ID made;
    };
    const Case cases[] = {{kOperatorType, Class_ID(0x73626c05, 0x1eb34200)},
                          {kOperatorIconType, Class_ID(0x73626c05, 0x1eb34200)},
                          {kTestType, Class_ID(0x73626c07, 0x1eb34200)},
                          {kTestIconType, Class_ID(0x73626c07, 0x1eb34200)}};
    PresetConfig config;
    for (const Case& c : cases) {
        // Written, registered, then deleted; and a damaged file in its place.
        const fs::path path = config.Folder("zero") / "Gone.pfp";
        WritePreset(path, {true, 0x55, c.type});
        // The descriptor is built while the file still exists and is removed from under it
        // afterwards, so it is Create that meets the missing file.
        PFPresetCustomDesc desc(Class_ID(0x55, kPresetClassWord), c.type, "Gone", "Gone", "", "", path.string(), false,
                                nullptr, true);
        fs::remove(path);
        dataop_test::HostPtr<PFDataOperator> gone(Made(desc.Create(FALSE)));
        ASSERT_NE(gone, nullptr);
        EXPECT_EQ(gone->ClassID(), c.made);
        EXPECT_EQ(gone->NumSubOperators(), 0);
        // The same descriptor is used again, now with a file that exists but cannot be read as a
        // preset. It must end in the same empty operator as the missing file.
        WriteBytes(path, "damaged");
        // Cleared here so that the check below sees only the records of the creation from the
        // damaged file. Log records are allowed, but none may be flagged for a dialog.
        GetHostLog().Clear();
        dataop_test::HostPtr<PFDataOperator> damaged(Made(desc.Create(FALSE)));
        ASSERT_NE(damaged, nullptr);
        EXPECT_EQ(damaged->ClassID(), c.made);
        for (const LogRecord& r : GetHostLog().Entries()) EXPECT_FALSE(r.dialogFlag) << r.text;
    }
}

TEST_F(PresetClasses, TwoCreationsFromOneFileHaveIdsOfTheirOwn) {
    PresetConfig config;
    config.Name({"zero"});
    auto saved = GraphOperator();
    // The first header value makes this a preset class rather than a data preset, so discovery
    // files a descriptor for it in the group of the first named folder, which is read back as
    // group 0.
    WritePreset(config.Folder("zero") / "Graph.pfp", {true, 0x66}, saved.get());
    PFPresetRegistry found;
    DiscoverPresets(found);
    ASSERT_EQ(found.Group(0)->Count(), 1);
    PFPresetCustomDesc* desc = (*found.Group(0))[0];

    dataop_test::HostPtr<PFDataOperator> first(Made(desc->Create(FALSE)));
    dataop_test::HostPtr<PFDataOperator> second(Made(desc->Create(FALSE)));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const PFDataOperator* ops[3] = {saved.get(), first.get(), second.get()};
    // Each id is compared over the pairs 0-1, 0-2 and 1-2. The saved operator takes part because a
    // creation that kept the ids stored in the file would clash with it, even if the two creations
    // differed from each other.
    for (ParamID key : {kCtl_PrivateChannelID, kCtl_SelectionKey})
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b)
                EXPECT_NE(ops[a]->ControlBlock()->GetInt(key), ops[b]->ControlBlock()->GetInt(key))
                    << key << " " << a << b;
    int handles[3];
    for (int i = 0; i < 3; ++i) {
        // The array holds const pointers for the comparisons above, while walking the
        // sub-operators needs a non-const operator. Nothing is changed through it.
        auto* op = const_cast<PFDataOperator*>(ops[i]);
        ASSERT_EQ(op->NumSubOperators(), 2);
        ReferenceTarget* creator = op->GetSubOperator(0);
        ReferenceTarget* reader = op->GetSubOperator(1);
        handles[i] = Exposure(creator)->GetDataHandle();
        // Each graph's reader follows its own creator.
        EXPECT_EQ(Exposure(reader)->GetDataChannelLinkCreator(0), creator) << i;
        // The link is checked by creator and by handle. A reader that still followed the saved
        // graph would report handles[0] here instead of its own creator's handle.
        EXPECT_EQ(Exposure(reader)->GetLinkedDataHandle(0), handles[i]) << i;
    }
    EXPECT_NE(handles[0], handles[1]);
    EXPECT_NE(handles[0], handles[2]);
    EXPECT_NE(handles[1], handles[2]);
}

// The item texts of a tree: top level, with each node's children after " > ".
std::vector<std::string> TreeTexts(HWND tree) {
    std::vector<std::string> texts;
    auto text = [&](HTREEITEM item) {
        char buffer[128] = {};
        TVITEM data;
        data.mask = TVIF_TEXT | TVIF_HANDLE;
        data.hItem = item;
        data.pszText = buffer;
        // The size handed over is the whole buffer, so a longer text is cut to fit. The zeroed
        // buffer makes a failed read come out as an empty string.
        data.cchTextMax = sizeof buffer;
        TreeView_GetItem(tree, &data);
        return std::string(buffer);
    };
    for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item)) {
        std::string line = text(item);
        for (HTREEITEM child = TreeView_GetChild(tree, item); child; child = TreeView_GetNextSibling(tree, child))
            line += " > " + text(child);
        texts.push_back(line);
    }
    return texts;
}

// A category is compared before its children, so the first match in display order wins when a name
// occurs twice. Null means no such item, and selecting null in a tree view clears the selection.
HTREEITEM FindItem(HWND tree, const std::string& wanted) {
    for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item)) {
        char buffer[128] = {};
        TVITEM data;
        data.mask = TVIF_TEXT | TVIF_HANDLE;
        data.hItem = item;
        data.pszText = buffer;
        data.cchTextMax = sizeof buffer;
        TreeView_GetItem(tree, &data);
        if (wanted == buffer) return item;
        for (HTREEITEM child = TreeView_GetChild(tree, item); child; child = TreeView_GetNextSibling(tree, child)) {
            // Only the item handle changes for the children; the mask, buffer and size set for the
            // parent still hold, and each read overwrites the previous text in the buffer.
            data.hItem = child;
            TreeView_GetItem(tree, &data);
            if (wanted == buffer) return child;
        }
    }
    return nullptr;
}

TEST_F(PresetClasses, DataPresetEntriesThroughTheChooser) {
    PresetConfig config;
    config.Name({"zero"});
    auto graph = GraphOperator();
    // The five presets differ in header flag, kind and folder so that each entry's list can be
    // told apart: Gravity is a preset class, Check is a test, Flame is an icon, and Loose sits
    // outside any category.
    WritePreset(config.Folder("zero") / "Fire" / "Smoke.pfp", {false, 0x71, kOperatorType, "Smoke", "Grey smoke"},
                graph.get());
    WritePreset(config.Folder("zero") / "Fire" / "Flame.pfp", {false, 0x72, kOperatorIconType});
    WritePreset(config.Folder("zero") / "Gravity.pfp", {true, 0x73});
    WritePreset(config.Folder("zero") / "Tests" / "Check.pfp", {false, 0x74, kTestType});
    WritePreset(config.Folder("zero") / "Loose.pfp", {false, 0x75});

    // What the user does in the chooser.
    enum class Act { Preset, Category, Nothing, Cancel };
    // The responder reads this by reference, so setting it before a Create decides how the next
    // chooser is answered. The shown texts and the description travel back the same way.
    Act act = Act::Preset;
    std::vector<std::string> shown;
    std::string description;
    bool pictureTaken = false;
    ui::SetDialogResponder([&](const ui::DialogRequest& request) {
        // A failing ASSERT leaves only the lambda, not the test, so the checks after Create still
        // run.
        ASSERT_EQ(request.templateId, kSelectPresetDialog);
        EXPECT_EQ(request.caption, "Select Data Preset To Load");
        HWND tree = GetDlgItem(request.dialog, kPresetTree);
        shown = TreeTexts(tree);
        if (act == Act::Preset) TreeView_SelectItem(tree, FindItem(tree, "Smoke"));
        if (act == Act::Category) TreeView_SelectItem(tree, FindItem(tree, "Fire"));
        // Read after the selection has been made, so it holds the text the chooser shows for that
        // item, or for no selection at all.
        description = GetWindowTextString(GetDlgItem(request.dialog, kPresetDescription));
        if (!pictureTaken) {
            pictureTaken =
                ui::WriteWindowPng(request.dialog, (TestFolder::Process() / "dataop-preset-chooser.png").string());
            EXPECT_TRUE(pictureTaken);
        }
        // The same message a real button click sends, so the dialog closes through its own command
        // handling.
        SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(act == Act::Cancel ? IDCANCEL : IDOK, BN_CLICKED), 0);
    });

    // OK on a preset gives its graph; the operator entry lists data presets of operator kinds only.
    dataop_test::HostPtr<PFDataOperator> chosen(Made(GetPFPresetDummyOperatorDesc()->Create(FALSE)));
    ASSERT_NE(chosen, nullptr);
    // Gravity is missing because it is a preset class, and Check because it is a test. The icon
    // Flame does count as an operator kind.
    EXPECT_EQ(shown, (std::vector<std::string>{"Loose", "Fire > Flame > Smoke"}));
    EXPECT_EQ(description, "Grey smoke");
    EXPECT_EQ(chosen->NumSubOperators(), 2);
    EXPECT_NE(chosen->ControlBlock()->GetInt(kCtl_SelectionKey), graph->ControlBlock()->GetInt(kCtl_SelectionKey));

    // The other entries' lists.
    act = Act::Cancel;
    // The responder records the tree before it cancels, so the list is still available here. The
    // operator is held by a temporary and released at the end of the statement.
    dataop_test::HostPtr<PFDataOperator>(Made(GetPFPresetDummyTestDesc()->Create(FALSE)));
    EXPECT_EQ(shown, (std::vector<std::string>{"Tests > Check"}));
    dataop_test::HostPtr<PFDataOperator>(Made(GetPFPresetDummyOperIconDesc()->Create(FALSE)));
    EXPECT_EQ(shown, (std::vector<std::string>{"Fire > Flame"}));
    // The two cancelled creations above may have queued their follow-up command; left in the queue
    // it would be counted in the first round below.
    ClearIdleTasks();

    // Cancel, a category or nothing: an empty preset operator, and command 166
    // once, after the last resume, on the host's thread.
    int runs = 0;
    // Starts true so that a command that never ran cannot pass for one that ran after the last
    // resume.
    bool suspendedWhenRun = true;
    std::thread::id ranOn;
    GetCOREInterface()->SetHostCommand(kDepotCancelHostCommand, [&] {
        ++runs;
        ranOn = std::this_thread::get_id();
        suspendedWhenRun = IsParticleFlowNotificationSuspended();
    });
    for (Act a : {Act::Cancel, Act::Category, Act::Nothing}) {
        SCOPED_TRACE(int(a));
        act = a;
        runs = 0;
        // Suspending twice shows that the count matters: the first resume takes it from 2 to 1 and
        // the command must still wait, the second takes it to 0 and lets it run at the next idle
        // time.
        SuspendParticleFlowNotification();
        SuspendParticleFlowNotification();
        dataop_test::HostPtr<PFDataOperator> empty(Made(GetPFPresetDummyOperatorDesc()->Create(FALSE)));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->ClassID(), Class_ID(0x73626c05, 0x1eb34200));
        EXPECT_EQ(empty->NumSubOperators(), 0);
        if (a == Act::Category) {
            EXPECT_EQ(description, "None");
        }
        RunIdleTasks();
        ResumeParticleFlowNotification();
        RunIdleTasks();
        EXPECT_EQ(runs, 0) << "still suspended";
        ResumeParticleFlowNotification();
        EXPECT_EQ(runs, 0) << "waits for the host to be idle";
        RunIdleTasks();
        EXPECT_EQ(runs, 1);
        EXPECT_FALSE(suspendedWhenRun);
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        // A further idle pass must find nothing left, which shows that the command does not queue
        // itself again.
        RunIdleTasks();
        EXPECT_EQ(runs, 1);
    }
    // The command captured locals of this test by reference, so it is replaced by an empty one
    // before they go out of scope.
    GetCOREInterface()->SetHostCommand(kDepotCancelHostCommand, [] {});
    // The filters are shared by the whole process; the default value keeps this test's choices
    // from reaching a later chooser.
    ThePresetFilters() = PresetFilters{};
}

TEST(PresetSeeding, AFreshUserGetsTheExamplesOnce) {
    PresetConfig config;
    const fs::path examples = config.Folder("examples");
    {
        ModuleClassesFiled classes;
        WritePreset(examples / "Gravity.pfp", {true, 0x81});
        WritePreset(examples / "Examples" / "Launch.pfp", {false, 0x82});
    }
    SetExamplePresetFolder(examples.string() + "/");
    const fs::path target = DefaultPresetDirectory();
    // Seeding depends on whether this folder exists, so a leftover would make the next check
    // meaningless.
    ASSERT_FALSE(fs::exists(target));

    EXPECT_TRUE(SeedDefaultPresetFolder());
    EXPECT_TRUE(fs::exists(target / "Gravity.pfp"));
    EXPECT_TRUE(fs::exists(target / "Examples" / "Launch.pfp"));
    EXPECT_EQ(fs::file_size(target / "Gravity.pfp"), fs::file_size(examples / "Gravity.pfp"));

    // The user deletes an example; it does not come back.
    fs::remove(target / "Gravity.pfp");
    // The folder exists now, and that alone stops the seeding, although one of the examples is
    // missing from it.
    EXPECT_FALSE(SeedDefaultPresetFolder());
    EXPECT_FALSE(fs::exists(target / "Gravity.pfp"));
    EXPECT_TRUE(fs::exists(target / "Examples" / "Launch.pfp"));

    // A configured folder is the user's own: never made or filled.
    fs::remove_all(target);
    config.Name({"mine"});
    // The default folder was removed first, so only the configured name can hold the seeding back
    // here.
    EXPECT_FALSE(SeedDefaultPresetFolder());
    EXPECT_FALSE(fs::exists(config.Folder("mine")));
    EXPECT_FALSE(fs::exists(target));
    // The examples folder is a process-wide setting and would otherwise keep pointing at this
    // test's files.
    SetExamplePresetFolder("");
}

// The real module, loaded by the program's commands with preset folders that
// hold a preset class, a data preset, a preset taking the Data Operator's
// class id and a damaged file.
TEST(PresetModule, LoadsWithItsPresetClassAndReportsTheRest) {
    // The commands load the plug-in folder as a fresh program does. When an
    // earlier test of this program has loaded a module (which then stays,
    // as in the host), the test runs in a child of its own.
    if (GetDllDir().Count() > 0) {
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        // The process id keeps the capture files of test programs running side by side apart.
        const std::string capture =
            (TestFolder::Process() / ("presetmodule-" + std::to_string(getpid()))).string();
        // The filter runs this one test in a new process, where no module is loaded yet, so the
        // child passes over this branch and does the real work.
        ProgramRun::Result child =
            ProgramRun::Run({self, "--gtest_filter=PresetModule.LoadsWithItsPresetClassAndReportsTheRest"}, capture);
        EXPECT_TRUE(child.Exited(0)) << child.out << child.Describe();
        // A filter that matches nothing also exits with 0, so the output must show that one test
        // really ran and passed.
        EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
        fs::remove(capture + ".out");
        fs::remove(capture + ".err");
        return;
    }
    PresetConfig config;
    config.Name({"zero"});
    const fs::path zero = config.Folder("zero");
    {
        ModuleClassesFiled classes;
        WritePreset(zero / "Gravity.pfp", {true, 0x900});
        // This id is already taken by a class of the module, so the preset is readable but must
        // not be filed as a class. The presets report has to name that reason.
        WritePreset(zero / "Fixed.pfp", {true, 0x73626c01});
        WritePreset(zero / "Fire" / "Smoke.pfp", {false, 0x901});
    }
    WriteBytes(zero / "Bad.pfp", "not a preset");

    std::ostringstream out, err;
    EXPECT_EQ(RunClassesCommand({"--plugins", kPlugins.string()}, out, err), 0) << out.str();
    const std::string classes = out.str();
    const auto module = classes.find("Module CorvaneKestrum.so");
    ASSERT_NE(module, std::string::npos) << classes;
    const auto gravity = classes.find("ClassID (0x00000900,0x1EB34200)  \"Gravity\"  Gravity");
    EXPECT_NE(gravity, std::string::npos) << classes;
    // The class is listed under its module's heading, so its position in the text shows that the
    // module itself supplies it.
    EXPECT_GT(gravity, module);
    EXPECT_EQ(classes.find("Fixed"), std::string::npos);
    // The clash is settled before the module hands over its classes: the host never sees a second
    // class with that id and has nothing to refuse.
    EXPECT_EQ(classes.find("Refused"), std::string::npos);

    std::ostringstream report, reportErr;
    EXPECT_EQ(RunPresetsCommand({"--plugins", kPlugins.string()}, report, reportErr), 0);
    const std::string text = report.str();
    EXPECT_NE(text.find("  0  " + zero.string() + "/\n"), std::string::npos) << text;
    // Only one folder is named in the configuration, so the second slot must be reported as empty.
    EXPECT_NE(text.find("  1  (none)\n"), std::string::npos) << text;
    EXPECT_NE(text.find(zero.string() + "/Gravity.pfp  operator  Data Operator  category \".\"  class "
                                        "(0x00000900,0x1EB34200)  (a class of the module)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(zero.string() + "/Fire/Smoke.pfp  data preset  Data Operator  category \"Fire\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(zero.string() + "/Fixed.pfp: its class id is one of the module's own classes"),
              std::string::npos)
        << text;
    // Only the path and the colon are compared, which leaves the wording of the reason free to
    // change.
    EXPECT_NE(text.find(zero.string() + "/Bad.pfp: "), std::string::npos) << text;

    std::ostringstream none, usage;
    // An unknown option ends with code 2 and puts the usage on the error stream, unlike bad
    // presets, which are reported while the command still returns 0.
    EXPECT_EQ(RunPresetsCommand({"--bogus"}, none, usage), 2);
    EXPECT_NE(usage.str().find("usage: zavahost presets [--plugins DIR]"), std::string::npos);
}

}  // namespace
