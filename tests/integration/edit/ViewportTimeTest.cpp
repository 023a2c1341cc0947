// The editor's viewport shows the particles of the frame it names. Demo
// scenes saved after 10 frames open at frame 0; the viewport is stepped with
// the Left and Right keys and each picture is compared with what
// "zavahost render" draws of the same file at the same frame (same pixels,
// Display Data texts included) and with the counts of the run that saved it
// (same number of drawn particles). A scene whose cache recorded its frames
// plays a frame back when stepped back to. Opening and closing a Data View
// leaves the system's work alone; a graph edit in it is held back while
// Auto Update is off and shows once the command panel's Update lets it
// through; undo and redo bring the pictures back. On a real X display the
// same keys write viewport-time-frame10.png and viewport-time-frame4.png.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/EditViewportWindow.h"
#include "app/HostCommand.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Viewport.h"
#include "host/ui/Backend.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/DemoRunFixtures.h"
#include "tests/support/SceneStreams.h"
#include "tests/support/XServer.h"

namespace edit_test {

namespace {

constexpr int kSavedFrames = 10, kPerFrame = 200;

// A demo scene saved after its run, and the run's particle count per frame
// (both events), read from its table.
struct SavedLaunch {
    std::string file;
    std::map<int, int> counts;
};

// The scene's caches, if any, are then updated and saved with it.
SavedLaunch SaveLaunch(const std::string& name, const std::string& scene = "launch", bool updateCaches = false) {
    SavedLaunch saved;
    saved.file = BuildPath(name);
    std::ostringstream out, err;
    int code = RunHostCommandLine({"demo", "--scene", scene, "--frames", std::to_string(kSavedFrames),
                                   "--particles-per-frame", std::to_string(kPerFrame), "--save", saved.file,
                                   "--plugins", PluginFolder()},
                                  out, err);
    EXPECT_EQ(code, 0) << err.str();
    for (const std::string& row : DemoRunFixtures::CountRows(out.str())) {
        std::istringstream fields(row);
        int frame = 0, first = 0, second = 0;
        if (fields >> frame >> first >> second) saved.counts[frame] = first + second;
    }
    GetCOREInterface()->ResetScene();
    if (updateCaches) {
        std::ostringstream updateOut, updateErr;
        code = RunHostCommandLine({"update-caches", saved.file, "--save", saved.file, "--plugins", PluginFolder()},
                                  updateOut, updateErr);
        EXPECT_EQ(code, 0) << updateErr.str();
        GetCOREInterface()->ResetScene();
    }
    return saved;
}

// The markers of the viewport's latest picture (recorded from its last
// clear on): one per drawn particle.
std::vector<IPoint3> DrawnParticles(EditViewportWindow* view) {
    const std::vector<GWRecord>& records = view->Viewport()->getGW()->Records();
    size_t from = 0;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].kind == GWRecord::Clear) from = i;
    std::vector<IPoint3> markers;
    for (size_t i = from; i < records.size(); ++i)
        if (records[i].kind == GWRecord::Marker) markers.push_back(records[i].points.at(0));
    return markers;
}

