// The main road end to end: "zavahost demo" builds the demo scene from the
// loaded modules, runs it and saves it; "zavahost run" runs the saved file
// and must print the same counts for every frame. The counts must add up:
// the first event fills while Birth emits, particles only ever move from the
// first event to the second, and the ones that arrived stand still there.
// In the first event the particles are launched with a random upward speed
// and slowed by gravity every step.
// A damaged scene file is refused with an error and a non-zero exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "core/CVNSimpleSubOperator.h"
#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/ICVNDataOutput.h"
#include "core/IPDViewItem.h"
#include "app/DemoScene.h"
#include "app/HostCommand.h"
#include "host/particles/PFDisplayOperators.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneView.h"
#include "host/scene/Viewport.h"

namespace {

const std::string kDemoPlugins = (std::filesystem::path(ZAVA_BUILD_DIR) / "plugins").string();

struct Outcome {
    int code = 0;
    std::string out, err;
};
Outcome Command(std::vector<std::string> args) {
    args.insert(args.end(), {"--plugins", kDemoPlugins});
    std::ostringstream out, err;
    Outcome r;
    r.code = RunHostCommandLine(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The table rows without their timing column: frame and counts.
std::vector<std::vector<long>> Counts(const std::string& text) {
    std::vector<std::vector<long>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[first]))) continue;
        std::istringstream fields(line);
        std::vector<double> values;
        for (double v; fields >> v;) values.push_back(v);
        values.pop_back();  // milliseconds
        rows.emplace_back(values.begin(), values.end());
    }
    return rows;
}

std::string DemoTempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + ".zvs")).string();
}

}  // namespace

TEST(Demo, SavedSceneRunsWithTheSameCountsAndTheCountsAddUp) {
    const std::string path = DemoTempPath("demo_");
    Outcome demo = Command({"demo", "--frames", "40", "--particles-per-frame", "30", "--save", path});
    ASSERT_EQ(demo.code, 0) << demo.err;
    Outcome again = Command({"run", path, "--frames", "40"});
    ASSERT_EQ(again.code, 0) << again.err;
    std::filesystem::remove(path);

    std::vector<std::vector<long>> rows = Counts(demo.out);
    ASSERT_EQ(rows.size(), 41u) << demo.out;
    EXPECT_EQ(Counts(again.out), rows) << again.out;

    // Columns: frame, event 1, event 2, passed.
    long arrived = 0, previousTotal = 0;
    for (std::size_t f = 0; f < rows.size(); ++f) {
        const std::vector<long>& row = rows[f];
        ASSERT_EQ(row.size(), 4u);
        EXPECT_EQ(row[0], long(f));
        arrived += row[3];
        EXPECT_GE(row[3], 0) << "frame " << f;
        EXPECT_EQ(row[2], arrived) << "every particle of event 2 passed the test, frame " << f;
        long total = row[1] + row[2];
        EXPECT_GE(total, previousTotal) << "no particle is lost, frame " << f;
        if (f > 21) {
            EXPECT_EQ(total, previousTotal) << "Birth stopped at frame 20, frame " << f;
        }
        previousTotal = total;
    }
    EXPECT_GT(previousTotal, 0);
    EXPECT_GT(rows.back()[2], 0) << "particles fell below the ground and passed the test";
}

