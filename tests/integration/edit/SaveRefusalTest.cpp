// The editor's Save onto a file the user made read-only: the error box names
// the cause, the file keeps its bytes and its mode, and the scene stays
// modified.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/EditMainWindow.h"
#include "host/scene/Interface.h"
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
    Control('S');
    Steps();
    ASSERT_EQ(Responded().boxes.size(), 1u);
    EXPECT_NE(Responded().boxes[0].style & MB_ICONERROR, 0u);
    EXPECT_EQ(Responded().boxes[0].text,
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

}  // namespace edit_test
