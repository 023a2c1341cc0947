// Message boxes on a real X server, answered as a person answers them, with
// no responder: every kind of box with every default-button flag opens with
// the button its caller names outlined and holding the focus, and Return
// presses it; Tab then Return presses the next one; each button's
// underlined letter, typed, presses that button; Escape gives the box's
// cancel answer. The boxes run in a forked child (the X client libraries
// that SDL loads and unloads would disturb the leak checker), which writes
// one line per wrong answer into a report the test reads. It runs on an X
// server of its own: its boxes open at the middle of the screen, where they
// would cover the windows of other tests.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/ui/Backend.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"
#include "tests/support/XServer.h"
#include "tests/support/TestFolder.h"

namespace {

struct ShownButton {
    int id;
    char letter;  // the underlined letter, or 0
};

struct ShownBoxKind {
    const char* name;
    UINT type;
    std::vector<ShownButton> buttons;  // in the order shown
    int escapeAnswer;                // no button answers Escape: the cancel answer
};

const std::vector<ShownBoxKind>& ShownBoxKinds() {
    static const std::vector<ShownBoxKind> kinds = {
        {"MB_OK", MB_OK, {{IDOK, 0}}, IDOK},
        {"MB_OKCANCEL", MB_OKCANCEL, {{IDOK, 0}, {IDCANCEL, 0}}, IDCANCEL},
        {"MB_YESNO", MB_YESNO, {{IDYES, 'y'}, {IDNO, 'n'}}, IDNO},
        {"MB_YESNOCANCEL", MB_YESNOCANCEL, {{IDYES, 'y'}, {IDNO, 'n'}, {IDCANCEL, 0}}, IDCANCEL},
        {"MB_RETRYCANCEL", MB_RETRYCANCEL, {{IDRETRY, 'r'}, {IDCANCEL, 0}}, IDCANCEL},
        {"MB_ABORTRETRYIGNORE", MB_ABORTRETRYIGNORE, {{IDABORT, 'a'}, {IDRETRY, 'r'}, {IDIGNORE, 'i'}}, IDCANCEL},
    };
    return kinds;
}

void PushBoxKey(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = key;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

// A letter as the keyboard sends it: the key goes down, its text comes, the
// key goes up.
void PushBoxLetter(char letter) {
    PushBoxKey(SDL_Keycode(letter), true);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.text[0] = letter;
    SDL_PushEvent(&text);
    PushBoxKey(SDL_Keycode(letter), false);
}

void PushBoxPlainKey(SDL_Keycode key) {
    PushBoxKey(key, true);
    PushBoxKey(key, false);
}

// What one box saw when it first waited for the person, and the keys the
// person then gives it.
struct BoxWatch {
    std::vector<SDL_Keycode> keys;  // plain keys
    char letter = 0;                // or a letter typed
    int idlePasses = 0;
    HWND focus = nullptr;
    int focusId = 0;
    LRESULT defId = 0;
    std::vector<int> outlined;  // the ids of the buttons drawn with the default outline
    std::string picture;        // a PNG of the box, when named
};
BoxWatch* g_boxWatch = nullptr;

// The owner of the boxes: the modal loop tells it each time the box waits.
LRESULT BoxOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ENTERIDLE && g_boxWatch) {
        HWND box = reinterpret_cast<HWND>(lParam);
        BoxWatch& w = *g_boxWatch;
        if (++w.idlePasses == 1) {
            ui::PaintAll();
            w.focus = GetFocus();
            w.focusId = w.focus ? GetDlgCtrlID(w.focus) : 0;
            w.defId = SendMessage(box, DM_GETDEFID, 0, 0);
            // The outline: the default button's inner frame line is drawn in
            // the outline colour, a plain button's is its face.
            for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
                HWND button = GetDlgItem(box, id);
                if (!button) continue;
                RECT r{};
                GetWindowRect(button, &r);
                POINT inner{r.left + 1, (r.top + r.bottom) / 2};
                ScreenToClient(box, &inner);
                const COLORREF c = ui::WindowPixel(box, inner.x, inner.y);
                if (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c)) w.outlined.push_back(id);
            }
            if (!w.picture.empty()) ui::WriteScreenPng(box, w.picture);
            for (SDL_Keycode key : w.keys) PushBoxPlainKey(key);
            if (w.letter) PushBoxLetter(w.letter);
        } else if (w.idlePasses > 150) {
            EndDialog(box, 0);  // the keys did nothing: the box is given up
        }
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