TEST(Demo, ParticlesRiseFallAndStopInTheSecondEvent) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kDemoPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    INode* systemNode = BuildDemoScene(40, 20, error);
    ASSERT_NE(systemNode, nullptr) << error;
    auto* system = dynamic_cast<PFSystemObject*>(systemNode->GetObjectRef());
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->NumGroups(), 2);
    auto container = [&](int g) {
        auto* group = static_cast<IParticleGroup*>(
            system->GetGroupNode(g)->GetObjectRef()->GetInterface(PARTICLEGROUP_INTERFACE));
        return group->GetParticleContainer();
    };
    auto count = [&](int g) {
        auto* amount =
            static_cast<IParticleChannelAmountR*>(container(g)->GetInterface(PARTICLECHANNELAMOUNTR_INTERFACE));
        return amount ? amount->Count() : -1;
    };
    auto channel = [&](int g, ULONG which) {
        return dynamic_cast<IParticleChannelPoint3R*>(container(g)->GetInterface(ParticleReadID(which)));
    };
    const int tpf = GetCOREInterface()->GetTicksPerFrame();

    // Launched upward with a random spread, then slowed by gravity: 0.05 +-
    // 0.02 units per tick up, +-0.01 sideways, less 0.005 per step.
    systemNode->EvalWorldState(5 * tpf);
    auto* speed = channel(0, PARTICLECHANNEL_SPEED);
    ASSERT_NE(speed, nullptr);
    ASSERT_GT(count(0), 0);
    std::vector<Point3> before;
    float lowest = 1, highest = -1;
    for (int i = 0; i < count(0); ++i) {
        const Point3 v = speed->GetValue(i);
        EXPECT_GT(v.z, 0.0f) << "rising " << i;
        EXPECT_LE(v.z, 0.07f + 1e-6f) << i;
        EXPECT_LE(std::abs(v.x), 0.01f + 1e-6f) << i;
        EXPECT_LE(std::abs(v.y), 0.01f + 1e-6f) << i;
        lowest = std::min(lowest, v.z);
        highest = std::max(highest, v.z);
        before.push_back(v);
    }
    EXPECT_GT(highest - lowest, 0.01f) << "the launch speeds are drawn per particle";
    // No particle lands this early: the same particles, one step later.
    systemNode->EvalWorldState(6 * tpf);
    speed = channel(0, PARTICLECHANNEL_SPEED);
    ASSERT_GE(count(0), int(before.size()));
    for (std::size_t i = 0; i < before.size(); ++i) {
        const Point3 v = speed->GetValue(int(i));
        EXPECT_FLOAT_EQ(v.x, before[i].x) << i;
        EXPECT_FLOAT_EQ(v.y, before[i].y) << i;
        EXPECT_NEAR(v.z, before[i].z - 0.005f, 1e-6f) << "gravity for one step " << i;
    }

    systemNode->EvalWorldState(40 * tpf);
    ASSERT_GT(count(1), 0);
    auto* stopped = channel(1, PARTICLECHANNEL_SPEED);
    ASSERT_NE(stopped, nullptr);
    for (int i = 0; i < count(1); ++i) EXPECT_EQ(stopped->GetValue(i), Point3(0, 0, 0)) << i;
    GetCOREInterface()->ResetScene();
}

// The graphs are made through the operators' editing operations, as the Data
// View makes them: every item is named (its default name, or the given one)
// uniquely within its graph, the outputs got orders of their own, and the
// Input Custom of Event 2 is linked to the Output New of Event 1 with its
// data handle.
TEST(Demo, GraphsAreBuiltThroughTheEditingOperations) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kDemoPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    ASSERT_NE(BuildDemoScene(10, 5, error), nullptr) << error;
    INode* root = GetCOREInterface()->GetRootNode();
    std::map<std::string, ICVNDataOperator*> operators;
    for (int i = 0; i < root->NumberOfChildren(); ++i) {
        INode* node = root->GetChildNode(i);
        if (auto* op = static_cast<ICVNDataOperator*>(node->GetObjectRef()->GetInterface(CVNDATAOPERATOR_INTERFACE)))
            operators[node->GetName()] = op;
    }
    ASSERT_EQ(operators.size(), 4u);
    std::map<std::string, int> linked;
    for (auto& [name, op] : operators) {
        SCOPED_TRACE(name);
        ASSERT_GT(op->NumSubOperators(), 2);
        std::set<std::string> names;
        std::set<std::pair<int, int>> orders;
        int outputs = 0;
        for (int i = 0; i < op->NumSubOperators(); ++i) {
            ReferenceTarget* item = op->GetSubOperator(i);
            auto* view = static_cast<IPDViewItem*>(item->GetInterface(PDVIEWITEM_INTERFACE));
            ASSERT_NE(view, nullptr);
            const std::string itemName = view->GetName().data();
            EXPECT_FALSE(itemName.empty()) << i;
            EXPECT_TRUE(names.insert(itemName).second) << "duplicate name " << itemName;
            auto* subOperator = dynamic_cast<CVNSimpleSubOperator*>(item);
            ASSERT_NE(subOperator, nullptr);
            EXPECT_TRUE(subOperator->IsValid()) << itemName << " has every socket it needs wired";
            if (auto* out = static_cast<ICVNDataOutput*>(item->GetInterface(CVNDATAOUTPUT_INTERFACE))) {
                ++outputs;
                EXPECT_GE(out->GetExecutionOrder(), 1) << itemName;
                EXPECT_TRUE(orders.insert({out->GetExecutionOrder(), out->GetPriorityOrder()}).second) << itemName;
            }
            auto* exposure = static_cast<ICVNDataExposure*>(item->GetInterface(CVNDATAEXPOSURE_INTERFACE));
            int creatorHandle = 0;
            if (exposure && exposure->NumDataChannelLinks() > 0 && exposure->IsDataChannelLinkValid(0, creatorHandle) &&
                creatorHandle != 0)
                linked[name] = creatorHandle;
        }
        EXPECT_GE(outputs, 1);
    }
    ASSERT_EQ(linked.count("Stop"), 1u) << "the Input Custom reads the birth height";
    EXPECT_EQ(linked.size(), 1u);
    GetCOREInterface()->ResetScene();
}

