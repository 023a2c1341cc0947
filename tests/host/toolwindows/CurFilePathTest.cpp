// Interface::GetCurFilePath: the scene file last loaded or saved, absolute;
// empty after reset and new; a refused open keeps the former path.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/object/IOResult.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/scene/SceneFile.h"
#include "host/ui/Window.h"
#include "tests/support/TestFolder.h"

namespace {

// Walks one scene through saves, loads, refused loads, a reset and a new scene, and checks the
// current file path after each step. The steps build on each other: the two saves make the files
// that the later loads read, and each refused load is judged against the path set by the load
// before it.
TEST(CurFilePath, FollowsSavesAndLoadsAndIsEmptyAfterResetAndNew) {
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    EXPECT_EQ(ip->GetCurFilePath(), "");
    const std::filesystem::path folder = TestFolder::Process() / "toolwindows-files";
    std::filesystem::create_directories(folder);
    const std::string first = (folder / "first.zvs").string(), second = (folder / "second.zvs").string();
    const std::string damaged = (folder / "damaged.zvs").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load below reads it.
    std::ofstream(damaged) << "not a scene";
    ip->CreateObjectNode(new DummyObject(), "Dummy");

    ASSERT_EQ(SaveSceneFile(first), IO_OK);
    EXPECT_EQ(ip->GetCurFilePath(), first);
    ASSERT_EQ(SaveSceneFile(second), IO_OK);
    EXPECT_EQ(ip->GetCurFilePath(), second);
    // The second file is current here, so getting the first path back shows that a load sets the
    // path as a save does.
    ASSERT_EQ(LoadSceneFile(first), IO_OK);
    EXPECT_EQ(ip->GetCurFilePath(), first);
    EXPECT_NE(ip->GetINodeByName("Dummy"), nullptr);
    EXPECT_NE(LoadSceneFile(damaged), IO_OK);  // refused: the former path stays
    EXPECT_EQ(ip->GetCurFilePath(), first);
    EXPECT_NE(LoadSceneFile((folder / "missing.zvs").string()), IO_OK);
    EXPECT_EQ(ip->GetCurFilePath(), first);
    ip->ResetScene();
    EXPECT_EQ(ip->GetCurFilePath(), "");
    ASSERT_EQ(LoadSceneFile(second), IO_OK);
    EXPECT_EQ(ip->GetCurFilePath(), second);
    ip->NewScene();
    EXPECT_EQ(ip->GetCurFilePath(), "");

    // A relative path is kept absolute.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back before the check. The
    // expected path still names this folder, which holds only if the name was resolved at the time
    // of the save.
    std::filesystem::current_path(folder);
    ASSERT_EQ(SaveSceneFile("relative.zvs"), IO_OK);
    std::filesystem::current_path(before);
    EXPECT_EQ(ip->GetCurFilePath(), (folder / "relative.zvs").string());
    ip->ResetScene();
}

}  // namespace
