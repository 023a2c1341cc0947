// The editor's Save onto a file the user made read-only: the error box names
// the cause, the file keeps its bytes and its mode, and the scene stays
// modified. Save onto a file the editor did not open: it asks first. Save
// As chooses another file under the same rules.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/EditMainWindow.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Gdi.h"
#include "host/ui/Menu.h"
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

// Ctrl+S onto what is no file (a named pipe, a folder) where the scene is
// to be saved: refused with its kind in one error box, never first asked
// whether to replace it; the entry stays what it was and the scene stays
// modified.
TEST_F(SaveRefusal, SaveOntoWhatIsNoFileIsRefusedWithItsKindWithoutAQuestion) {
    const std::filesystem::path folder = BuildPath("edit-save-no-file");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string pipe = (folder / "pipe.zvs").string(), subfolder = (folder / "folder.zvs").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    std::filesystem::create_directories(subfolder);
    struct Case {
        const char* what;
        std::string path;
        const char* kind;
        std::filesystem::file_type type;
    };
    const Case cases[] = {
        {"a named pipe", pipe, "it is a named pipe, not a file", std::filesystem::file_type::fifo},
        {"a folder", subfolder, "it is a folder, not a file", std::filesystem::file_type::directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EditOptions options = DemoOptions();
        options.saveTo = c.path;
        Open(options);
        Control('A');
        Key('D');
        Responded().boxes.clear();
        Responded().boxAnswer = IDYES;
        Control('S');
        Steps();
        ASSERT_EQ(Responded().boxes.size(), 1u) << "one box: the refusal, no question before it";
        EXPECT_NE(Responded().boxes[0].style & MB_ICONERROR, 0u);
        EXPECT_NE(Responded().boxes[0].text.find(c.kind), std::string::npos) << Responded().boxes[0].text;
        EXPECT_TRUE(GetCOREInterface()->IsSceneModified());
        EXPECT_EQ(std::filesystem::symlink_status(c.path).type(), c.type);
        session.Close();
    }
    std::filesystem::remove_all(folder);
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


// File > Save As...: the host's save-file dialog chooses the file. A new
// file is written and from then on the scene is its: the title names it and
// Ctrl+S writes it again without asking, leaving the file the scene saved
// to before as it was. A file that is there is replaced only after Yes, a
// link's target is written and the link kept, and a read-only file or a
// link loop is refused with its cause; a refused, declined or cancelled
// Save As changes neither the title nor where Ctrl+S saves.
TEST_F(SaveRefusal, SaveAsWritesTheChosenFileAndLaterSavesFollowIt) {
    const std::filesystem::path folder = BuildPath("edit-save-as");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string kept = "another scene's bytes";
    const std::string there = (folder / "there.zvs").string();
    const std::string readOnly = (folder / "read-only.zvs").string();
    const std::string target = (folder / "target.zvs").string();
    const std::string link = (folder / "link.zvs").string();
    const std::string loop = (folder / "loop.zvs").string();
    // What is no file: a named pipe and a folder, each named like a scene.
    const std::string pipe = (folder / "pipe.zvs").string();
    const std::string subfolder = (folder / "folder.zvs").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    std::filesystem::create_directories(subfolder);
    const std::string pipeLink = (folder / "pipe-link.zvs").string();
    std::filesystem::create_symlink("pipe.zvs", pipeLink);
    const std::string dangling = (folder / "dangling.zvs").string(), nowhere = (folder / "nowhere.zvs").string();
    struct Case {
        const char* what;
        std::string chosen;   // empty: the dialog is cancelled
        bool asks;            // the replace question comes
        int answer;           // its answer
        std::string written;  // the file that holds the scene after, or empty
        std::string error;    // the error box's cause, or empty
    };
    const Case cases[] = {
        {"a new file", (folder / "new.zvs").string(), false, IDOK, (folder / "new.zvs").string(), ""},
        {"a new name without extension", (folder / "plain").string(), false, IDOK, (folder / "plain.zvs").string(), ""},
        {"a file there, No", there, true, IDNO, "", ""},
        {"a file there, Yes", there, true, IDYES, there, ""},
        {"a read-only file", readOnly, true, IDYES, "", "the file is read-only"},
        {"a link to a file there", link, true, IDYES, target, ""},
        {"a link loop", loop, false, IDOK, "", "Too many levels of symbolic links"},
        // Refused with its kind, never asked about first.
        {"a named pipe", pipe, false, IDYES, "", "it is a named pipe, not a file"},
        {"a folder", subfolder, false, IDYES, "", "it is a folder, not a file"},
        {"a link to a named pipe", pipeLink, false, IDYES, "", "it is a symbolic link to a named pipe, not a file"},
        // A link to nothing yet: the save makes the file it names, asking nothing.
        {"a link to nothing", dangling, false, IDYES, nowhere, ""},
        {"a name in a folder that does not exist", (folder / "missing" / "new.zvs").string(), false, IDYES, "",
         "No such file or directory"},
        {"cancelled", "", false, IDOK, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& file : {there, readOnly, target}) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            if (std::filesystem::exists(file)) std::filesystem::permissions(file, std::filesystem::perms::owner_all);
            std::ofstream(file, std::ios::binary | std::ios::trunc) << kept;
        }
        ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
        std::filesystem::remove(link);
        std::filesystem::create_symlink("target.zvs", link);
        std::filesystem::remove(loop);
        std::filesystem::create_symlink("loop.zvs", loop);
        std::filesystem::remove(nowhere);
        std::filesystem::remove(dangling);
        std::filesystem::create_symlink("nowhere.zvs", dangling);
        EditOptions options = DemoOptions();
        std::filesystem::remove(options.saveTo);
        Open(options);
        const std::string title = session.MainWindow()->Title();
        std::vector<ui::FileDialogRequest> dialogs;
        // The file is chosen once; a dialog brought back (after No) is cancelled.
        ui::SetFileResponder([&](const ui::FileDialogRequest& request) -> std::optional<std::string> {
            dialogs.push_back(request);
            if (c.chosen.empty() || dialogs.size() > 1) return std::nullopt;
            return c.chosen;
        });
        Responded().boxes.clear();
        Responded().boxAnswer = c.answer;
        ASSERT_TRUE(ui::ChooseMenuCommand(session.MainWindow()->hwnd(), EditMainWindow::kSaveAs));
        Steps();
        // No to replacing brings the dialog back on the name chosen, in its folder.
        const bool back = c.asks && c.answer == IDNO;
        ASSERT_EQ(dialogs.size(), back ? 2u : 1u);
        EXPECT_TRUE(dialogs[0].save);
        EXPECT_EQ(dialogs[0].defaultExtension, "zvs");
        EXPECT_EQ(dialogs[0].initialFile, std::filesystem::path(options.saveTo).filename().string());
        if (back) {
            EXPECT_EQ(dialogs[1].initialFile, std::filesystem::path(c.chosen).filename().string());
            EXPECT_EQ(std::filesystem::path(dialogs[1].initialDir), std::filesystem::path(c.chosen).parent_path());
        }
        size_t box = 0;
        if (c.asks) {
            ASSERT_GT(Responded().boxes.size(), box);
            EXPECT_EQ(Responded().boxes[box].style & 0xF, MB_YESNO);
            EXPECT_EQ(Responded().boxes[box].style & MB_DEFMASK, MB_DEFBUTTON2) << "No is the default";
            EXPECT_NE(Responded().boxes[box].text.find("\"" + c.chosen + "\" already exists"), std::string::npos)
                << Responded().boxes[box].text;
            ++box;
        }
        if (!c.error.empty()) {
            ASSERT_GT(Responded().boxes.size(), box);
            EXPECT_NE(Responded().boxes[box].style & MB_ICONERROR, 0u);
            EXPECT_NE(Responded().boxes[box].text.find(c.error), std::string::npos) << Responded().boxes[box].text;
            ++box;
        }
        EXPECT_EQ(Responded().boxes.size(), box);
        // What was there before stays, unless it was chosen and replaced.
        for (const std::string& file : {there, readOnly, target}) {
            if (file == c.written) continue;
            EXPECT_TRUE(bytes(file) == kept) << file << " changed";
        }
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link is kept";
        EXPECT_FALSE(std::filesystem::exists(options.saveTo)) << "Save As wrote the old save file";
        if (c.written.empty()) {
            EXPECT_EQ(session.MainWindow()->Title(), title);
            // Ctrl+S still saves where it saved before.
            Control('S');
            EXPECT_TRUE(std::filesystem::exists(options.saveTo));
        } else {
            EXPECT_FALSE(bytes(c.written) == kept) << "the scene was not written";
            const std::string name = std::filesystem::path(c.chosen).filename().string() +
                                     (c.written.ends_with(".zvs") && !c.chosen.ends_with(".zvs") ? ".zvs" : "");
            EXPECT_EQ(session.MainWindow()->Title(), "zavahost - " + name);
            // Changed and saved with Ctrl+S: the chosen file again, no question.
            std::ofstream(c.written, std::ios::binary | std::ios::trunc) << kept;
            GetCOREInterface()->SetSceneModified(true);
            Responded().boxes.clear();
            Control('S');
            EXPECT_TRUE(Responded().boxes.empty());
            EXPECT_FALSE(bytes(c.written) == kept) << "Ctrl+S did not write the chosen file";
            EXPECT_FALSE(GetCOREInterface()->IsSceneModified());
            EXPECT_FALSE(std::filesystem::exists(options.saveTo)) << "Ctrl+S wrote the old save file";
            EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link is kept";
        }
        session.Close();
        std::filesystem::remove(options.saveTo);
        ui::SetFileResponder(nullptr);
    }
    chmod(readOnly.c_str(), 0644);
    std::filesystem::remove_all(folder);
}

}  // namespace edit_test
