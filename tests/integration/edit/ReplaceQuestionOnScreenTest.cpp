// The editor's question before it replaces a file it did not open, asked on
// a real X display and answered with the keys a person presses, no
// responder: the box is the host's own on-screen message box. Its default
// answer is No, so Return keeps the file, as does "n" (the underlined letter
// of "&No"). The close path asks whether to save the changes first (Return
// is Yes there) and then the same question. The session runs in a forked
// child (see RealSession.h) that answers an outcome code, on an X server of
// its own, so that its boxes cover no other test's windows.
#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/EditMainWindow.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Backend.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "tests/integration/edit/EditTestSupport.h"
#include "tests/integration/edit/RealSession.h"
#include "tests/support/XServer.h"

namespace edit_test {

namespace {

enum ReplaceOutcome : int {
    kReplaceOk = 0,
    kReplaceNoSession = 1,
    kReplaceNoFile = 2,
    kReplaceWrongQuestions = 3,
    kReplaceFileChanged = 4,
    kReplaceClosedTooEarly = 5,
    kReplaceNotClosed = 6,
    kReplaceStatus = 7,
    kReplaceNoDisplay = 77
};

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string OtherScenePath() { return BuildPath("edit-replace-on-screen/demo.zvs"); }

// The answers given to the boxes as they open, in order, and the text of
// each box asked. A box is answered when its loop first waits for the
// person; one that the answer does not end is given up after a while, as
// a wrong answer.
struct BoxAnswers {
    struct Answer {
        SDL_Keycode key;  // Return, or a letter typed
    };
    std::vector<Answer> answers;
    size_t next = 0;
    HWND current = nullptr;
    int waits = 0;
    std::vector<std::string> asked;
};
BoxAnswers* g_answers = nullptr;

BOOL CollectText(HWND child, LPARAM texts) {
    char className[32] = {};
    GetClassName(child, className, int(sizeof className));
    if (std::string(className) == "STATIC")
        reinterpret_cast<std::vector<std::string>*>(texts)->push_back(GetWindowTextString(child));
    return TRUE;
}

void OnMessage(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_ENTERIDLE || !g_answers) return;
    BoxAnswers& a = *g_answers;
    HWND box = reinterpret_cast<HWND>(lParam);
    if (box != a.current) {
        a.current = box;
        a.waits = 0;
        std::vector<std::string> texts;
        EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&texts));
        a.asked.push_back(texts.empty() ? std::string() : texts.front());
        if (a.next >= a.answers.size()) return;
        const SDL_Keycode key = a.answers[a.next++].key;
        PushRealKey(key, true);
        if (key != SDLK_RETURN) {
            SDL_Event text{};
            text.type = SDL_TEXTINPUT;
            text.text.text[0] = char(key);
            SDL_PushEvent(&text);
        }
        PushRealKey(key, false);
    } else if (++a.waits > 150) {
        EndDialog(box, 0);
    }
}

void PushClose(HWND window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = ui::SdlWindowId(window);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

int ReplaceQuestionSession() {
    const std::string other = OtherScenePath();
    const std::string before = Bytes(other);
    if (before.empty()) return kReplaceNoFile;
    EditOptions options = DemoOptions();
    options.backend = EditOptions::Backend::Sdl;
    options.saveTo = other;
    EditSession session;
    std::string error;
    if (session.Open(options, error) != kEditOpened) return kReplaceNoSession;
    if (!session.UsesSdl()) return kReplaceNoDisplay;
    RealSteps(session, 10);
    BoxAnswers answers;
    g_answers = &answers;
    ui::SetMessageSpy(OnMessage);
    auto finish = [&](int outcome) {
        ui::SetMessageSpy(nullptr);
        g_answers = nullptr;
        session.Close();
        return outcome;
    };
    const std::string replace = "\"" + other + "\" already exists and was not opened here.";
    const std::string saveChanges = "Save the changes to demo scene before closing?";

    // Ctrl+S, answered with Return, then with "n".
    answers.answers = {{SDLK_RETURN}, {SDLK_n}};
    PushControlKey(SDLK_s);
    RealSteps(session, 5);
    PushControlKey(SDLK_s);
    RealSteps(session, 5);
    if (answers.asked.size() != 2 || !StartsWith(answers.asked[0], replace) || !StartsWith(answers.asked[1], replace))
        return finish(kReplaceWrongQuestions);
    if (Bytes(other) != before) return finish(kReplaceFileChanged);
    if (session.MainWindow()->Status() != "Not saved: \"" + other + "\" was kept.") return finish(kReplaceStatus);

    // Closing a changed scene: Return says Yes to saving, then Return (and
    // the next time "n") says No to replacing: nothing is saved and the
    // editor stays open. Then "n" to saving closes it unsaved.
    GetCOREInterface()->SetSceneModified(true);
    answers.asked.clear();
    answers.answers = {{SDLK_RETURN}, {SDLK_RETURN}, {SDLK_RETURN}, {SDLK_n}, {SDLK_n}};
    answers.next = 0;
    for (int close = 0; close < 2; ++close) {
        PushClose(session.MainWindow()->hwnd());
        RealSteps(session, 5);
        if (!session.MainWindow()->IsAlive()) return finish(kReplaceClosedTooEarly);
    }
    if (Bytes(other) != before) return finish(kReplaceFileChanged);
    PushClose(session.MainWindow()->hwnd());
    for (int i = 0; i < 20 && session.MainWindow() && session.MainWindow()->IsAlive(); ++i) RealSteps(session, 1);
    const std::vector<std::string> expected{saveChanges, replace, saveChanges, replace, saveChanges};
    if (answers.asked.size() != expected.size()) return finish(kReplaceWrongQuestions);
    for (size_t i = 0; i < expected.size(); ++i)
        if (!StartsWith(answers.asked[i], expected[i])) return finish(kReplaceWrongQuestions);
    if (session.MainWindow() && session.MainWindow()->IsAlive()) return finish(kReplaceNotClosed);
    if (Bytes(other) != before) return finish(kReplaceFileChanged);
    return finish(kReplaceOk);
}

}  // namespace

TEST(ReplaceQuestionOnScreen, ReturnAndNKeepTheFileTheEditorDidNotOpen) {
    TestXServer x;
    if (!x.StartOwn()) GTEST_SKIP() << "no X server could be started";
    // Another scene saved as demo.zvs, in a folder of its own.
    GetCOREInterface()->ResetScene();
    std::filesystem::create_directories(std::filesystem::path(OtherScenePath()).parent_path());
    ASSERT_EQ(SaveSceneFile(OtherScenePath()), IO_OK);
    int code = 0;
    ASSERT_TRUE(RunSessionInChild(ReplaceQuestionSession, code)) << "the SDL session crashed";
    if (code == kReplaceNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kReplaceOk) << "1: the session did not open, 2: no other scene, 3: not the questions expected, "
                                   "4: the other scene's file was replaced, 5: the editor closed while the file was "
                                   "kept, 6: No to saving did not close it, 7: the status does not say the file was "
                                   "kept";
    std::filesystem::remove_all(std::filesystem::path(OtherScenePath()).parent_path());
}

}  // namespace edit_test
