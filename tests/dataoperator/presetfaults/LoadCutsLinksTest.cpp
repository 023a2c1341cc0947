// Loading a preset into an operator whose items other operators read, as a
// person does it in the editor: the demo scene's "Stop" reads the birth
// height that "Launch" writes (its Input Custom "Birth Height" is linked to
// Launch's Output New "Birth Height" and wired into input 1 of "Rest
// Height"). Load Preset on Launch's rollout in the command panel removes
// Launch's items, so Stop loses that link and the wire it feeds.
//
// Rows: the caution shown before anything changes names both; Cancel
// leaves both operators, the log and the undo history as they were (and the
// history still undoes and redoes); OK loads the preset, the history is
// empty and the words that tell the cut links do not promise an Undo. And
// words about a wire an edit cuts name the items as their boxes show them,
// not by a default name with the space its number would follow; they are
// said, promising Undo, only for a change whose step the history keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/EditMainWindow.h"
#include "app/EditSession.h"
#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "host/base/Log.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "tests/support/TestFolder.h"

namespace load_cuts_links {
namespace {

namespace fs = std::filesystem;

constexpr int kLoadPresetButton = 1084;
constexpr int kPresetTree = 1375;
const char* const kCaution = "Caution: Load Preset operation will flush Undo/Redo buffer. Continue?";

// A Parameter and a Random, as a person adds them from the depot; the
// Parameter's kind and real value, the Random's vector output with E3 used.
const Class_ID kParameterClass(0x43ca0715, 0x21083d00);
const Class_ID kRandomClass(0x43ca070b, 0x21083d00);
const Class_ID kDataOperatorClass(0x73626c01, 0x1eb34200);
constexpr ParamID kKind = 0, kFloatValue = 2;
constexpr int kKindInteger = 0, kKindFloat = 1;
constexpr ParamID kRandomOutput = 0, kRandomVectorDistribution = 3, kRandomUseE3 = 15;
constexpr int kRandomVector = 2, kRandomBox = 3, kRandomE3 = 2;
// The Vector's X (Cartesian).
constexpr ParamID kVectorX = 6;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

ICVNDataOperator* DataOperatorOf(INode* node) {
    Object* object = node ? GetPFObject(node->GetObjectRef()) : nullptr;
    return object ? static_cast<ICVNDataOperator*>(object->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
}
IPDViewItem* ItemOf(ReferenceTarget* t) {
    return t ? static_cast<IPDViewItem*>(t->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
}
ICVNDataExposure* ExposureOf(ReferenceTarget* t) {
    return t ? static_cast<ICVNDataExposure*>(t->GetInterface(CVNDATAEXPOSURE_INTERFACE)) : nullptr;
}
ReferenceTarget* Named(ICVNDataOperator* op, const std::string& name) {
    for (int i = 0; op && i < op->NumSubOperators(); ++i)
        if (IPDViewItem* item = ItemOf(op->GetSubOperator(i)); item && name == item->GetName().data())
            return op->GetSubOperator(i);
    return nullptr;
}
std::vector<ReferenceTarget*> Items(ICVNDataOperator* op) {
    std::vector<ReferenceTarget*> items;
    for (int i = 0; op && i < op->NumSubOperators(); ++i) items.push_back(op->GetSubOperator(i));
    return items;
}
// Every wire of an operator: each item's sources, the filter's last.
std::vector<ReferenceTarget*> Wires(ICVNDataOperator* op) {
    std::vector<ReferenceTarget*> wires;
    for (ReferenceTarget* t : Items(op)) {
        IPDViewItem* item = ItemOf(t);
        for (int i = 0; item && i < item->NumInputs(); ++i) wires.push_back(item->GetInputNode(i));
        wires.push_back(item ? item->GetFilterNode() : nullptr);
    }
    return wires;
}
std::vector<std::string> History() {
    std::vector<std::string> steps;
    for (int i = 0; i < theHold.NumUndoSteps(); ++i) steps.push_back(theHold.UndoStepLabel(i));
    steps.push_back("redo " + std::to_string(theHold.NumRedoSteps()));
    return steps;
}
// The warnings logged since `mark`, "title: text" each.
std::vector<std::string> WarningsSince(unsigned long long mark) {
    const HostLog& log = GetHostLog();
    const auto& entries = log.Entries();
    const size_t fresh = size_t(std::min<unsigned long long>(log.Logged() - mark, entries.size()));
    std::vector<std::string> said;
    for (size_t k = entries.size() - fresh; k < entries.size(); ++k)
        if (entries[k].type & SYSLOG_WARN) said.push_back(entries[k].title + ": " + entries[k].text);
    return said;
}
std::string TreeText(HWND tree, HTREEITEM item) {
    char text[128] = {};
    TVITEM tv;
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = int(sizeof text);
    TreeView_GetItem(tree, &tv);
    return text;
}
BOOL Collect(HWND child, LPARAM out) {
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(child);
    return TRUE;
}
HWND DescendantWithId(HWND parent, int id) {
    std::vector<HWND> children;
    EnumChildWindows(parent, Collect, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children)
        if (GetDlgCtrlID(child) == id && IsWindowVisible(child)) return child;
    return nullptr;
}

class LoadCutsLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ResetForTests();
        theHold.Reset();
        folder = TestFolder::Process() / "load-cuts-links";
        fs::remove_all(folder);
        fs::create_directories(folder / "config");
        // The example presets the build writes, in a preset folder of the test's own.
        fs::create_directories(folder / "presets" / "Examples");
        fs::copy_file(fs::path(ZAVA_BUILD_DIR) / "presets" / "Examples" / "Launch.pfp",
                      folder / "presets" / "Examples" / "Launch.pfp");
        std::ofstream(folder / "config" / "CorvaneKestrum.ini")
            << "[Presets]\nPresetDir=" << (folder / "presets").string() << "\n";
        savedConfig = GetCOREInterface()->GetDir(APP_PLUGCFG_DIR);
        GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, (folder / "config").string());

        EditOptions options;
        options.plugins = (fs::path(ZAVA_BUILD_DIR) / "plugins").string();
        options.saveTo = (folder / "demo.zvs").string();
        std::string error;
        ASSERT_EQ(session.Open(options, error), kEditOpened) << error;
        Steps();
        ip = GetCOREInterface();
    }
    void TearDown() override {
        session.Close();
        theHold.Reset();
        ui::ResetForTests();
        GetCOREInterface()->SetDir(APP_PLUGCFG_DIR, savedConfig);
    }
    void Steps() {
        for (int i = 0; i < 3; ++i) session.Step();
    }
    // Clicks Load Preset on the rollout of the operator the command panel
    // shows; the caution is answered `answer` and its text kept; after OK the
    // preset chooser's Examples/Launch is taken.
    void ClickLoadPreset(int answer) {
        cautions.clear();
        ui::SetMessageBoxResponder([this, answer](const ui::MessageBoxRequest& r) {
            cautions.push_back(r.text);
            return answer;
        });
        ui::SetDialogResponder([](const ui::DialogRequest& request) {
            HWND tree = GetDlgItem(request.dialog, kPresetTree);
            for (HTREEITEM c = TreeView_GetRoot(tree); c; c = TreeView_GetNextSibling(tree, c))
                if (TreeText(tree, c) == "Examples")
                    for (HTREEITEM p = TreeView_GetChild(tree, c); p; p = TreeView_GetNextSibling(tree, p))
                        if (TreeText(tree, p) == "Launch") TreeView_SelectItem(tree, p);
            SendMessage(request.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        HWND panel = ip->GetCommandPanel() ? ip->GetCommandPanel()->GetHWnd() : nullptr;
        HWND button = panel ? DescendantWithId(panel, kLoadPresetButton) : nullptr;
        ASSERT_NE(button, nullptr) << "the command panel shows the operator's Load Preset button";
        SendMessage(GetParent(button), WM_COMMAND, MAKEWPARAM(kLoadPresetButton, BN_CLICKED), LPARAM(button));
        Steps();
        ui::ClearResponders();
    }

    EditSession session;
    Interface* ip = nullptr;
    fs::path folder;
    std::string savedConfig;
    std::vector<std::string> cautions;
};

TEST_F(LoadCutsLinks, TheCautionNamesTheLinksCancelKeepsEverythingOkCutsThemWithoutPromisingUndo) {
    INode* launchNode = ip->GetINodeByName("Launch");
    ICVNDataOperator* launch = DataOperatorOf(launchNode);
    ICVNDataOperator* stop = DataOperatorOf(ip->GetINodeByName("Stop"));
    ASSERT_NE(launch, nullptr);
    ASSERT_NE(stop, nullptr);
    ASSERT_EQ(ip->GetEditedNode(), launchNode) << "the command panel shows Launch's rollouts";
    ReferenceTarget* written = Named(launch, "Birth Height");
    ReferenceTarget* reader = Named(stop, "Birth Height");
    ReferenceTarget* rest = Named(stop, "Rest Height");
    ReferenceTarget* zero = Named(stop, "Zero");
    ASSERT_TRUE(written && reader && rest && zero);
    ASSERT_EQ(ItemOf(rest)->GetInputNode(0), reader);
    ASSERT_EQ(ExposureOf(reader)->NumDataChannelLinks(), 1);
    ASSERT_EQ(ExposureOf(reader)->GetDataChannelLinkCreator(0), written);

    // An edit of the person's before: the history a Cancel must keep.
    IParamBlock2* zeroBlock = zero->GetParamBlock(0);
    const float x = zeroBlock->GetFloat(kVectorX);
    theHold.Begin();
    zeroBlock->SetValue(kVectorX, 0, x + 0.25f);
    theHold.Accept("Parameter Change");
    Steps();
    ASSERT_EQ(History(), (std::vector<std::string>{"Parameter Change", "redo 0"}));
    const std::vector<ReferenceTarget*> launchItems = Items(launch), stopItems = Items(stop);
    const std::vector<ReferenceTarget*> launchWires = Wires(launch), stopWires = Wires(stop);
    const std::vector<std::string> history = History();
    const bool modified = ip->IsSceneModified() != FALSE;
    const std::string status = session.MainWindow()->Status();
    const unsigned long long mark = GetHostLog().Logged();

    const std::string linkLine = "Stop: \"Birth Height\" reads \"Birth Height\" of Launch";
    const std::string wireLine = "Stop: \"Birth Height\" into input 1 of \"Rest Height\"";
    {
        SCOPED_TRACE("Cancel in the caution");
        ClickLoadPreset(IDCANCEL);
        ASSERT_EQ(cautions.size(), 1u) << "only the caution is asked";
        const std::string& caution = cautions[0];
        EXPECT_TRUE(Has(caution, kCaution)) << caution;
        EXPECT_TRUE(Has(caution, linkLine)) << caution;
        EXPECT_TRUE(Has(caution, wireLine)) << caution;
        EXPECT_LT(caution.find(wireLine), caution.find(kCaution)) << "the question comes last: " << caution;

        EXPECT_EQ(Items(launch), launchItems);
        EXPECT_EQ(Items(stop), stopItems);
        EXPECT_EQ(Wires(launch), launchWires);
        EXPECT_EQ(Wires(stop), stopWires);
        EXPECT_EQ(ExposureOf(reader)->GetDataChannelLinkCreator(0), written);
        EXPECT_EQ(History(), history);
        EXPECT_EQ(ip->IsSceneModified() != FALSE, modified);
        EXPECT_EQ(WarningsSince(mark), std::vector<std::string>{}) << "the trial says nothing";
        EXPECT_EQ(session.MainWindow()->Status(), status);
        EXPECT_EQ(theHold.GetBeginDepth(), 0) << "no hold left open";
        // The history still plays: undo and redo the change.
        ASSERT_TRUE(theHold.Undo());
        EXPECT_EQ(zeroBlock->GetFloat(kVectorX), x);
        ASSERT_TRUE(theHold.Redo());
        EXPECT_EQ(zeroBlock->GetFloat(kVectorX), x + 0.25f);
        EXPECT_EQ(Wires(stop), stopWires);
    }
    {
        SCOPED_TRACE("OK in the caution, Examples/Launch chosen");
        const unsigned long long before = GetHostLog().Logged();
        ClickLoadPreset(IDOK);
        ASSERT_EQ(cautions.size(), 1u);
        EXPECT_TRUE(Has(cautions[0], linkLine) && Has(cautions[0], wireLine)) << cautions[0];
        ASSERT_GT(launch->NumSubOperators(), 0) << "the preset's graph";
        for (ReferenceTarget* old : launchItems) EXPECT_FALSE(launch->HasSubOperator(old));
        EXPECT_EQ(ExposureOf(reader)->NumDataChannelLinks(), 0) << "Stop's reader lost its link";
        EXPECT_EQ(ItemOf(rest)->GetInputNode(0), nullptr) << "and the wire it fed";
        EXPECT_EQ(theHold.NumUndoSteps(), 0);
        EXPECT_EQ(theHold.NumRedoSteps(), 0);
        EXPECT_TRUE(session.MainWindow()->IsMenuGreyed(EditMainWindow::kUndo));

        const std::vector<std::string> said = WarningsSince(before);
        std::string told;
        for (const std::string& line : said) {
            EXPECT_FALSE(Has(line, "Undo brings")) << "a promise the flushed history cannot keep: " << line;
            if (Has(line, linkLine)) told = line;
        }
        ASSERT_FALSE(told.empty()) << "the cut links are told after the load";
        EXPECT_TRUE(Has(told, wireLine)) << told;
        EXPECT_TRUE(Has(told, "Undo cannot bring them back")) << told;
        const std::string line = session.MainWindow()->Status();
        EXPECT_TRUE(Has(line, linkLine)) << "the status line: " << line;
        EXPECT_FALSE(Has(line, "Undo brings")) << "the status line: " << line;
    }
}

// Words about a wire an edit cuts (a Parameter wired into a Random's E3, a
// socket of reals, made an Integer) name both items as their boxes show
// them: their dynamic names while the boxes show those, otherwise their
// names without the space a first item's default name ends in. The cut is
// in the history, so the words promise Undo, and Undo and Redo play it; the
// same change in a step that is cancelled says nothing.
TEST_F(LoadCutsLinks, WordsAboutACutWireNameTheBoxes) {
    struct Case {
        const char* row;
        bool dynamicNames;
    };
    const Case cases[] = {{"boxes showing their values", true}, {"boxes showing their names", false}};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto* object = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(0x50, kDataOperatorClass)));
        ASSERT_NE(object, nullptr);
        INode* node = ip->CreateObjectNode(object, ("Names " + std::to_string(++number)).c_str());
        ICVNDataOperator* op = DataOperatorOf(node);
        ASSERT_NE(op, nullptr);
        auto* parameter =
            static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, kParameterClass)));
        auto* random = static_cast<ReferenceTarget*>(static_cast<Animatable*>(CreateInstance(0x200, kRandomClass)));
        ASSERT_TRUE(parameter && random && op->AddSubOperator(parameter) && op->AddSubOperator(random));
        // The first of its class in the operator keeps the default name, its
        // number's space included.
        ASSERT_EQ(std::string(ItemOf(parameter)->GetName().data()), "Parameter ");
        ASSERT_EQ(std::string(ItemOf(random)->GetName().data()), "Random ");
        ItemOf(parameter)->UseDynamicName(c.dynamicNames, true);
        ItemOf(random)->UseDynamicName(c.dynamicNames, true);
        parameter->GetParamBlock(0)->SetValue(kKind, 0, kKindFloat);
        parameter->GetParamBlock(0)->SetValue(kFloatValue, 0, 1.5f);
        random->GetParamBlock(0)->SetValue(kRandomOutput, 0, kRandomVector);
        random->GetParamBlock(0)->SetValue(kRandomVectorDistribution, 0, kRandomBox);
        random->GetParamBlock(0)->SetValue(kRandomUseE3, 0, 1);
        ItemOf(random)->SetInputNode(kRandomE3, parameter);
        ASSERT_EQ(ItemOf(random)->GetInputNode(kRandomE3), parameter);
        theHold.ClearHistory();

        // A change whose step is cancelled takes its cut back: nothing to tell,
        // no Undo to promise.
        unsigned long long mark = GetHostLog().Logged();
        theHold.Begin();
        parameter->GetParamBlock(0)->SetValue(kKind, 0, kKindInteger);
        theHold.Cancel();
        EXPECT_EQ(ItemOf(random)->GetInputNode(kRandomE3), parameter);
        EXPECT_EQ(WarningsSince(mark), std::vector<std::string>{}) << "a cancelled step's cut is not told";
        EXPECT_EQ(theHold.NumUndoSteps(), 0);

        mark = GetHostLog().Logged();
        theHold.Begin();
        parameter->GetParamBlock(0)->SetValue(kKind, 0, kKindInteger);
        theHold.Accept("Parameter Change");
        ASSERT_EQ(ItemOf(random)->GetInputNode(kRandomE3), nullptr) << "an Integer does not fit a socket of reals";
        // What each box shows: the dynamic name while it uses one.
        auto shown = [&](ReferenceTarget* t, const char* name) {
            CStr dynamic;
            return c.dynamicNames && ItemOf(t)->GetDynamicName(dynamic) ? std::string(dynamic.data())
                                                                        : std::string(name);
        };
        const std::string expected = "\"" + shown(parameter, "Parameter") + "\" into input 3 of \"" +
                                     shown(random, "Random") + "\". Undo brings it back.";
        const std::vector<std::string> said = WarningsSince(mark);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_TRUE(Has(said[0], expected)) << said[0] << "\nexpected: " << expected;
        EXPECT_FALSE(Has(said[0], "Parameter \"") || Has(said[0], "Random \"")) << said[0];

        ASSERT_TRUE(theHold.Undo());
        EXPECT_EQ(ItemOf(random)->GetInputNode(kRandomE3), parameter);
        EXPECT_EQ(parameter->GetParamBlock(0)->GetInt(kKind), kKindFloat);
        ASSERT_TRUE(theHold.Redo());
        EXPECT_EQ(ItemOf(random)->GetInputNode(kRandomE3), nullptr);
        EXPECT_EQ(parameter->GetParamBlock(0)->GetInt(kKind), kKindInteger);
    }
}

