// The "display-data" demo scene end to end, with the modules loaded as the
// host loads them: every particle of Event 1 gets one line beside it in a
// viewport picture ("<id>> h <height>"), "zavahost render" writes those texts
// as pixels (display-data-render.png in the build folder, for a person to
// look at), a saved and reloaded scene draws the same texts, and picking the
// data channel through the Select Data Channel dialog is one undo step.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <unistd.h>

#include "app/DemoScene.h"
#include "app/HostCommand.h"
#include "core/CVNCoreResources.h"
#include "core/ICVNDataExposure.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/scene/SceneView.h"
#include "host/scene/Viewport.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "tests/support/TestFolder.h"

namespace {

// The fixture and the command line runs take their modules from this one folder, so the scenes
// built here and by the commands use the same operators.
const std::string kPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();
// Lies inside the 40 frames the scenes are built with. Positions, recorded texts and the rendered
// picture are compared at this one frame, so they must all use it.
constexpr int kFrame = 20;
// Ids of Display Data's block.
constexpr ParamID kColor = 0, kDataChannel = 4, kDataType = 5, kDataHandle = 6;

struct Outcome {
    int code = 0;
    std::string out, err;
};
// Takes the arguments by value because it appends the plugin folder to them. The command runs in
// this process with string streams for its output, so a failed check can print what the command
// wrote to its error stream.
Outcome Command(std::vector<std::string> args) {
    args.insert(args.end(), {"--plugins", kPlugins});
    std::ostringstream out, err;
    Outcome r;
    r.code = RunHostCommandLine(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The process id keeps test processes running side by side from sharing a file: "display_data_" in
// process 1234 gives display_data_1234.zvs. The same name gives the same path again within one
// process. The caller adds the path to the fixture's list to have it removed.
std::string TempScene(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + ".zvs")).string();
}

INode* FindNode(const char* name) { return GetCOREInterface()->GetINodeByName(name); }

// Event 1's particles (the first group's container).
IObject* EventOneParticles(INode* systemNode) {
    // A node whose object is no particle system, or a system without groups, gives null, which the
    // caller checks. The node itself must not be null.
    auto* system = dynamic_cast<PFSystemObject*>(systemNode->GetObjectRef());
    if (!system || system->NumGroups() < 1) return nullptr;
    auto* group = static_cast<IParticleGroup*>(system->GetGroupNode(0)->GetObjectRef()->GetInterface(
        PARTICLEGROUP_INTERFACE));
    return group ? group->GetParticleContainer() : nullptr;
}

// The text records of a recorded picture of the scene at the frame.
std::vector<GWRecord> DrawTexts(ViewExp& view) {
    const TimeValue t = kFrame * GetCOREInterface()->GetTicksPerFrame();
    // Recording has to be on before the scene is drawn. Clearing the records as well lets one view
    // be drawn twice, as the last test does, with the second call returning only the second
    // picture's texts.
    view.getGW()->SetRecording(true);
    view.getGW()->ClearRecords();
    DrawSceneView(&view, SceneViewKind::Perspective, t);
    std::vector<GWRecord> texts;
    // Leaves out a text that starts with "frame ", which is no particle's line and would upset the
    // counts. The records are copied, so the result outlives the next clearing.
    for (const GWRecord& r : view.getGW()->Records())
        if (r.kind == GWRecord::Text && r.text.find("frame ") != 0) texts.push_back(r);
    return texts;
}

class DisplayDataScene : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // A fatal failure here skips the test body, while TearDown still runs.
        ASSERT_TRUE(PrepareDemoHost(kPlugins, error)) << error;
        GetCOREInterface()->ResetScene();
        theHold.Reset();
    }
    void TearDown() override {
        theHold.Reset();
        GetCOREInterface()->ResetScene();
        // Removing a file that does not exist is no error, so a test can list its path before the
        // file is written and is cleaned up even if the save fails.
        for (const std::string& p : paths) std::filesystem::remove(p);
    }
    // Builds the scene and brings the system to kFrame, so callers can read the particles at once.
    // It returns a value, which rules out the ASSERT macros, so each caller checks for null
    // itself.
    INode* Build() {
        std::string error;
        INode* systemNode = FindDemoScene("display-data")->build(40, 2, error);
        EXPECT_NE(systemNode, nullptr) << error;
        if (systemNode) systemNode->EvalWorldState(kFrame * GetCOREInterface()->GetTicksPerFrame());
        return systemNode;
    }
    std::vector<std::string> paths;
};