bool SamePoints(const std::vector<IPoint3>& a, const std::vector<IPoint3>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

// The pixels (0xRRGGBB) of a PNG file, top row first; empty when unreadable.
std::vector<uint32_t> PngPixels(const std::string& path, int& width, int& height) {
    std::vector<uint32_t> pixels;
    HBITMAP bitmap = ui::LoadPngFile(path);
    if (!bitmap) return pixels;
    BITMAPINFO info{};
    GetDIBits(nullptr, bitmap, 0, 0, nullptr, &info, DIB_RGB_COLORS);
    width = info.bmiHeader.biWidth;
    height = info.bmiHeader.biHeight;
    pixels.resize(size_t(width) * size_t(height));
    info.bmiHeader.biHeight = -height;  // top row first
    GetDIBits(nullptr, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    for (uint32_t& p : pixels) p &= 0x00FFFFFFu;
    return pixels;
}

// How many pixels of the viewport's picture differ from the PNG's (the
// whole picture when the sizes differ).
int PixelsDifferingFrom(EditViewportWindow* view, const std::string& png) {
    GraphicsWindow* gw = view->Viewport()->getGW();
    int width = 0, height = 0;
    const std::vector<uint32_t> file = PngPixels(png, width, height);
    if (file.empty() || width != gw->getWinSizeX() || height != gw->getWinSizeY())
        return gw->getWinSizeX() * gw->getWinSizeY();
    int differing = 0;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(gw->Pixels() + size_t(y) * size_t(gw->Stride()));
        for (int x = 0; x < width; ++x)
            if ((row[x] & 0x00FFFFFFu) != file[size_t(y) * size_t(width) + size_t(x)]) ++differing;
    }
    return differing;
}

// "zavahost render" of the file at each frame, perspective, at the viewport
// picture's size; all renders run at once. The PNG paths by frame.
std::map<int, std::string> RenderFrames(const std::string& file, const std::vector<int>& frames, EditViewportWindow* view,
                                  const std::string& prefix) {
    GraphicsWindow* gw = view->Viewport()->getGW();
    const std::string size = std::to_string(gw->getWinSizeX()) + "x" + std::to_string(gw->getWinSizeY());
    std::map<int, std::string> pngs;
    std::string command;
    for (int frame : frames) {
        pngs[frame] = BuildPath(prefix + std::to_string(frame) + ".png");
        std::filesystem::remove(pngs[frame]);
        command += std::string(ZAVA_PROGRAM) + " render " + file + " --frame " + std::to_string(frame) + " --out " +
                   pngs[frame] + " --view perspective --size " + size + " --plugins " + PluginFolder() +
                   " >/dev/null 2>&1 & ";
    }
    DemoRunFixtures::CommandOutput(command + "wait");
    return pngs;
}

class ViewportTime : public EditSessionTest {
protected:
    // Opens the saved scene; the viewport records what it draws.
    EditViewportWindow* OpenSaved(const SavedLaunch& saved) {
        EditOptions options = DemoOptions();
        options.scene = saved.file;
        Open(options);
        EditViewportWindow* view = session.ViewportWindow();
        if (!view) return nullptr;
        view->Viewport()->getGW()->SetRecording(true);
        return view;
    }
    // A key on the viewport window.
    void ViewportKey(EditViewportWindow* view, int virtualKey) {
        SetFocus(view->hwnd());
        Key(virtualKey);
    }
    int Frame() const { return GetCOREInterface()->GetTime() / GetCOREInterface()->GetTicksPerFrame(); }
    // The viewport at `frame`, framed anew by its perspective key as the
    // render command frames its picture, draws the run's count of particles
    // and the render's pixels.
    void ExpectAsRendered(EditViewportWindow* view, const SavedLaunch& saved, int frame, const std::string& png) {
        view->Viewport()->getGW()->ClearRecords();
        ViewportKey(view, '4');
        ASSERT_EQ(Frame(), frame);
        EXPECT_NE(view->Status().find("frame " + std::to_string(frame)), std::string::npos) << view->Status();
        EXPECT_EQ(int(DrawnParticles(view).size()), saved.counts.at(frame)) << "frame " << frame;
        EXPECT_EQ(PixelsDifferingFrom(view, png), 0) << "frame " << frame;
    }
};

}  // namespace

