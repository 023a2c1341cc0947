// Settings changed between two steps of a running graph take effect in the
// very next step. The operator and its sub-operators keep what they read from
// their blocks across steps (their types, layouts, wires and lists are asked
// for many times a step) and drop it when the block announces a change or
// its revision moves on; these tests change every kind of setting between
// steps, and save and load the scene mid-run, and
// compare the running operator with a fresh operator that has the new
// setting from the start, run over an identical container: the particles
// must be the same, bit for bit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/integration/speed/SpeedGraph.h"

namespace {

class MidRunChange : public SpeedGraphTest {
protected:
    // The running graph takes a step with the starting settings, gets the
    // change, and takes the next step. The fresh graph gets the change before
    // it ever evaluates and takes that next step from the same particles
    // (copied from a third graph that took the first step as the running one
    // did). The third graph, which never changes, shows the change mattered.
    void ExpectSameAsFresh(const std::function<void(GraphRun&)>& change) {
        GraphRun running, prepared, fresh;
        ASSERT_TRUE(running.Step());
        ASSERT_TRUE(prepared.Step());
        // The fresh graph's container takes the first step's particles.
        ASSERT_EQ(prepared.Positions(), running.Positions());
        fresh.TakePositions(prepared);

        change(running);
        change(fresh);
        ASSERT_TRUE(running.Step());
        ASSERT_TRUE(fresh.Step());
        EXPECT_EQ(running.Positions(), fresh.Positions());
        // And the change did change something.
        ASSERT_TRUE(prepared.Step());
        EXPECT_NE(running.Positions(), prepared.Positions());
    }
};

TEST_F(MidRunChange, EveryKindOfSettingTakesEffectInTheNextStep) {
    struct Case {
        const char* what;
        std::function<void(GraphRun&)> change;
    };
    const std::vector<Case> cases = {
        {"a value the layout depends on (the second input's data)",
         [](GraphRun& r) { r.second->GetParamBlock(0)->SetValue(kInputData, 0, 2); }},
        {"a value read at the step's time (the factor)",
         [](GraphRun& r) { r.add->GetParamBlock(0)->SetValue(kSecondFactor, 0, 3.0f * float(kStep)); }},
        {"an animated value (a key at the second step's end)",
         [](GraphRun& r) {
             AnimateOnGuard animate;
             r.add->GetParamBlock(0)->SetValue(kSecondFactor, 2 * kStep, 5.0f * float(kStep));
         }},
        {"a controller assigned to the factor",
         [](GraphRun& r) {
             Control* c = NewDefaultFloatController();
             float value = -2.0f * float(kStep);
             c->SetValue(0, &value);
             r.add->GetParamBlock(0)->SetController(kSecondFactor, 0, c, FALSE);
         }},
        {"a wire moved to another input",
         [](GraphRun& r) { ItemOf(r.add)->SetInputNode(1, r.other); }},
        {"the data an output writes (Speed instead of Position)",
         [](GraphRun& r) { r.out->GetParamBlock(0)->SetValue(kOutputData, 0, 2); }},
        {"the operator's repeats", [](GraphRun& r) { r.object->GetParamBlock(0)->SetValue(kRepeats, 0, 2); }},
        {"the operator's activity (an interval over before the step)",
         [](GraphRun& r) {
             r.object->GetParamBlock(0)->SetValue(kActivityType, 0, 1);
             r.object->GetParamBlock(0)->SetValue(kTimeOff, 0, 0);
         }},
        {"the output taken out of the graph", [](GraphRun& r) { r.Operator()->RemoveSubOperator(r.out); }},
        {"a source deleted (the Function: the output's wire and the graph's entry go)",
         [](GraphRun& r) {
             r.add->DeleteMe();
             r.add = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameAsFresh(c.change);
        GetCOREInterface()->ResetScene();
    }
}

TEST_F(MidRunChange, AnUndoneChangeIsUndoneInTheNextStep) {
    GraphRun running, fresh;
    ASSERT_TRUE(running.Step());
    ASSERT_TRUE(fresh.Step());
    theHold.Begin();
    running.second->GetParamBlock(0)->SetValue(kInputData, 0, 2);
    theHold.Accept("Parameter Change");
    ASSERT_TRUE(running.Step());
    ASSERT_TRUE(fresh.Step());
    EXPECT_NE(running.Positions(), fresh.Positions());
    // Undone: the graph reads the speed again, as the run that never
    // changed, from the particles the changed step left.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(running.second->GetParamBlock(0)->GetInt(kInputData, 0), 3);
    const std::vector<Point3> before = running.Positions();
    ASSERT_TRUE(running.Step());
    const std::vector<Point3> after = running.Positions();
    for (int i = 0; i < kCount; ++i) {
        const Point3 expected = before[std::size_t(i)] + StartSpeed(i) * float(kStep);
        EXPECT_EQ(after[std::size_t(i)], expected) << i;
    }
}

// An Input Standard left at its defaults gives Position as a vector, and a
// vector Function fed by it computes from the first step on: position +
// speed x factor, per particle, as the numbers of the setup give it.
TEST_F(MidRunChange, AnInputAtItsDefaultsFeedsAVectorFunction) {
    GraphRun run(true);
    EXPECT_EQ(run.first->GetParamBlock(0)->GetInt(kInputData, 0), 2);
    EXPECT_EQ(run.first->GetParamBlock(0)->GetInt(kInputPositionAs, 0), 0);
    for (int step = 1; step <= 2; ++step) {
        const std::vector<Point3> before = run.Positions();
        ASSERT_TRUE(run.Step());
        const std::vector<Point3> after = run.Positions();
        ASSERT_EQ(after.size(), std::size_t(kCount));
        for (int i = 0; i < kCount; ++i)
            EXPECT_EQ(after[std::size_t(i)], before[std::size_t(i)] + StartSpeed(i) * float(kStep)) << step << " " << i;
    }
}

// The operator node of the open scene named "Graph" (the first one).
INode* FindGraphNode(INode* node) {
    if (!node) return nullptr;
    if (std::string(node->GetName()) == "Graph" && node->GetObjectRef()) return node;
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        if (INode* found = FindGraphNode(node->GetChildNode(i))) return found;
    return nullptr;
}

// Loading builds new sub-operators with new blocks: what the running ones
// read of settings changed after the save must not reach the loaded graph,
// which runs as a fresh graph does, unchanged or changed after loading.
TEST_F(MidRunChange, ALoadedSceneRunsAsAFreshGraph) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("midrun_load_" + std::to_string(getpid()) + ".zvs"))
                                 .string();
    // Changes made to the running graph after the save (and run with).
    auto afterSave = [](GraphRun& r) {
        r.second->GetParamBlock(0)->SetValue(kInputData, 0, 2);
        r.add->GetParamBlock(0)->SetValue(kSecondFactor, 0, 7.0f * float(kStep));
    };
    struct Case {
        const char* what;
        std::function<void(GraphRun&)> change;
    };
    const std::vector<Case> cases = {
        {"nothing changed after loading", [](GraphRun&) {}},
        {"the factor changed after loading",
         [](GraphRun& r) { r.add->GetParamBlock(0)->SetValue(kSecondFactor, 0, -3.0f * float(kStep)); }},
        {"the second operand's wire moved after loading",
         [](GraphRun& r) { ItemOf(r.add)->SetInputNode(1, r.other); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Point3> afterFirst;
        {
            GraphRun running;
            ASSERT_TRUE(running.Step());
            afterFirst = running.Positions();
            ASSERT_EQ(SaveSceneFile(path), IO_OK);
            afterSave(running);
            ASSERT_TRUE(running.Step());
            ASSERT_EQ(LoadSceneFile(path), IO_OK);
            running.Detach();
        }
        {
            GraphRun loaded(FindGraphNode(GetCOREInterface()->GetRootNode()));
            ASSERT_NE(loaded.object, nullptr);
            loaded.TakePositions(afterFirst, 1);
            GraphRun fresh, leaked;
            fresh.TakePositions(afterFirst, 1);
            leaked.TakePositions(afterFirst, 1);
            afterSave(leaked);
            for (GraphRun* r : {&loaded, &fresh, &leaked}) {
                c.change(*r);
                ASSERT_TRUE(r->Step());
            }
            EXPECT_EQ(loaded.Positions(), fresh.Positions());
            // What the changes after the save give is another result.
            EXPECT_NE(loaded.Positions(), leaked.Positions());
        }
        GetCOREInterface()->ResetScene();
    }
    std::filesystem::remove(path);
}

}  // namespace
