// The cost of Display Data's viewport texts: the operator draws the ID and a
// Real value (two decimals) of 10^5 visible particles into an 800 x 600
// window with recording off, against a hand-written loop that projects the
// same points, formats the same texts with FloatToText and draws them with
// hText at the same points, both timed in this run (best of several passes,
// thread CPU time). The program first checks that both draw the same pixels
// and aborts when they differ, then prints the two times per particle, their
// ratio and the load average.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRunInfo.h"
#include "core/ValueText.h"
#include "dataoperator/display/PFOperatorDisplayData.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/SceneClasses.h"
#include "host/scene/Viewport.h"

using namespace RADudeda;

namespace {

constexpr int kParticles = 100000;
constexpr int kPasses = 3;
constexpr int kWidth = 800, kHeight = 600;
constexpr int kPrecision = 2;

struct Scene {
    PFOperatorDisplayData* op = nullptr;
    PFSystemObject* system = nullptr;
    INode* systemNode = nullptr;
    INode* groupNode = nullptr;
    ParticleContainer* container = nullptr;
    std::vector<Point3> positions;
    std::vector<int> born;
    std::vector<float> values;
};

template <class W>
W* Ensure(IChannelContainer* cc, ULONG word, ULONG classWord, Object* owner) {
    return static_cast<W*>(cc->EnsureInterface(ParticleWriteID(word), ParticleChannelClassID(classWord), true,
                                               ParticleReadID(word), ParticleWriteID(word), true, nullptr, owner,
                                               nullptr));
}

// 10^5 particles spread over the window (orthographic, one unit a pixel),
// each with its ID and a Real value in the operator's display channel.
void Build(Scene& s) {
    RegisterSceneClasses();
    RegisterParticleEngineClasses();
    Interface* ip = GetCOREInterface();
    s.op = static_cast<PFOperatorDisplayData*>(static_cast<Animatable*>(GetPFOperatorDisplayDataDesc()->Create(FALSE)));
    ip->CreateObjectNode(s.op, "Display Data");
    s.system = new PFSystemObject;
    s.systemNode = ip->CreateObjectNode(s.system, "System");
    s.system->SetSystemNode(s.systemNode);
    INode* event = ip->CreateObjectNode(new PFActionListObject, "Event");
    s.system->AddEvent(event, ParticleBirth(), "Particles");
    s.groupNode = s.system->GetGroupNode(0);
    {
        HoldSuspendGuard guard;
        IParamBlock2* b = s.op->Block();
        b->SetValue(kDD_ShowNumbering, 0, 1);
        b->SetValue(kDD_DataType, 0, 3);
        b->SetValue(kDD_RealShowAs, 0, 1);
        b->SetValue(kDD_Precision, 0, kPrecision);
        b->SetValue(kDD_Color, 0, Color(1.0f, 0.9f, 0.3f));
    }
    s.container = CreateParticleContainer();
    s.container->AppendNum(kParticles);
    auto* cc = static_cast<IChannelContainer*>(s.container->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto* position = Ensure<IParticleChannelPoint3W>(cc, PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord, nullptr);
    auto* ids = Ensure<IParticleChannelIDW>(cc, PARTICLECHANNEL_ID, kIDChannelClassWord, nullptr);
    auto* reals = Ensure<IParticleChannelFloatW>(cc, kDisplayRealWord, kFloatChannelClassWord, s.op);
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> x(-390.0f, 390.0f), y(-290.0f, 290.0f), v(-500.0f, 500.0f);
    for (int i = 0; i < kParticles; ++i) {
        s.positions.emplace_back(x(rng), y(rng), 0.0f);
        s.born.push_back(i);
        s.values.push_back(v(rng));
        position->SetValue(i, s.positions.back());
        ids->SetID(i, i, i);
        reals->SetValue(i, s.values.back());
    }
}

void DrawOperator(Scene& s, ViewExp& view) {
    s.op->Display(s.container, 0, s.system, s.systemNode, s.groupNode, &view, 0);
}

// The same texts written out: project, format, draw.
void DrawByHand(const Scene& s, GraphicsWindow& gw) {
    gw.setTransform(Matrix3());
    gw.setColor(TEXT_COLOR, Point3(1.0f, 0.9f, 0.3f));
    char line[128];
    for (int i = 0; i < kParticles; ++i) {
        IPoint3 at;
        if (gw.wTransPoint(&s.positions[size_t(i)], &at) != 0) continue;
        std::snprintf(line, sizeof line, "%d> %s", s.born[size_t(i)] + 1,
                      CorvaneShared::FloatToText(s.values[size_t(i)], kPrecision));
        gw.hText(&at, line);
    }
}

}  // namespace

int main() {
    Scene s;
    Build(s);

    // Same pixels first.
    {
        ViewExp a(kWidth, kHeight), b(kWidth, kHeight);
        a.getGW()->SetRecording(false);
        b.getGW()->SetRecording(false);
        DrawOperator(s, a);
        DrawByHand(s, *b.getGW());
        for (int row = 0; row < kHeight; ++row)
            if (std::memcmp(a.getGW()->Pixels() + size_t(row) * size_t(a.getGW()->Stride()),
                            b.getGW()->Pixels() + size_t(row) * size_t(b.getGW()->Stride()), size_t(kWidth) * 4) != 0) {
                std::fprintf(stderr, "MISMATCH: row %d differs between the operator and the hand loop\n", row);
                std::abort();
            }
    }

    double op = 1e30, hand = 1e30;
    for (int pass = 0; pass < kPasses; ++pass) {
        ViewExp view(kWidth, kHeight);
        view.getGW()->SetRecording(false);
        const double start = bench_run_info::ThreadSeconds();
        DrawOperator(s, view);
        op = std::min(op, bench_run_info::ThreadSeconds() - start);

        ViewExp other(kWidth, kHeight);
        other.getGW()->SetRecording(false);
        const double begin = bench_run_info::ThreadSeconds();
        DrawByHand(s, *other.getGW());
        hand = std::min(hand, bench_run_info::ThreadSeconds() - begin);
    }

    std::printf("Display Data texts: %d visible particles, ID and a Real with %d decimals, %dx%d, best of %d passes\n",
                kParticles, kPrecision, kWidth, kHeight, kPasses);
    std::printf("  operator, recording off         %8.2f us per particle\n", op * 1e6 / kParticles);
    std::printf("  hand loop (FloatToText, hText)  %8.2f us per particle\n", hand * 1e6 / kParticles);
    std::printf("  ratio operator / hand loop      %8.2f (target <= 1.3)\n", op / hand);
    std::printf("  load average                    %s\n", bench_run_info::LoadAverage().c_str());
    s.container->DeleteIObject();
    GetCOREInterface()->ResetScene();
    return 0;
}