// An operator that is no Data Operator reads an item of the loaded one too:
// a Display Data in Launch's event shows the birth height its Output New
// stores, picked in its block. The load removes that item, so the caution
// names the pick as it names Stop's link, Cancel keeps it, and after OK the
// words tell it without promising Undo.
TEST_F(LoadCutsLinks, ADisplayDataShowingAnItemOfTheOperatorIsNamed) {
    constexpr Class_ID kDisplayDataClass(0x73626c0e, 0x1eb34200);
    constexpr ParamID kDataChannel = 4, kDataHandle = 6;
    ICVNDataOperator* launch = DataOperatorOf(ip->GetINodeByName("Launch"));
    ReferenceTarget* written = Named(launch, "Birth Height");
    ASSERT_NE(written, nullptr);
    auto* display = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(0x50, kDisplayDataClass)));
    ASSERT_NE(display, nullptr);
    IParamBlock2* block = display->GetParamBlock(0);
    theHold.Begin();
    block->SetValue(kDataChannel, 0, written);
    block->SetValue(kDataHandle, 0, ExposureOf(written)->GetDataHandle());
    theHold.Accept("Parameter Change");
    ASSERT_NE(ip->CreateObjectNode(display, "Display Data"), nullptr);
    const std::string pickLine = "Display Data reads \"Birth Height\" of Launch";

    ClickLoadPreset(IDCANCEL);
    ASSERT_EQ(cautions.size(), 1u);
    EXPECT_TRUE(Has(cautions[0], pickLine)) << cautions[0];
    EXPECT_LT(cautions[0].find(pickLine), cautions[0].find(kCaution)) << cautions[0];
    EXPECT_EQ(block->GetReferenceTarget(kDataChannel), written) << "Cancel keeps the pick";
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");

    const unsigned long long before = GetHostLog().Logged();
    ClickLoadPreset(IDOK);
    ASSERT_FALSE(launch->HasSubOperator(written)) << "the load removed the picked item";
    std::string told;
    for (const std::string& line : WarningsSince(before)) {
        EXPECT_FALSE(Has(line, "Undo brings")) << line;
        if (Has(line, pickLine)) told = line;
    }
    EXPECT_TRUE(Has(told, "Undo cannot bring them back")) << "the pick is told after the load: " << told;
}

