// The Icon sub-operator over 10^6 particles against hand-written loops, in
// one run and on one thread.
//
// Static icon (a turned, scaled and moved box, then a sphere): the item's
// Closest Point, Distance and Inside against a loop that brings each
// position into the icon's space, applies the same shape routine and brings
// the answer back. Animated icon (moving and turning every tick, sampled per
// tick): the item's Icon TM with every particle at its own time inside the
// step, against a loop that reads the same per-tick table of transforms by
// each particle's tick.
//
// Both sides make a new result array each run (the item its output channel,
// the loop a reserved vector it appends to), so the ratio is what the item adds
// around the formula: its frame, the filter and input checks, the channel,
// the sampling. Times are CPU times of this thread, the smallest of five
// interleaved runs of each side; the load average is printed with them.
// Every item answer is compared with the loop's; any difference aborts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/BenchGlobals.h"
#include "bench/BenchRunInfo.h"
#include "core/ICVNSubOperator.h"
#include "host/math/Matrix3.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/particles/ParticleChannels.h"
#include "host/particles/ParticleContainer.h"
#include "host/particles/PreciseTimeValue.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "suboperators/icon/IconShapes.h"
#include "suboperators/icon/PFSubopIcon.h"

namespace {

using bench_run_info::LoadAverage;
using bench_run_info::ThreadSeconds;
using namespace SubOperators;

constexpr int kCount = 1000000;
constexpr int kStepStart = 0, kStepEnd = 160;
constexpr ParamID kShapeParam = 3, kFirstSizeParam = 4;

// The data operator's "Control" block as the item reads it: shape and sizes.
ParamBlockDesc2& IconControlDesc() {
    static ParamBlockDesc2 desc(0, "Control", 0, nullptr, 0,                                                 //
                                kShapeParam, "Icon_Type", TYPE_INT, P_ANIMATABLE, 0, p_default, 1, p_end,  //
                                ParamID(4), "Icon_Parameter_1", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 8.0f, p_end,
                                ParamID(5), "Icon_Parameter_2", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 6.0f, p_end,
                                ParamID(6), "Icon_Parameter_3", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 4.0f, p_end,
                                p_end);
    return desc;
}

// The step as the item sees it: the icon's node and its control block.
class StepWithIcon : public bench_globals::StepGlobals {
public:
    StepWithIcon(INode* icon, IParamBlock2* block) : StepGlobals(kStepStart, kStepEnd), node_(icon), control_(block) {}
    INode* GetActionNode() override { return node_; }
    IParamBlock2* GetControlBlock() override { return control_; }
    ParamID GetIconTypeParamID() override { return kShapeParam; }
    ParamID GetIconParamID(int i) override { return ParamID(kFirstSizeParam + i); }

private:
    INode* node_;
    IParamBlock2* control_;
};

[[noreturn]] void Mismatch(const char* what, int particle) {
    std::fprintf(stderr, "MISMATCH (%s) at particle %d\n", what, particle);
    std::abort();
}

// Particles in a box around the icon, each at its own time inside the step.
ParticleContainer* MakeParticles(std::vector<Point3>& positions, std::vector<PreciseTimeValue>& times) {
    std::mt19937 random(20261215);
    std::uniform_real_distribution<float> coordinate(-12.0f, 12.0f);
    std::uniform_int_distribution<int> tick(kStepStart, kStepEnd);
    positions.resize(kCount);
    times.resize(kCount);
    for (int i = 0; i < kCount; ++i) {
        positions[size_t(i)] = Point3(coordinate(random), coordinate(random), coordinate(random));
        times[size_t(i)] = PreciseTimeValue(tick(random));
    }
    ParticleContainer* c = CreateParticleContainer();
    c->SetCount(kCount);
    auto* cc = static_cast<IChannelContainer*>(c->GetInterface(CHANNELCONTAINER_INTERFACE));
    auto channel = [&](ULONG number, ULONG classWord) {
        return cc->EnsureInterface(ParticleWriteID(number), ParticleChannelClassID(classWord), true,
                                   ParticleReadID(number), ParticleWriteID(number), true, nullptr, nullptr, nullptr);
    };
    auto* p = dynamic_cast<IParticleChannelValueW<Point3>*>(channel(PARTICLECHANNEL_POSITION, kPoint3ChannelClassWord));
    std::copy(positions.begin(), positions.end(), p->GetWritableValues().begin());
    auto* t = dynamic_cast<IParticleChannelValueW<PreciseTimeValue>*>(channel(PARTICLECHANNEL_TIME, kPTVChannelClassWord));
    std::copy(times.begin(), times.end(), t->GetWritableValues().begin());
    return c;
}

struct Timing {
    double item = 1e30, loop = 1e30;
    double Ratio() const { return item / loop; }
};

// The item's output for the container, timed; its values are read through
// the channel's read interface of the given word.
template <class T>
const IParticleChannelValueR<T>* RunItem(PFSubopIcon* item, IObject* container, StepWithIcon& step, ULONG word,
                                         double& best) {
    auto* sub = static_cast<ICVNSubOperator*>(item->GetInterface(CVNSUBOPERATOR_INTERFACE));
    sub->ReleaseData(container);
    const double start = ThreadSeconds();
    IObject* out = sub->GetData(container, &step);
    best = std::min(best, ThreadSeconds() - start);
    auto* read = out ? dynamic_cast<const IParticleChannelValueR<T>*>(out->GetInterface(ParticleReadID(word))) : nullptr;
    if (!read) Mismatch("no output", -1);
    return read;
}

void SetParam(PFSubopIcon* item, ParamID id, int value) { item->GetParamBlock(0)->SetValue(id, 0, value); }

// The item against the loop, five rounds each, interleaved; `loop` makes a
// fresh result and `check` compares the item's with it.
template <class T, class Loop, class Check>
Timing Measure(PFSubopIcon* item, IObject* container, StepWithIcon& step, ULONG word, Loop&& loop, Check&& check) {
    Timing timing;
    for (int round = 0; round < 5; ++round) {
        const IParticleChannelValueR<T>* out = RunItem<T>(item, container, step, word, timing.item);
        const double start = ThreadSeconds();
        auto mine = loop();
        timing.loop = std::min(timing.loop, ThreadSeconds() - start);
        if (round == 0) check(out, mine);
    }
    return timing;
}

void StaticShape(int shape, const char* name, INode* node, IParamBlock2* control, IObject* container,
                 const std::vector<Point3>& positions) {
    control->SetValue(kShapeParam, 0, shape);
    const float s1 = control->GetFloat(ParamID(4), 0), s2 = control->GetFloat(ParamID(5), 0),
                s3 = control->GetFloat(ParamID(6), 0);
    const Matrix3 tm = node->GetNodeTM(0);
    const Matrix3 inverse = Inverse(tm);
    // The shape's routine is chosen once, outside the loops.
    auto boxNearest = [s1, s2, s3](const Point3& local) { return ClosestPointOnBox(s1, s2, s3, local); };
    auto sphereNearest = [s1](const Point3& local) { return ClosestPointOnSphere(s1, local); };
    auto boxInside = [s1, s2, s3](const Point3& local) { return IsInsideBox(s1, s2, s3, local); };
    auto sphereInside = [s1](const Point3& local) { return IsInsideSphere(s1, local); };
    const bool box = shape == kIconBox;

    auto* item = new PFSubopIcon;
    StepWithIcon step(node, control);
    static_cast<ICVNSubOperator*>(item->GetInterface(CVNSUBOPERATOR_INTERFACE))->Init(container, nullptr, nullptr);
    SetParam(item, kIconStatic, 1);

    SetParam(item, kIconType, kIconClosestPoint);
    const Timing closest = Measure<Point3>(
        item, container, step, kPoint3ChannelWord,
        [&] {
            auto loop = [&](auto nearest) {
                std::vector<Point3> out;
                out.reserve(kCount);
                for (int i = 0; i < kCount; ++i)
                    out.push_back(tm.PointTransform(nearest(inverse.PointTransform(positions[size_t(i)]))));
                return out;
            };
            return box ? loop(boxNearest) : loop(sphereNearest);
        },
        [](const IParticleChannelValueR<Point3>* item, const std::vector<Point3>& mine) {
            for (int i = 0; i < kCount; ++i)
                if (!(item->GetValue(i) == mine[size_t(i)])) Mismatch("closest point", i);
        });

    SetParam(item, kIconType, kIconDistance);
    const Timing distance = Measure<float>(
        item, container, step, kFloatChannelWord,
        [&] {
            auto loop = [&](auto nearest) {
                std::vector<float> out;
                out.reserve(kCount);
                for (int i = 0; i < kCount; ++i) {
                    const Point3& p = positions[size_t(i)];
                    out.push_back(Length(p - tm.PointTransform(nearest(inverse.PointTransform(p)))));
                }
                return out;
            };
            return box ? loop(boxNearest) : loop(sphereNearest);
        },
        [](const IParticleChannelValueR<float>* item, const std::vector<float>& mine) {
            for (int i = 0; i < kCount; ++i)
                if (item->GetValue(i) != mine[size_t(i)]) Mismatch("distance", i);
        });

    SetParam(item, kIconType, kIconInside);
    const Timing within = Measure<bool>(
        item, container, step, kBoolChannelWord,
        [&] {
            auto loop = [&](auto inside) {
                std::vector<char> out;
                out.reserve(kCount);
                for (int i = 0; i < kCount; ++i) out.push_back(inside(inverse.PointTransform(positions[size_t(i)])));
                return out;
            };
            return box ? loop(boxInside) : loop(sphereInside);
        },
        [](const IParticleChannelValueR<bool>* item, const std::vector<char>& mine) {
            for (int i = 0; i < kCount; ++i)
                if (item->GetValue(i) != (mine[size_t(i)] != 0)) Mismatch("inside", i);
        });

    std::printf("\nstatic %s, %d particles   (load %s)\n", name, kCount, LoadAverage().c_str());
    std::printf("  item: closest %.1f ms, distance %.1f ms, inside %.1f ms\n", 1e3 * closest.item, 1e3 * distance.item,
                1e3 * within.item);
    std::printf("  loop: closest %.1f ms, distance %.1f ms, inside %.1f ms\n", 1e3 * closest.loop, 1e3 * distance.loop,
                1e3 * within.loop);
    std::printf("  item / loop: closest %.2f, distance %.2f, inside %.2f (target <= 1.5)\n", closest.Ratio(),
                distance.Ratio(), within.Ratio());
    item->DeleteThis();
}

void AnimatedTM(INode* node, IParamBlock2* control, IObject* container, const std::vector<PreciseTimeValue>& times) {
    // The per-tick table of the step, as the loop keeps it.
    std::vector<Matrix3> table;
    for (int t = kStepStart; t <= kStepEnd; ++t) table.push_back(node->GetNodeTM(t));

    auto* item = new PFSubopIcon;
    StepWithIcon step(node, control);
    static_cast<ICVNSubOperator*>(item->GetInterface(CVNSUBOPERATOR_INTERFACE))->Init(container, nullptr, nullptr);
    SetParam(item, kIconStatic, 0);
    SetParam(item, kIconSubframePlacement, 1);
    SetParam(item, kIconTimeSource, 0);  // the particles' own times
    SetParam(item, kIconType, kIconTM);
    const Timing tm = Measure<Matrix3>(
        item, container, step, kMatrix3ChannelWord,
        [&] {
            std::vector<Matrix3> out;
            out.reserve(kCount);
            for (int i = 0; i < kCount; ++i) out.push_back(table[size_t(times[size_t(i)].Tick() - kStepStart)]);
            return out;
        },
        [](const IParticleChannelValueR<Matrix3>* item, const std::vector<Matrix3>& mine) {
            for (int i = 0; i < kCount; ++i)
                if (!(item->GetValue(i) == mine[size_t(i)])) Mismatch("icon TM", i);
        });
    std::printf("\nanimated icon, Icon TM per particle from the per-tick table, %d particles   (load %s)\n", kCount,
                LoadAverage().c_str());
    std::printf("  item %.1f ms, loop %.1f ms, item / loop %.2f (target <= 1.3)\n", 1e3 * tm.item, 1e3 * tm.loop,
                tm.Ratio());
    item->DeleteThis();
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("Icon sub-operator against hand-written loops, one thread, CPU times (best of 5)   load at start %s\n",
                LoadAverage().c_str());
    Interface* ip = GetCOREInterface();
    ip->SetTicksPerFrame(160);
    HoldSuspendGuard noUndo;
    IParamBlock2* control = CreateParameterBlock2(&IconControlDesc(), nullptr);
    std::vector<Point3> positions;
    std::vector<PreciseTimeValue> times;
    ParticleContainer* container = MakeParticles(positions, times);

    INode* still = ip->CreateObjectNode(nullptr, "Icon");
    Matrix3 placed = ScaleMatrix(Point3(1.5f, 1.5f, 1.5f)) * RotateZMatrix(0.4f);
    placed.SetTrans(Point3(1, -2, 0.5f));
    still->SetNodeTM(0, placed);
    StaticShape(kIconBox, "box", still, control, container, positions);
    StaticShape(kIconSphere, "sphere", still, control, container, positions);

    INode* moving = ip->CreateObjectNode(nullptr, "Moving icon");
    AnimateOn();
    moving->SetNodeTM(0, TransMatrix(Point3(0, 0, 0)));
    Matrix3 later = RotateZMatrix(1.0f);
    later.SetTrans(Point3(30, 10, 0));
    moving->SetNodeTM(kStepEnd, later);
    AnimateOff();
    AnimatedTM(moving, control, container, times);

    container->ReleaseIObject();
    control->DeleteThis();
    ip->ResetScene();
    std::printf("\nload at end %s\n", LoadAverage().c_str());
    return 0;
}
