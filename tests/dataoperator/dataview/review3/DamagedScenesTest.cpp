// "zavahost edit SCENE --screenshot FILE" run as a program without a display
// on scenes made damaged here: a stored frame placement no screen can hold,
// a block whose members can no longer be locked, and two operators of one
// name. The program writes its picture and ends normally; a message box is
// answered by its default button and its text goes to standard error.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "dataoperator/module/PFDataOperatorDesc.h"
#include "host/object/ClassDirectory.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneFile.h"
#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"


namespace dataview_test {
namespace {

std::string InOwnFolder(const std::string& name) { return (TestFolder::Process() / name).string(); }

// Runs the program with the arguments, without a display.
ProgramRun::Result RunProgram(std::vector<std::string> args, const std::string& log) {
    args.insert(args.begin(), ZAVA_PROGRAM);
    return ProgramRun::Run(args, log, {"DISPLAY"});
}

std::pair<int, int> PngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return {0, 0};
    auto word = [&](int at) {
        return int(header[at]) << 24 | int(header[at + 1]) << 16 | int(header[at + 2]) << 8 | header[at + 3];
    };
    return {word(16), word(20)};
}

// The scene of the test saved to the process's own folder; the scene is emptied.
std::string SaveScene(const std::string& name) {
    const std::string path = InOwnFolder(name);
    EXPECT_EQ(SaveSceneFile(path), IO_OK);
    GetCOREInterface()->ResetScene();
    return path;
}

// A Data Operator node of the scene, its operator.
PFDataOperator* AddOperatorNode(const char* name) {
    OperatorPtr made = MakeDataOperator();
    PFDataOperator* op = made.get();
    EXPECT_NE(GetCOREInterface()->CreateObjectNode(made.release(), name), nullptr);
    return op;
}

void StoreFrameSize(PFDataOperator* op, int width, int height) {
    HoldSuspendGuard guard;
    op->ControlBlock()->SetValue(kCtl_PDViewWidth, 0, width);
    op->ControlBlock()->SetValue(kCtl_PDViewHeight, 0, height);
}

ProgramRun::Result Screenshot(const std::string& scene, const std::string& png, std::vector<std::string> more = {}) {
    std::filesystem::remove(png);
    const std::string plugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();
    std::vector<std::string> args{"edit", scene, "--plugins", plugins, "--screenshot", png};
    args.insert(args.end(), more.begin(), more.end());
    return RunProgram(args, png + ".log");
}

class DamagedScenes : public DataViewTest {
protected:
    void SetUp() override {
        DataViewTest::SetUp();
        // The scene file names the operator's class: it is registered as the
        // module's loader would.
        ClassDirectory& classes = GetClassDirectory();
        if (!classes.FindClass(GetPFDataOperatorDesc()->SuperClassID(), GetPFDataOperatorDesc()->ClassID())) {
            classes.AddClass(GetPFDataOperatorDesc());
            classes.AddClass(GetPFDataTestDesc());
        }
        GetCOREInterface()->ResetScene();
    }
    void TearDown() override {
        GetCOREInterface()->ResetScene();
        DataViewTest::TearDown();
    }
};

TEST_F(DamagedScenes, AStoredFrameSizeNoScreenCanHoldIsShownAtTheMonitorsSize) {
    PFDataOperator* op = AddOperatorNode("Huge");
    AddSub(op, kValue, 20, 20);
    StoreFrameSize(op, 1000000, 1000000);
    ASSERT_EQ(op->ControlBlock()->GetInt(kCtl_PDViewWidth), 1000000) << "the damaged size is stored as it is";
    const std::string scene = SaveScene("review3-huge-frame.zvs");
    const std::string png = InOwnFolder("review3-huge-frame.png");
    ProgramRun::Result run = Screenshot(scene, png);
    ASSERT_TRUE(run.Exited(0)) << run.Describe();
    const auto [w, h] = PngSize(png);
    EXPECT_GT(w, 0) << run.Describe();
    EXPECT_LE(w, 1920);
    EXPECT_LE(h, 1080);
}

TEST_F(DamagedScenes, AMessageBoxWhileLoadingIsAnsweredAndItsTextPrinted) {
    PFDataOperator* op = AddOperatorNode("Lonely Lock");
    ReferenceTarget* value = AddSub(op, kValue, 20, 20);
    {
        // Locked to nothing: the block this member asks for cannot be made.
        HoldSuspendGuard guard;
        Item(value)->SetLocked(true);
    }
    const std::string scene = SaveScene("review3-lonely-lock.zvs");
    const std::string png = InOwnFolder("review3-lonely-lock.png");
    ProgramRun::Result run = Screenshot(scene, png);
    ASSERT_TRUE(run.Exited(0)) << run.Describe();
    EXPECT_EQ((run.out + run.err).find("FATAL"), std::string::npos) << run.Describe();
    EXPECT_NE((run.out + run.err).find("Can not create block"), std::string::npos) << run.Describe();
    EXPECT_GT(PngSize(png).first, 0);
}

TEST_F(DamagedScenes, OfTwoOperatorsOfOneNameTheFirstOpens) {
    PFDataOperator* first = AddOperatorNode("Twin");
    StoreFrameSize(first, 500, 400);
    PFDataOperator* second = AddOperatorNode("Twin");
    StoreFrameSize(second, 700, 520);
    const std::string scene = SaveScene("review3-twins.zvs");
    const std::string png = InOwnFolder("review3-twins.png");
    ProgramRun::Result run = Screenshot(scene, png, {"--operator", "Twin"});
    ASSERT_TRUE(run.Exited(0)) << run.Describe();
    EXPECT_EQ(PngSize(png), std::make_pair(500, 400)) << run.Describe();
}

}  // namespace
}  // namespace dataview_test