// The scenes are named: "launch" is the default, so naming it prints the
// same counts; --scenes lists every scene with its summary without running
// one; an unknown name is a usage error that lists the names.
TEST(Demo, NamedScenes) {
    Outcome plain = Command({"demo", "--frames", "12", "--particles-per-frame", "20"});
    Outcome named = Command({"demo", "--scene", "launch", "--frames", "12", "--particles-per-frame", "20"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    ASSERT_EQ(named.code, 0) << named.err;
    EXPECT_EQ(Counts(named.out).size(), 13u);
    EXPECT_EQ(Counts(named.out), Counts(plain.out));

    Outcome list = Command({"demo", "--scenes"});
    EXPECT_EQ(list.code, 0);
    for (const DemoSceneEntry& scene : DemoScenes()) {
        EXPECT_NE(list.out.find(scene.name), std::string::npos) << scene.name;
        EXPECT_NE(list.out.find(scene.summary), std::string::npos) << scene.name;
    }
    EXPECT_NE(list.out.find("launch"), std::string::npos);
    EXPECT_TRUE(Counts(list.out).empty()) << "listing runs nothing";

    Outcome unknown = Command({"demo", "--scene", "no-such-scene"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find("no-such-scene"), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find("launch"), std::string::npos) << unknown.err;
    EXPECT_EQ(unknown.out, "");
    EXPECT_EQ(Command({"demo", "--scene"}).code, 2);
}

// Both events of the launch scene end with the display operator, so a
// picture of the scene shows every particle of either event as a marker in
// the operator's colour.
TEST(Demo, LaunchParticlesShowInAPicture) {
    std::string error;
    ASSERT_TRUE(PrepareDemoHost(kDemoPlugins, error)) << error;
    GetCOREInterface()->ResetScene();
    INode* systemNode = BuildDemoScene(40, 20, error);
    ASSERT_NE(systemNode, nullptr) << error;
    auto* system = dynamic_cast<PFSystemObject*>(systemNode->GetObjectRef());
    ASSERT_NE(system, nullptr);
    const TimeValue t = 30 * GetCOREInterface()->GetTicksPerFrame();
    systemNode->EvalWorldState(t);

    ViewExp view(320, 240);
    view.getGW()->SetRecording(false);
    DrawSceneView(&view, SceneViewKind::Front, t);
    GraphicsWindow* gw = view.getGW();
    const COLORREF marker = PFOperatorDisplay().GetWireColor();
    ASSERT_EQ(system->NumGroups(), 2);
    for (int g = 0; g < 2; ++g) {
        auto* group = static_cast<IParticleGroup*>(
            system->GetGroupNode(g)->GetObjectRef()->GetInterface(PARTICLEGROUP_INTERFACE));
        auto* position = static_cast<IParticleChannelPoint3R*>(
            group->GetParticleContainer()->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
        ASSERT_NE(position, nullptr);
        ASSERT_GT(position->GetValues().size(), 0u) << "event " << g + 1;
        int shown = 0;
        for (const Point3& p : position->GetValues()) {
            IPoint3 at;
            ASSERT_EQ(gw->wTransPoint(&p, &at), 0u) << "the framing holds every particle";
            if (at.x < 150 && at.y < 24) continue;  // under the corner label
            EXPECT_EQ(gw->PixelAt(at.x, at.y), marker) << "event " << g + 1;
            ++shown;
        }
        EXPECT_GT(shown, 0);
    }
    GetCOREInterface()->ResetScene();
}

TEST(Demo, DamagedSceneFilesAreRefused) {
    const std::string good = DemoTempPath("demo_good_"), bad = DemoTempPath("demo_bad_");
    ASSERT_EQ(Command({"demo", "--frames", "4", "--particles-per-frame", "5", "--save", good}).code, 0);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 64u);
    const std::vector<std::string> damaged = {bytes.substr(0, bytes.size() / 2), bytes.substr(0, 16),
                                              std::string(bytes.size(), '\x5a'), ""};
    for (const std::string& content : damaged) {
        std::ofstream(bad, std::ios::binary | std::ios::trunc) << content;
        Outcome r = Command({"run", bad});
        EXPECT_EQ(r.code, 1) << content.size();
        EXPECT_NE(r.err.find("not a readable scene file"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    Outcome missing = Command({"run", bad + ".missing"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(Command({"run"}).code, 2);
    EXPECT_EQ(Command({"demo", "--frames", "-3"}).code, 2);
    std::filesystem::remove(good);
    std::filesystem::remove(bad);
}
