// The script recorder's pending properties: several at once, a repeated one
// replaced in place, values written by type, targets named by their nodes,
// nothing while suspended, Cancel dropping them all, and EmitScript writing
// them in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"

namespace {

// Each test gets a new fixture object, and with it an empty recorder and a scene holding one
// object on the node Icon01. SetProperty queues a value under its target and property name,
// EmitScript turns the queue into script lines and empties it, and Lines keeps the text until
// ClearLines. The scene is shared by the whole process, so it is reset on both sides of a test.
class MacroProperties : public ::testing::Test {
protected:
    void SetUp() override {
        GetCOREInterface()->ResetScene();
        dummy = new DummyObject;
        GetCOREInterface()->CreateObjectNode(dummy, "Icon01");
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }
    DummyObject* dummy = nullptr;
    MacroRecorder rec;
};

TEST_F(MacroProperties, PendingPropertiesAreWrittenInOrderAndARepeatReplacesInPlace) {
    rec.SetProperty(dummy, "isSelected", mr_bool, MacroValue::Bool(true));
    rec.SetProperty(dummy, "length", mr_float, MacroValue::Float(1.0f));
    rec.SetProperty(dummy, "width", mr_float, MacroValue::Float(2.5f));
    // The second length overwrites the queued 1.0 but keeps its place, so it is still written
    // before width.
    rec.SetProperty(dummy, "length", mr_float, MacroValue::Float(12.0f));
    EXPECT_EQ(rec.NumPending(), 3);
    EXPECT_TRUE(rec.Lines().empty()) << "nothing is written before EmitScript";
    rec.EmitScript();
    EXPECT_EQ(rec.Lines(), (std::vector<std::string>{"$Icon01.isSelected = true", "$Icon01.length = 12.0",
                                                     "$Icon01.width = 2.5"}));
    EXPECT_EQ(rec.NumPending(), 0);
    rec.EmitScript();
    EXPECT_EQ(rec.Lines().size(), 3u) << "emitted once";
}

TEST_F(MacroProperties, ValuesAreWrittenByType) {
    // The offset ends up in the fourth row of the written matrix, after the three axis rows.
    Matrix3 tm = TransMatrix(Point3(10, -2.5f, 0));
    struct Case {
        int type;
        MacroValue value;
        const char* text;
    } cases[] = {
        {mr_float, MacroValue::Float(10.0f), "10.0"},
        {mr_float, MacroValue::Float(0.01f), "0.01"},
        {mr_float, MacroValue::Float(-3.0f), "-3.0"},
        {mr_float, MacroValue::Float(0.1f), "0.1"},
        {mr_float, MacroValue::Float(1e20f), "1e+20"},
        {mr_float, MacroValue::Float(-0.0f), "0.0"},
        {mr_bool, MacroValue::Bool(true), "true"},
        {mr_bool, MacroValue::Bool(false), "false"},
        {mr_matrix3, MacroValue::Matrix(tm), "(matrix3 [1.0,0.0,0.0] [0.0,1.0,0.0] [0.0,0.0,1.0] [10.0,-2.5,0.0])"},
    };
    // Whole floats gain ".0", but exponent forms such as 1e+20 do not, and negative zero loses its
    // sign. 0.1f must come out as 0.1, without the extra digits it shows when widened to double.
    for (const Case& c : cases) EXPECT_EQ(MacroValueText(c.type, c.value), c.text) << c.text;
    // A type the recorder does not write is not recorded.
    rec.SetProperty(dummy, "odd", 99, MacroValue::Float(1.0f));
    EXPECT_EQ(rec.NumPending(), 0);
}

TEST_F(MacroProperties, TargetsAreNamedByTheirNodes) {
    EXPECT_EQ(MacroTargetName(dummy), "$Icon01");
    INode* spaced = GetCOREInterface()->CreateObjectNode(new DummyObject, "Data Icon 001");
    // The spaces in the node name make the quotes necessary; Icon01 is written without them.
    EXPECT_EQ(MacroTargetName(spaced->GetObjectRef()), "$'Data Icon 001'");
    rec.SetProperty(spaced->GetObjectRef(), "isSelected", mr_bool, MacroValue::Bool(true));
    rec.EmitScript();
    EXPECT_EQ(rec.Lines(), std::vector<std::string>{"$'Data Icon 001'.isSelected = true"});
    // An object without a node is refused: a script cannot name it.
    DummyObject loose;
    rec.SetProperty(&loose, "isSelected", mr_bool, MacroValue::Bool(true));
    rec.SetProperty(nullptr, "isSelected", mr_bool, MacroValue::Bool(true));
    // Zero also depends on the EmitScript above having emptied the queue.
    EXPECT_EQ(rec.NumPending(), 0);
}

TEST_F(MacroProperties, SuspendedCallsRecordNothingAndCancelDropsEverything) {
    rec.SetProperty(dummy, "a", mr_float, MacroValue::Float(1.0f));
    rec.Suspend();
    rec.SetProperty(dummy, "b", mr_float, MacroValue::Float(2.0f));
    // This must not reach the a already queued, which is why 1.0 and not 5.0 is written below.
    rec.SetProperty(dummy, "a", mr_float, MacroValue::Float(5.0f));
    rec.Resume();
    rec.SetProperty(dummy, "c", mr_float, MacroValue::Float(3.0f));
    rec.EmitScript();
    EXPECT_EQ(rec.Lines(), (std::vector<std::string>{"$Icon01.a = 1.0", "$Icon01.c = 3.0"}));

    // Removes the lines written above, so the final check for no lines tests Cancel alone.
    rec.ClearLines();
    rec.SetProperty(dummy, "a", mr_float, MacroValue::Float(1.0f));
    rec.SetProperty(dummy, "b", mr_float, MacroValue::Float(2.0f));
    rec.Cancel();
    EXPECT_EQ(rec.NumPending(), 0);
    rec.EmitScript();
    EXPECT_TRUE(rec.Lines().empty());
}

}  // namespace