TEST_F(DisplayDataScene, EveryParticleOfTheEventGetsOneLineBesideIt) {
    INode* systemNode = Build();
    ASSERT_NE(systemNode, nullptr);
    IObject* particles = EventOneParticles(systemNode);
    ASSERT_NE(particles, nullptr);
    auto* position = static_cast<IParticleChannelPoint3R*>(particles->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
    auto* ids = static_cast<IParticleChannelIDR*>(particles->GetInterface(ParticleReadID(PARTICLECHANNEL_ID)));
    ASSERT_NE(position, nullptr);
    ASSERT_NE(ids, nullptr);
    const int n = static_cast<int>(position->GetValues().size());
    ASSERT_GT(n, 5);

    ViewExp view(800, 600);
    const std::vector<GWRecord> texts = DrawTexts(view);
    // Maps the number before '>' to where its text was drawn: "12> h 3.5" is stored under "12".
    // Two texts with the same number share one entry, and the count at the end of the test then
    // exposes the surplus.
    std::map<std::string, IPoint3> byText;
    // Allows at most two decimals and requires a value: "7> h -3.25" and "7> h 4" match, "7> h
    // 3.125" and "7> h " do not.
    const std::regex form(R"(\d+> h -?\d+(\.\d{1,2})?)");
    for (const GWRecord& r : texts) {
        EXPECT_TRUE(std::regex_match(r.text, form)) << r.text;
        byText[r.text.substr(0, r.text.find('>'))] = r.points[0];
    }
    int visible = 0;
    for (int i = 0; i < n; ++i) {
        IPoint3 at;
        // A nonzero result counts the particle as outside the picture, so no text is demanded for
        // it.
        if (view.getGW()->wTransPoint(&position->GetValue(i), &at) != 0) continue;
        ++visible;
        // The text shows the birth index plus one: the particle with index 0 is looked up as "1".
        const auto it = byText.find(std::to_string(ids->GetParticleBorn(i) + 1));
        ASSERT_NE(it, byText.end()) << "particle " << i;
        EXPECT_EQ(it->second.x, at.x);
        EXPECT_EQ(it->second.y, at.y);
    }
    // The loop shows that each visible particle has its text. Equal counts show the reverse, that
    // no text is left over.
    EXPECT_EQ(static_cast<int>(texts.size()), visible) << "one text per visible particle";
    EXPECT_GT(visible, 5);
}

TEST_F(DisplayDataScene, TheRenderCommandWritesTheTextsAsPixels) {
    const std::string scene = TempScene("display_data_");
    paths.push_back(scene);
    const std::string picture = TestFolder::InProcess("display-data-render.png");
    Outcome demo = Command({"demo", "--scene", "display-data", "--frames", "40", "--save", scene});
    ASSERT_EQ(demo.code, 0) << demo.err;
    Outcome render = Command({"render", scene, "--frame", std::to_string(kFrame), "--out", picture});
    ASSERT_EQ(render.code, 0) << render.err;

    // The same picture drawn here, recorded: where the texts went.
    GetCOREInterface()->ResetScene();
    // Loads the file the render command read, so the recorded texts and the written picture come
    // from the same saved scene.
    ASSERT_EQ(LoadSceneFile(scene), IO_OK);
    INode* systemNode = FindNode("Demo System");
    ASSERT_NE(systemNode, nullptr);
    systemNode->EvalWorldState(kFrame * GetCOREInterface()->GetTicksPerFrame());
    INode* displayNode = FindNode("Display Data");
    ASSERT_NE(displayNode, nullptr);
    const Color c = displayNode->GetObjectRef()->GetParamBlock(0)->GetColor(kColor, 0);
    // Turns each channel from 0..1 into a byte, rounded to nearest: 0.5 gives 127.5 + 0.5 = 128,
    // and 1.0 gives 255.
    const COLORREF textColour = RGB(int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f));
    // The recorded points serve as pixel positions in the rendered file, so this size has to agree
    // with the one the render command uses when none is given.
    ViewExp view(800, 600);
    const std::vector<GWRecord> texts = DrawTexts(view);
    ASSERT_GT(texts.size(), 5u);

    HBITMAP bitmap = ui::LoadPngFile(picture);
    ASSERT_NE(bitmap, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    int withColour = 0;
    for (const GWRecord& r : texts) {
        // The text's glyphs lie right of and above its point.
        bool found = false;
        // For a point at (100, 50) this searches rows 40 to 50 and columns 100 to 139 and stops at
        // the first hit. Only an exact colour match counts, so a blended edge pixel is not enough.
        for (int y = r.points[0].y - 10; y <= r.points[0].y && !found; ++y)
            for (int x = r.points[0].x; x < r.points[0].x + 40 && !found; ++x)
                found = GetPixel(dc, x, y) == textColour;
        withColour += found ? 1 : 0;
    }
    // The bitmap must be out of the device context before it is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    EXPECT_EQ(withColour, static_cast<int>(texts.size())) << "every text shows in the text colour";
}

TEST_F(DisplayDataScene, ASavedAndReloadedSceneDrawsTheSameTexts) {
    ASSERT_NE(Build(), nullptr);
    ViewExp before(800, 600);
    const std::vector<GWRecord> drawn = DrawTexts(before);
    ASSERT_GT(drawn.size(), 5u);
    const std::string scene = TempScene("display_data_saved_");
    paths.push_back(scene);
    ASSERT_EQ(SaveSceneFile(scene), IO_OK);
    // Empties the scene first, so what is drawn next can only come from the file.
    GetCOREInterface()->ResetScene();
    ASSERT_EQ(LoadSceneFile(scene), IO_OK);
    INode* systemNode = FindNode("Demo System");
    ASSERT_NE(systemNode, nullptr);
    systemNode->EvalWorldState(kFrame * GetCOREInterface()->GetTicksPerFrame());
    ViewExp after(800, 600);
    const std::vector<GWRecord> again = DrawTexts(after);
    // Must hold before the loop, which indexes both lists together and so also requires the texts
    // to come in the same order.
    ASSERT_EQ(again.size(), drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_EQ(again[i].text, drawn[i].text);
        EXPECT_EQ(again[i].points[0].x, drawn[i].points[0].x);
        EXPECT_EQ(again[i].points[0].y, drawn[i].points[0].y);
        EXPECT_EQ(again[i].color, drawn[i].color);
    }
}

// Walks only the items currently shown, so a child of a collapsed item is not found until its
// parent is expanded. The whole text must match, and the first match wins; null means none.
HTREEITEM FindTreeItem(HWND tree, const std::string& text) {
    for (HTREEITEM i = TreeView_GetRoot(tree); i; i = TreeView_GetNextItem(tree, i, TVGN_NEXTVISIBLE)) {
        char buffer[64] = "";
        TVITEM it;
        it.mask = TVIF_TEXT | TVIF_HANDLE;
        it.hItem = i;
        it.pszText = buffer;
        it.cchTextMax = sizeof buffer;
        TreeView_GetItem(tree, &it);
        if (text == buffer) return i;
    }
    return nullptr;
}

void ClickButton(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    RECT r;
    GetClientRect(button, &r);
    // A client rectangle starts at 0,0, so half its right and bottom is the middle: an 80 by 24
    // button is clicked at (40, 12).
    ui::Click(button, POINT{r.right / 2, r.bottom / 2});
}

TEST_F(DisplayDataScene, PickingTheDataChannelIsOneUndoStep) {
    ASSERT_NE(Build(), nullptr);
    INode* displayNode = FindNode("Display Data");
    ASSERT_NE(displayNode, nullptr);
    IParamBlock2* block = displayNode->GetObjectRef()->GetParamBlock(0);
    // Remembers the channel the demo scene chose, and below its handle, so that the dialog's
    // result is compared with the scene's own values.
    ReferenceTarget* birthHeight = block->GetReferenceTarget(kDataChannel, 0);
    ASSERT_NE(birthHeight, nullptr);
    const int handle = static_cast<ICVNDataExposure*>(birthHeight->GetInterface(CVNDATAEXPOSURE_INTERFACE))
                           ->GetDataHandle();
    {
        // Clears the three parameters without recording undo, so the steps counted later come from
        // the dialog alone.
        HoldSuspendGuard guard;
        block->SetValue(kDataChannel, 0, nullptr);
        block->SetValue(kDataType, 0, 0);
        block->SetValue(kDataHandle, 0, 0);
    }
    theHold.Reset();
    // Cancel changes nothing.
    ui::SetDialogResponder([](const ui::DialogRequest& r) { ClickButton(r.dialog, IDCANCEL); });
    // This notification brings up the dialog, and the responder answers it before the call
    // returns. The responder therefore has to be set first, and the results can be checked on the
    // next line.
    block->NotifyDependents(FOREVER, 0, 78816);
    EXPECT_EQ(block->GetReferenceTarget(kDataChannel, 0), nullptr);
    EXPECT_EQ(theHold.NumUndoSteps(), 0);
    // OK on "Birth Height": the item, its type and its handle in one step.
    int runs = 0;
    ui::SetDialogResponder([&](const ui::DialogRequest& r) {
        ++runs;
        EXPECT_EQ(r.templateId, kDlgSelectDataChannel);
        HWND tree = GetDlgItem(r.dialog, kIdcChannelTree);
        HTREEITEM item = FindTreeItem(tree, "Birth Height");
        // The item may sit under a collapsed parent. The top-level items are then expanded and the
        // search is repeated.
        if (!item) {
            for (HTREEITEM i = TreeView_GetRoot(tree); i; i = TreeView_GetNextSibling(tree, i))
                TreeView_Expand(tree, i, TVE_EXPAND);
            item = FindTreeItem(tree, "Birth Height");
        }
        EXPECT_NE(item, nullptr);
        TreeView_SelectItem(tree, item);
        ClickButton(r.dialog, IDOK);
    });
    block->NotifyDependents(FOREVER, 0, 78816);
    // The responder holds a reference to the local counter, so it is taken away before the test
    // ends.
    ui::SetDialogResponder(nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(block->GetReferenceTarget(kDataChannel, 0), birthHeight);
    EXPECT_EQ(block->GetInt(kDataType, 0), 3);
    EXPECT_EQ(block->GetInt(kDataHandle, 0), handle);
    ASSERT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
    // A single undo has to take back channel, type and handle together; a parameter recorded in a
    // step of its own would keep its new value here.
    theHold.Undo();
    EXPECT_EQ(block->GetReferenceTarget(kDataChannel, 0), nullptr);
    EXPECT_EQ(block->GetInt(kDataType, 0), 0);
    EXPECT_EQ(block->GetInt(kDataHandle, 0), 0);
    theHold.Redo();
    EXPECT_EQ(block->GetReferenceTarget(kDataChannel, 0), birthHeight);
    EXPECT_EQ(block->GetInt(kDataType, 0), 3);
}

// What a person does: the operator's rollout in the command panel, a click
// on the channel button picks "Birth Height", a click on the swatch picks
// red, and the next picture draws the texts in red.
TEST_F(DisplayDataScene, APersonPicksInTheCommandPanelAndTheNextPictureFollows) {
    ASSERT_NE(Build(), nullptr);
    Interface* ip = GetCOREInterface();
    INode* displayNode = FindNode("Display Data");
    ASSERT_NE(displayNode, nullptr);
    IParamBlock2* block = displayNode->GetObjectRef()->GetParamBlock(0);
    {
        HoldSuspendGuard guard;
        block->SetValue(kDataChannel, 0, nullptr);
        block->SetValue(kDataType, 0, 0);
    }
    ViewExp view(800, 600);
    // With no channel chosen the line ends after "h" and a space, as in "7> h ", with no number.
    const std::regex noValue(R"(\d+> h )");
    for (const GWRecord& r : DrawTexts(view)) EXPECT_TRUE(std::regex_match(r.text, noValue)) << r.text;

    ip->OpenCommandPanel();
    ip->EditObject(displayNode);
    // The rollout's window is reached through the block's map, so the panel is opened and the node
    // edited first.
    HWND rollout = block->GetMap(0) ? block->GetMap(0)->GetHWnd() : nullptr;
    ASSERT_NE(rollout, nullptr);
    ui::SetDialogResponder([](const ui::DialogRequest& r) {
        HWND tree = GetDlgItem(r.dialog, kIdcChannelTree);
        for (HTREEITEM i = TreeView_GetRoot(tree); i; i = TreeView_GetNextSibling(tree, i))
            TreeView_Expand(tree, i, TVE_EXPAND);
        TreeView_SelectItem(tree, FindTreeItem(tree, "Birth Height"));
        ClickButton(r.dialog, IDOK);
    });
    ClickButton(rollout, 1082);
    ui::SetDialogResponder(nullptr);
    EXPECT_EQ(block->GetInt(kDataType, 0), 3);
    char caption[64] = {};
    // The button that opened the dialog now carries the chosen channel's name, and control 1395
    // names the type stored as 3.
    GetWindowText(GetDlgItem(rollout, 1082), caption, sizeof caption);
    EXPECT_STREQ(caption, "Birth Height");
    GetWindowText(GetDlgItem(rollout, 1395), caption, sizeof caption);
    EXPECT_STREQ(caption, "Real");

    // Answers in place of the colour dialog, so the click on the swatch returns with red already
    // chosen.
    ui::SetColorResponder([](const ui::ColorDialogRequest&) { return std::optional<COLORREF>(RGB(255, 0, 0)); });
    ClickButton(rollout, 3036);
    ui::SetColorResponder(nullptr);
    EXPECT_EQ(block->GetColor(kColor, 0), Color(1.0f, 0.0f, 0.0f));

    const std::vector<GWRecord> texts = DrawTexts(view);
    ASSERT_GT(texts.size(), 5u);
    for (const GWRecord& r : texts) {
        EXPECT_TRUE(std::regex_match(r.text, std::regex(R"(\d+> h -?\d+(\.\d{1,2})?)"))) << r.text;
        // A record holds its colour as floats from 0 to 1, so red is compared as 1, 0, 0 and not
        // as a COLORREF.
        EXPECT_EQ(r.color, Point3(1.0f, 0.0f, 0.0f));
    }
    ip->CloseCommandPanel();
}

}  // namespace