TEST_F(ViewportTime, EveryFrameStepShowsTheParticlesThatRenderDrawsAtThatFrame) {
    // The launch scene, and the scene whose Display Data writes each
    // particle's values beside it: the texts are pixels of both pictures.
    for (const char* scene : {"launch", "display-data"}) {
        SCOPED_TRACE(scene);
        const std::string name = std::string("viewport-time-") + scene;
        const SavedLaunch saved = SaveLaunch(name + ".zvs", scene);
        ASSERT_EQ(saved.counts.size(), size_t(kSavedFrames + 1));
        ASSERT_EQ(saved.counts.at(0), 0);
        ASSERT_GT(saved.counts.at(kSavedFrames), saved.counts.at(4));
        EditViewportWindow* view = OpenSaved(saved);
        ASSERT_NE(view, nullptr);
        const std::map<int, std::string> rendered = RenderFrames(saved.file, {0, 4, 9, 10}, view, name + "-render-");

        // Each row: the keys that lead to the frame, the frame.
        const std::vector<int> tenRights(kSavedFrames, VK_RIGHT);
        const std::vector<std::pair<std::vector<int>, int>> steps = {
            {{}, 0},
            {tenRights, 10},
            {{VK_LEFT}, 9},
            {{VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT, VK_LEFT}, 4},
            {{VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_RIGHT}, 10}};
        for (const auto& [keys, frame] : steps) {
            for (int key : keys) ViewportKey(view, key);
            ExpectAsRendered(view, saved, frame, rendered.at(frame));
            view->Viewport()->getGW()->WritePNG(BuildPath(name + "-viewport-" + std::to_string(frame) + ".png"));
        }
        session.Close();
    }
}

// A scene whose cache recorded its frames plays a recorded frame back
// when the viewport steps back, instead of computing again from the start.
TEST_F(ViewportTime, SteppingBackPlaysTheCachedFrameBack) {
    const SavedLaunch saved = SaveLaunch("viewport-time-cached.zvs", "cache-selective", true);
    ASSERT_EQ(saved.counts.size(), size_t(kSavedFrames + 1));
    EditViewportWindow* view = OpenSaved(saved);
    ASSERT_NE(view, nullptr);
    const std::map<int, std::string> rendered = RenderFrames(saved.file, {0, 9}, view, "viewport-time-cached-render-");
    ExpectAsRendered(view, saved, 0, rendered.at(0));
    for (int i = 0; i < kSavedFrames; ++i) ViewportKey(view, VK_RIGHT);
    ASSERT_EQ(Frame(), kSavedFrames);
    INode* node = GetCOREInterface()->GetINodeByName("Demo System");
    auto* system = node ? dynamic_cast<PFSystemObject*>(node->GetObjectRef()) : nullptr;
    ASSERT_NE(system, nullptr);
    const int restored = system->Engine().NumRestoredFrames();
    ViewportKey(view, VK_LEFT);
    ExpectAsRendered(view, saved, 9, rendered.at(9));
    EXPECT_EQ(system->Engine().NumRestoredFrames(), restored + 1) << "frame 9 played back from the cache";
}

// The Left and Right keys stop at the ends of the scene's range (frames 0 to
// 100). A scene saved past the end (earlier builds' Right key went on: 105
// presses saved frame 105) opens there; Right goes no farther out and Left
// steps back one frame at a time.
TEST_F(ViewportTime, LeftAndRightStopAtTheRangesEnds) {
    const SavedLaunch saved = SaveLaunch("viewport-time-ends.zvs");
    const Interval range = GetCOREInterface()->GetAnimRange();
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    ASSERT_EQ(range.Start(), 0);
    ASSERT_EQ(range.End(), 100 * tpf);
    EditViewportWindow* view = OpenSaved(saved);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(Frame(), 0);
    ViewportKey(view, VK_LEFT);
    EXPECT_EQ(GetCOREInterface()->GetTime(), 0) << "Left at the range's start";
    for (int i = 0; i < 105; ++i) ViewportKey(view, VK_RIGHT);
    EXPECT_EQ(GetCOREInterface()->GetTime(), range.End()) << "105 Right presses";
    ViewportKey(view, VK_LEFT);
    EXPECT_EQ(Frame(), 99);
    session.Close();

    // The scene as an earlier build saved it after 105 presses.
    std::vector<std::uint8_t> stream = ReadSceneStream(saved.file);
    constexpr std::size_t kTimeAt = 6 + 8;  // the header chunk's head, version, ticks per frame
    ASSERT_GT(stream.size(), kTimeAt + 4);
    StoreLE32(&stream[kTimeAt], std::uint32_t(105 * tpf));
    ASSERT_TRUE(WriteRawSceneFile(saved.file, stream));
    view = OpenSaved(saved);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(Frame(), 105);
    ViewportKey(view, VK_RIGHT);
    EXPECT_EQ(Frame(), 105) << "Right past the end";
    ViewportKey(view, VK_LEFT);
    EXPECT_EQ(Frame(), 104) << "Left from past the end";
    session.Close();
}

