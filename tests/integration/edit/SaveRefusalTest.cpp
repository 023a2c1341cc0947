// The editor's Save onto a file the user made read-only: the error box names
// the cause, the file keeps its bytes and its mode, and the scene stays
// modified. Save onto a file the editor did not open: it asks first.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/EditMainWindow.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Gdi.h"
#include "tests/integration/edit/EditTestSupport.h"

namespace edit_test {

using SaveRefusal = EditSessionTest;

TEST_F(SaveRefusal, TheBoxSaysTheFileIsReadOnlyAndTheFileStays) {
    EditOptions options = DemoOptions();
    options.saveTo = BuildPath("edit-read-only.zvs");
    std::filesystem::remove(options.saveTo);
    std::ofstream(options.saveTo, std::ios::binary) << "the user's own scene";
    ASSERT_EQ(chmod(options.saveTo.c_str(), 0444), 0);
    Open(options);
    Control('A');
    Key('D');
    ASSERT_EQ(session.MainWindow()->Title().back(), '*');
    // The file was not opened here: the save asks first, and is told Yes.
    Responded().boxAnswer = IDYES;
    Control('S');
    Steps();
    ASSERT_EQ(Responded().boxes.size(), 2u);
    EXPECT_EQ(Responded().boxes[0].style & 0xF, MB_YESNO);
    EXPECT_NE(Responded().boxes[1].style & MB_ICONERROR, 0u);
    EXPECT_EQ(Responded().boxes[1].text,
              "The scene could not be saved to \"" + options.saveTo + "\": the file is read-only.");
    EXPECT_TRUE(GetCOREInterface()->IsSceneModified());
    std::ifstream in(options.saveTo, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == "the user's own scene")
        << "the read-only file was replaced";
    struct stat info {};
    ASSERT_EQ(::stat(options.saveTo.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
    session.Close();
    std::filesystem::remove(options.saveTo);
}

// A scene the editor did not open from the file it saves to (the demo
// scene, or a scene saved elsewhere with --save-to) does not claim that file
// in its title, and its first save asks before replacing a file that is
// there: No keeps the file's bytes and saves nothing, Yes replaces it, and
// from then on the scene is the file's and saves without asking. A scene
// saved to the file it was opened from saves without asking, as ever.
TEST_F(SaveRefusal, AFileTheEditorDidNotOpenIsReplacedOnlyWhenThePersonSaysSo) {
    GetCOREInterface()->ResetScene();
    // Another scene saved as demo.zvs, in a folder of its own.
    std::filesystem::create_directories(BuildPath("edit-another-scene"));
    const std::string other = BuildPath("edit-another-scene/demo.zvs");
    ASSERT_EQ(SaveSceneFile(other), IO_OK);
    const std::string opened = BuildPath("edit-opened-scene.zvs");
    ASSERT_EQ(SaveSceneFile(opened), IO_OK);
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        const char* what;
        std::string scene, saveTo;
        std::string title;  // before the first save
        bool asks;
    };
    const Case cases[] = {
        {"the demo scene", "", other, "zavahost - demo scene (to demo.zvs)", true},
        {"a scene saved elsewhere", opened, other,
         "zavahost - edit-opened-scene.zvs (to demo.zvs)", true},
        {"a scene saved where it came from", opened, "", "zavahost - edit-opened-scene.zvs", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditOptions options = DemoOptions();
        options.scene = c.scene;
        options.saveTo = c.saveTo;
        const std::string file = c.saveTo.empty() ? c.scene : c.saveTo;
        const std::string before = bytes(file);
        Open(options);
        EXPECT_EQ(session.MainWindow()->Title(), c.title);
        // A picture of the title for a person to look at.
        if (c.scene.empty()) {
            EXPECT_TRUE(ui::WriteWindowPng(session.MainWindow()->hwnd(), BuildPath("edit-title-demo-scene.png")));
        }
        if (c.asks) {
            // Ctrl+S with nothing changed, answered No.
            Responded().boxes.clear();
            Responded().boxAnswer = IDNO;
            Control('S');
            ASSERT_EQ(Responded().boxes.size(), 1u);
            EXPECT_EQ(Responded().boxes[0].style & 0xF, MB_YESNO);
            EXPECT_NE(Responded().boxes[0].text.find("\"" + file + "\" already exists"), std::string::npos)
                << Responded().boxes[0].text;
            EXPECT_TRUE(bytes(file) == before) << "the file was replaced after No";
            EXPECT_EQ(session.MainWindow()->Title(), c.title);
            EXPECT_NE(session.MainWindow()->Status().find("Not saved"), std::string::npos);
            Responded().boxAnswer = IDYES;
        }
        Responded().boxes.clear();
        Control('S');
        EXPECT_EQ(Responded().boxes.size(), c.asks ? 1u : 0u);
        EXPECT_FALSE(GetCOREInterface()->IsSceneModified());
        EXPECT_EQ(session.MainWindow()->Title(), "zavahost - " + std::filesystem::path(file).filename().string());
        if (c.asks) {
            EXPECT_FALSE(bytes(file) == before) << "not replaced after Yes";
        }
        // Saved once, the scene is the file's: the next save asks nothing.
        Control('A');
        Key('D');
        Responded().boxes.clear();
        Control('S');
        EXPECT_TRUE(Responded().boxes.empty());
        EXPECT_FALSE(GetCOREInterface()->IsSceneModified());
        session.Close();
    }
    std::filesystem::remove(other);
    std::filesystem::remove(opened);
}

}  // namespace edit_test