// Many readers: the caution's box grows with its text, so it lists the
// first twelve links and counts the rest, keeping its buttons on the screen.
TEST_F(LoadCutsLinks, ACautionWithManyLinksCountsTheRest) {
    constexpr Class_ID kDisplayDataClass(0x73626c0e, 0x1eb34200);
    constexpr ParamID kDataChannel = 4;
    ICVNDataOperator* launch = DataOperatorOf(ip->GetINodeByName("Launch"));
    ReferenceTarget* written = Named(launch, "Birth Height");
    ASSERT_NE(written, nullptr);
    // Stop's link and its wire, and 14 Display Data: 16 links in all.
    for (int i = 1; i <= 14; ++i) {
        auto* display = static_cast<Object*>(static_cast<Animatable*>(CreateInstance(0x50, kDisplayDataClass)));
        ASSERT_NE(display, nullptr);
        display->GetParamBlock(0)->SetValue(kDataChannel, 0, written);
        ASSERT_NE(ip->CreateObjectNode(display, ("Display " + std::to_string(i)).c_str()), nullptr);
    }
    ClickLoadPreset(IDCANCEL);
    ASSERT_EQ(cautions.size(), 1u);
    const std::string& caution = cautions[0];
    int listed = 0;
    for (size_t at = caution.find(" reads \"Birth Height\" of Launch"); at != std::string::npos;
         at = caution.find(" reads \"Birth Height\" of Launch", at + 1))
        ++listed;
    EXPECT_EQ(listed, 12) << caution;
    EXPECT_TRUE(Has(caution, "\n... and 4 more\n")) << caution;
    EXPECT_TRUE(Has(caution, kCaution)) << caution;
    EXPECT_TRUE(launch->HasSubOperator(written));
}

}  // namespace
}  // namespace load_cuts_links