namespace {

constexpr int kUpdateButton = 1282;  // the "Control" rollout's Update

BOOL CollectPanelChild(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

HWND PanelControl(int id) {
    std::vector<HWND> children;
    EnumChildWindows(GetCOREInterface()->GetCommandPanel()->GetHWnd(), CollectPanelChild,
                     reinterpret_cast<LPARAM>(&children));
    for (HWND child : children)
        if (GetDlgCtrlID(child) == id && IsWindowVisible(child)) return child;
    return nullptr;
}

}  // namespace

TEST_F(ViewportTime, AGraphEditShowsAtTheFrameOnceTheHeldBackUpdateGoesThroughAndUndoTakesItBack) {
    const SavedLaunch saved = SaveLaunch("viewport-time-edit.zvs");
    EditViewportWindow* view = OpenSaved(saved);
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < kSavedFrames; ++i) ViewportKey(view, VK_RIGHT);
    ASSERT_EQ(Frame(), kSavedFrames);
    const std::vector<IPoint3> before = DrawnParticles(view);
    ASSERT_EQ(int(before.size()), saved.counts.at(kSavedFrames));
    INode* systemNode = GetCOREInterface()->GetINodeByName("Demo System");
    auto* system = systemNode ? dynamic_cast<PFSystemObject*>(systemNode->GetObjectRef()) : nullptr;
    ASSERT_NE(system, nullptr);
    const TimeValue now = GetCOREInterface()->GetTime();
    ASSERT_EQ(system->Engine().GetCurrentTime().Tick(), now);

    // Closing and opening the Data View change where it shows the graph,
    // not the graph: the system keeps what it computed.
    SendMessage(session.CurrentDataView(), WM_CLOSE, 0, 0);
    ASSERT_EQ(session.CurrentDataView(), nullptr);
    EXPECT_EQ(system->Engine().GetCurrentTime().Tick(), now) << "closed";
    ASSERT_TRUE(session.OpenDataView(NodeNamed("Launch")));
    EXPECT_EQ(system->Engine().GetCurrentTime().Tick(), now) << "opened again";
    Steps();

    // The Data View of "Launch" is open: its Spread (the random part of the
    // launch speed) deleted, with Auto Update off the system keeps its
    // particles until the operator lets the update through.
    ICVNDataOperator* launch = Current();
    ASSERT_NE(launch, nullptr);
    ReferenceTarget* spread = SubOperatorNamed(launch, "Spread");
    ASSERT_NE(spread, nullptr);
    Click(BoxCentre(spread), MK_SHIFT);
    Key(VK_DELETE);
    Steps();
    ASSERT_EQ(SubOperatorNamed(launch, "Spread"), nullptr);
    EXPECT_TRUE(SamePoints(DrawnParticles(view), before)) << "held back: Auto Update is off";

    HWND update = PanelControl(kUpdateButton);
    ASSERT_NE(update, nullptr);
    ASSERT_TRUE(IsWindowEnabled(update));
    SendMessage(update, BM_CLICK, 0, 0);
    Steps();
    ASSERT_EQ(Frame(), kSavedFrames);
    const std::vector<IPoint3> edited = DrawnParticles(view);
    EXPECT_EQ(edited.size(), before.size()) << "the same births";
    EXPECT_FALSE(SamePoints(edited, before)) << "the particles rise without their spread";

