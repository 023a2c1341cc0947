// Undo after the scene went: replacing the scene (reset, new, a successful
// open) drops the undo and redo history, and the Data View's own records
// (item properties, wiring) do nothing once their item is gone, whatever
// removed it.
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "ReviewSupport.h"
#include "host/scene/SceneFile.h"

namespace review {
namespace {

class SceneReplacedUndo : public ReviewTest {};

TEST_F(SceneReplacedUndo, ResetNewAndOpenLeaveNoStepToUndoOrRedo) {
    Interface* ip = GetCOREInterface();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("review_undo_" + std::to_string(getpid()) + ".zvs")).string();
    std::string error;
    ASSERT_NE(BuildDemoScene(10, 5, error), nullptr) << error;
    ASSERT_EQ(SaveSceneFile(path), IO_OK);

    const std::vector<std::pair<const char*, std::function<void()>>> replacements = {
        {"reset", [&] { ip->ResetScene(); }},
        {"new", [&] { ip->NewScene(); }},
        {"open", [&] { ASSERT_EQ(LoadSceneFile(path), IO_OK); }},
    };
    for (const auto& [name, replace] : replacements) {
        SCOPED_TRACE(name);
        ip->ResetScene();
        ASSERT_NE(BuildDemoScene(10, 5, error), nullptr) << error;
        ICVNDataOperator* op = FirstDataOperator();
        ASSERT_NE(op, nullptr);
        IPDViewItem* item = ItemOf(op->GetSubOperator(0));
        ASSERT_NE(item, nullptr);
        int x = 0, y = 0;
        item->GetLocation(x, y);
        theHold.Begin();
        item->SetLocation(x + 5, y + 5);
        theHold.Accept("Move");
        theHold.Begin();
        op->SelectAll();
        theHold.Accept("Select All");
        theHold.Begin();
        item->SetWidth(item->GetWidth() + 10);
        theHold.Accept("Width");
        ASSERT_TRUE(theHold.Undo());
        ASSERT_GE(theHold.NumUndoSteps(), 2);
        ASSERT_EQ(theHold.NumRedoSteps(), 1);

        replace();
        EXPECT_EQ(theHold.NumUndoSteps(), 0);
        EXPECT_EQ(theHold.NumRedoSteps(), 0);
        EXPECT_FALSE(theHold.Undo());
        EXPECT_FALSE(theHold.Redo());
    }
    std::remove(path.c_str());
}

// An item deleted outside the hold after its changes were recorded: undo and
// redo of those steps neither touch it nor announce anything for it.
TEST_F(SceneReplacedUndo, RecordsOfADeletedItemDoNothing) {
    ReferenceTarget* source = MakeSubOperator(kScalar);
    ReferenceTarget* target = MakeSubOperator(kConvert);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    IPDViewItem* item = ItemOf(target);
    theHold.Begin();
    item->SetLocation(40, 60);
    item->SetSelected(true);
    item->SetInputNode(0, source);
    item->SetFilterNode(source);
    theHold.Accept("Edit");
    ASSERT_EQ(item->GetInputNode(0), source);
    const ObjectLifeToken life = target->GetLifeToken();
    {
        HoldSuspendGuard outsideTheHold;
        target->DeleteMe();
    }
    ASSERT_FALSE(life.Alive());

    // Played on the sanitizer build, any touch of the freed item stops the
    // program here.
    EXPECT_TRUE(theHold.Undo());
    EXPECT_TRUE(theHold.Redo());
    EXPECT_TRUE(theHold.Undo());
    EXPECT_EQ(theHold.NumRedoSteps(), 1);
    DeleteLoose({source});
}

}  // namespace
}  // namespace review