std::string BoxReportPath() { return TestFolder::InProcess("ui-sdl-message-box-report.txt"); }

enum BoxOutcome { kBoxesRan = 0, kBoxesNoOwner = 1, kBoxesNoDisplay = 77 };

int RunBoxes() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!ui::UseSdlBackend()) return kBoxesNoDisplay;
    WNDCLASSEX wc;
    wc.lpfnWndProc = BoxOwnerProc;
    wc.lpszClassName = "MessageBoxOwner";
    RegisterClassEx(&wc);
    HWND owner = CreateWindowEx(0, "MessageBoxOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
    if (!owner) return kBoxesNoOwner;
    for (int i = 0; i < 5; ++i) ui::ProcessSdlEvents();
    std::ofstream report(BoxReportPath());
    const std::string text =
        "\"/home/someone/scenes/demo.zvs\" already exists and was not opened here. Replace it "
        "with the scene being edited?";
    const UINT flags[] = {MB_DEFBUTTON1, MB_DEFBUTTON2, MB_DEFBUTTON3};
    for (const ShownBoxKind& kind : ShownBoxKinds()) {
        for (size_t f = 0; f < 3; ++f) {
            const size_t n = kind.buttons.size();
            // The flag names the first, second or third button; a box with
            // fewer takes its last.
            const size_t def = std::min(f, n - 1);
            const int defaultId = kind.buttons[def].id;
            const UINT type = kind.type | flags[f] | MB_ICONWARNING;
            const std::string what = std::string(kind.name) + " MB_DEFBUTTON" + std::to_string(f + 1);
            struct Try {
                std::string how;
                std::vector<SDL_Keycode> keys;
                char letter;
                int expected;
            };
            std::vector<Try> tries = {
                {"Return", {SDLK_RETURN}, 0, defaultId},
                {"Tab, Return", {SDLK_TAB, SDLK_RETURN}, 0, kind.buttons[(def + 1) % n].id},
                {"Escape", {SDLK_ESCAPE}, 0, kind.escapeAnswer},
            };
            for (const ShownButton& b : kind.buttons)
                if (b.letter) tries.push_back({std::string("\"") + b.letter + "\"", {}, b.letter, b.id});
            for (size_t t = 0; t < tries.size(); ++t) {
                BoxWatch watch;
                watch.keys = tries[t].keys;
                watch.letter = tries[t].letter;
                if (t == 0 && kind.type == MB_YESNO && f == 1)
                    watch.picture = TestFolder::InProcess("ui-sdl-message-box-yesno-defbutton2.png");
                g_boxWatch = &watch;
                const int answer = MessageBox(owner, text.c_str(), "zavahost", type);
                g_boxWatch = nullptr;
                if (answer != tries[t].expected)
                    report << what << ", " << tries[t].how << ": answered " << answer << ", not " << tries[t].expected
                           << "\n";
                if (t != 0) continue;
                if (watch.focusId != defaultId)
                    report << what << ": the focus is on " << watch.focusId << ", not on " << defaultId << "\n";
                if (HIWORD(watch.defId) != DC_HASDEFID || int(LOWORD(watch.defId)) != defaultId)
                    report << what << ": DM_GETDEFID names " << LOWORD(watch.defId) << ", not " << defaultId << "\n";
                if (watch.outlined != std::vector<int>{defaultId}) {
                    report << what << ": outlined";
                    for (int id : watch.outlined) report << " " << id;
                    report << ", not " << defaultId << "\n";
                }
            }
        }
    }
    report.close();
    DestroyWindow(owner);
    ui::UseHeadlessBackend();
    return kBoxesRan;
}

}  // namespace

TEST(SdlMessageBox, EveryKindAndDefaultButtonIsAnsweredByTheKeysAPersonPresses) {
    TestXServer x;
    if (!x.StartOwn()) GTEST_SKIP() << "no X server could be started";
    std::remove(BoxReportPath().c_str());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(RunBoxes());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the SDL session crashed";
    if (WEXITSTATUS(status) == kBoxesNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    ASSERT_EQ(WEXITSTATUS(status), kBoxesRan) << "the owner window could not be made";
    std::ifstream in(BoxReportPath());
    ASSERT_TRUE(in) << "no report";
    const std::string wrong((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(wrong, "") << "boxes answered wrongly";
}