    Control('Z');
    Steps();
    ASSERT_NE(SubOperatorNamed(launch, "Spread"), nullptr);
    EXPECT_TRUE(SamePoints(DrawnParticles(view), before)) << "undone: the particles of the saved graph";
    Control('Y');
    Steps();
    EXPECT_TRUE(SamePoints(DrawnParticles(view), edited)) << "redone";

    // The edited scene saved (Ctrl+S) and rendered at the frame: the
    // viewport's picture, framed alike, is the render's.
    const std::string file = session.SavePath();
    std::filesystem::remove(file);
    Control('S');
    ASSERT_TRUE(std::filesystem::exists(file));
    ViewportKey(view, '4');
    const std::map<int, std::string> rendered = RenderFrames(file, {kSavedFrames}, view, "viewport-time-edited-");
    EXPECT_EQ(PixelsDifferingFrom(view, rendered.at(kSavedFrames)), 0);
}

namespace {

enum ViewportTimeOutcome : int {
    kTimeOk = 0,
    kTimeNoSession = 1,
    kTimeNoWindow = 2,
    kTimeWrongFrame = 3,
    kTimeWrongCount = 4,
    kTimeNoPng = 5,
    kTimeNoDisplay = 77
};

// What the forked session reads: the saved scene and its counts.
SavedLaunch g_realSaved;

// Keys as the X server delivers them, then loop passes until the viewport
// shows the frame; the picture's particle count must be the run's.
int ShowFrameOnScreen(EditSession& session, EditViewportWindow* view, SDL_Keycode key, int presses, int frame,
                      const std::string& png) {
    SetFocus(view->hwnd());
    for (int i = 0; i < presses; ++i) PushPlainKey(key);
    RealSteps(session, 10);
    if (GetCOREInterface()->GetTime() != frame * GetCOREInterface()->GetTicksPerFrame()) return kTimeWrongFrame;
    if (int(DrawnParticles(view).size()) != g_realSaved.counts.at(frame)) return kTimeWrongCount;
    ui::PaintAll();
    RealSteps(session, 5);
    return ui::WriteScreenPng(view->hwnd(), png) ? kTimeOk : kTimeNoPng;
}

int ViewportTimeSession() {
    EditOptions options = DemoOptions();
    options.scene = g_realSaved.file;
    options.backend = EditOptions::Backend::Sdl;
    EditSession session;
    std::string error;
    if (session.Open(options, error) != kEditOpened) return kTimeNoSession;
    if (!session.UsesSdl()) return kTimeNoDisplay;
    RealSteps(session, 10);
    EditViewportWindow* view = session.ViewportWindow();
    if (!view || !ui::SdlWindowId(view->hwnd())) return kTimeNoWindow;
    view->Viewport()->getGW()->SetRecording(true);
    SetFocus(view->hwnd());
    PushPlainKey(SDLK_4);  // the perspective view
    RealSteps(session, 5);
    if (int code = ShowFrameOnScreen(session, view, SDLK_RIGHT, kSavedFrames, kSavedFrames,
                                     BuildPath("viewport-time-frame10.png"));
        code != kTimeOk)
        return code;
    if (int code = ShowFrameOnScreen(session, view, SDLK_LEFT, 6, 4, BuildPath("viewport-time-frame4.png"));
        code != kTimeOk)
        return code;
    session.Close();
    return kTimeOk;
}

}  // namespace

TEST_F(ViewportTime, KeysOnTheScreenStepTheParticlesWithTheFrame) {
    TestXServer x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    g_realSaved = SaveLaunch("viewport-time-real.zvs");
    ASSERT_EQ(g_realSaved.counts.size(), size_t(kSavedFrames + 1));
    int code = 0;
    ASSERT_TRUE(RunSessionInChild(ViewportTimeSession, code)) << "the SDL session crashed";
    if (code == kTimeNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kTimeOk) << "1: the session did not open, 2: no SDL viewport window, 3: the keys did not reach "
                                "the frame, 4: the picture's particle count is not the frame's, 5: no PNG";
}

}  // namespace edit_test
