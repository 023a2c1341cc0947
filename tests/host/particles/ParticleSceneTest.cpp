// The particle system in the scene: actions on their own nodes found through
// GetPFObject, tests routed to the next event by node, particle groups, the
// update-to-time message sent to a group node, and the system values asked
// through the system object; script calls of an action whose class publishes
// nothing.
#include "host/particles/PFDisplayOperators.h"
#include "host/particles/PFNotifications.h"
#include "host/particles/PFSimpleAction.h"
#include "host/scene/Viewport.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Builds small particle systems in the host scene, evaluates their nodes to a given time and
// checks where the particles, messages and calls ended up. Scene wires two events: the first gives
// birth to particles, moves them and tests their age, and the test sends them on to the second.
// The integration step is 40 ticks, so step counts follow from the time asked for. The core
// interface is shared between tests, so the fixture resets the scene after each one. The later
// tests cover suspended notifications and script calls, the latter on an action that is in no
// scene.
template <class I>
I* SceneInterface(IObject* c, Interface_ID id) {
    return static_cast<I*>(c->GetInterface(id));
}

// The descriptor both test actions return. Create can return null because the tests make their
// actions with new and put them on nodes themselves.
class NoDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return nullptr; }
    const TCHAR* ClassName() override { return ""; }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(1, 2); }
    const TCHAR* Category() override { return ""; }
} noDesc;

// Moves new particles along x at one unit per tick; may call out first.
class MoveOperator : public PFSimpleOperator {
public:
    ClassDesc* GetClassDesc() const override { return &noDesc; }
    bool Proceed(IObject* container, PreciseTimeValue, PreciseTimeValue&, Object*, INode*, INode*,
                 IPFIntegrator*) override {
        // Counted before anything can return early, so the number equals the integration steps
        // that ran this operator, also those without a channel of new particles.
        ++proceeds;
        // Runs in the middle of the system's own update, which lets a test send requests to a
        // system that is still busy.
        if (callout) callout();
        auto* cc = SceneInterface<IChannelContainer>(container, CHANNELCONTAINER_INTERFACE);
        auto* isNew = SceneInterface<IParticleChannelNewR>(container, ParticleReadID(PARTICLECHANNEL_NEW));
        if (!isNew) return true;
        // Creates the speed channel if the container has none yet and hands back its write
        // interface; a plain look-up would find nothing on the first step.
        auto* speed = static_cast<IParticleChannelPoint3W*>(
            cc->EnsureInterface(ParticleWriteID(PARTICLECHANNEL_SPEED), ParticleChannelClassID(kPoint3ChannelClassWord),
                                true, ParticleReadID(PARTICLECHANNEL_SPEED), ParticleWriteID(PARTICLECHANNEL_SPEED),
                                true, nullptr, nullptr, nullptr));
        std::span<Point3> v = speed->GetWritableValues();
        for (size_t i = 0; i < v.size(); ++i)
            if (isNew->IsNew(static_cast<int>(i))) v[i] = Point3(1, 0, 0);
        return true;
    }
    int proceeds = 0;
    std::function<void()> callout;
};

// Every particle older than `age` ticks leaves.
class AgeTest : public PFSimpleTest {
public:
    explicit AgeTest(float age) : age_(age) {}
    ClassDesc* GetClassDesc() const override { return &noDesc; }
    bool Proceed(IObject* container, PreciseTimeValue, PreciseTimeValue& end, Object*, INode*, INode*, IPFIntegrator*,
                 BitArray& result, Tab<float>&) override {
        auto* birth = SceneInterface<IParticleChannelPTVR>(container, ParticleReadID(PARTICLECHANNEL_BIRTHTIME));
        // Without a birth time channel the loop does not run, no bit is set and every particle
        // stays.
        for (int i = 0; birth && i < result.GetSize(); ++i)
            if ((end - birth->GetValue(i)).AsFloatTicks() > age_) result.Set(i);
        return true;
    }

private:
    float age_;
};

// A ready system with events A and B. It has no destructor: the objects are handed to scene nodes,
// and the fixture's TearDown resets the scene. The members with initialisers are made before the
// constructor body, which then only connects them.
struct Scene {
    Interface* ip = GetCOREInterface();
    PFSystemObject* system = new PFSystemObject;
    INode* systemNode = nullptr;
    MoveOperator* move = new MoveOperator;
    AgeTest* test = new AgeTest(100.0f);
    INode* eventA = nullptr;
    INode* eventB = nullptr;
    ParticleEvent* a = nullptr;
    ParticleEvent* b = nullptr;

    explicit Scene(const char* name) {
        systemNode = ip->CreateObjectNode(system, name);
        system->SetSystemNode(systemNode);
        // Times in the tests are multiples of this step, so evaluating to 120 means three steps
        // and to 200 five.
        system->Engine().SetIntegrationStep(40);
        auto* listA = new PFActionListObject;
        auto* listB = new PFActionListObject;
        eventA = ip->CreateObjectNode(listA, "Event A");
        eventB = ip->CreateObjectNode(listB, "Event B");
        listA->AppendAction(ip->CreateObjectNode(move, "Move"));
        INode* testNode = ip->CreateObjectNode(test, "Age Test");
        // The route is stored as the node of event B, not as a pointer to its action list, so the
        // system has to find the event by its node.
        test->SetNextActionList(eventB, testNode);
        listA->AppendAction(testNode);
        // Eight births spread over 80 ticks come 10 ticks apart, at 0, 10 and so on up to 70.
        ParticleBirth birth;
        birth.enabled = true;
        birth.amount = 8;
        birth.emitStart = 0;
        birth.emitStop = 80;
        a = system->AddEvent(eventA, birth, "Group A");
        // A default birth leaves event B without an emission of its own; its particles arrive
        // through the age test, and it is not counted as an initial action list.
        b = system->AddEvent(eventB, ParticleBirth(), "Group B");
    }
};

class ParticleScene : public ::testing::Test {
protected:
    void TearDown() override { GetCOREInterface()->ResetScene(); }
};

TEST_F(ParticleScene, EvaluationRunsEventsAndRoutesTestsByNode) {
    Scene s("System");
    EXPECT_EQ(GetPFObject(nullptr), nullptr);
    EXPECT_EQ(GetPFObject(s.system), s.system);
    EXPECT_EQ(s.system->NumInitialActionLists(), 1);
    EXPECT_EQ(s.system->GetInitialActionList(0), s.eventA);

    Matrix3 at;
    // The system node is moved before the first evaluation, so the births at time 0 already take
    // place at (10, 20, 0).
    at.SetTrans(Point3(10, 20, 0));
    s.systemNode->SetNodeTM(0, at);
    s.systemNode->EvalWorldState(200);
    EXPECT_EQ(s.system->Engine().GetCurrentTime(), PreciseTimeValue(200));
    // Born at the system node, moving along x since.
    auto* position = static_cast<IParticleChannelPoint3R*>(
        s.b->GetContainer()->GetInterface(ParticleReadID(PARTICLECHANNEL_POSITION)));
    ASSERT_NE(position, nullptr);
    EXPECT_FLOAT_EQ(position->GetValue(0).y, 20.0f);
    // Event B has no move operator, so the full 200 units also show that the speed channel travels
    // with a particle when it changes events.
    EXPECT_FLOAT_EQ(position->GetValue(0).x, 10.0f + 200.0f);
    // Born at 0, 10, ..., 70; older than 100 ticks at a step end: born up to 60
    // at the step ending 200 (age 140..), all born before 100 at 200.
    EXPECT_EQ(s.a->GetContainer()->Count() + s.b->GetContainer()->Count(), 8);
    // The step ending 120 passes on those born at 0 and 10, the step ending 160 those born from 20
    // to 50, and the step ending 200 the last two, born at 60 and 70.
    EXPECT_EQ(s.b->GetContainer()->Count(), 8);

    // The group node of event B answers its particles, system and event.
    INode* groupB = s.system->GetGroupNode(1);
    auto* group =
        static_cast<IParticleGroup*>(GetPFObject(groupB->GetObjectRef())->GetInterface(PARTICLEGROUP_INTERFACE));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetParticleContainer(), s.b->GetContainer());
    EXPECT_EQ(group->GetParticleSystem(), s.systemNode);
    EXPECT_EQ(group->GetActionList(), s.eventB);

    // System values through the system object.
    auto* values = static_cast<IPFSystemValues*>(GetPFObject(s.system)->GetInterface(PFSYSTEMVALUES_INTERFACE));
    auto* pfSystem = static_cast<IPFSystem*>(s.system->GetInterface(PFSYSTEM_INTERFACE));
    ASSERT_TRUE(values && pfSystem);
    EXPECT_EQ(values->NumParticles(), 8);
    EXPECT_EQ(values->NumParticlesGenerated(), 8);
    EXPECT_EQ(pfSystem->GetParticleLimit(), 10000000);
}

TEST_F(ParticleScene, UpdateToTimeMessageOnAGroupNodeUpdatesAtOnce) {
    Scene s("System");
    TimeValue t = 120;
    // The message carries the address of a local variable in its PartID argument. That works
    // because the update is finished before NotifyDependents returns, as the next check shows.
    s.system->GetGroupNode(0)->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&t), kMsgPFUpdateToTime);
    EXPECT_EQ(s.system->Engine().GetCurrentTime(), PreciseTimeValue(120));
    EXPECT_EQ(s.move->proceeds, 3);
}

TEST_F(ParticleScene, SystemsThatUpdateEachOtherDoNotRecurse) {
    Scene first("First"), second("Second");
    TimeValue asked = 0;
    // The returned callouts refer to the scenes and to asked instead of copying them, so these
    // locals must outlive the evaluation below.
    auto ask = [&](Scene& other) {
        return [&asked, &other]() {
            asked = other.system->Engine().IsUpdating() ? 0 : 80;
            TimeValue t = 80;
            other.system->GetGroupNode(0)->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&t), kMsgPFUpdateToTime);
        };
    };
    first.move->callout = ask(second);
    second.move->callout = ask(first);
    // The first step of First asks Second to go to 80. Second runs its two steps, and its requests
    // to First return because First is updating. When First takes its second step, Second is
    // already at 80 and has nothing to do.
    first.systemNode->EvalWorldState(80);
    EXPECT_EQ(first.system->Engine().GetCurrentTime(), PreciseTimeValue(80));
    EXPECT_EQ(second.system->Engine().GetCurrentTime(), PreciseTimeValue(80));
    // Two steps each: the nested requests returned at once.
    EXPECT_EQ(first.move->proceeds, 2);
    EXPECT_EQ(second.move->proceeds, 2);
}

TEST_F(ParticleScene, SimpleActionGivesEachContainerItsOwnGenerator) {
    Scene s("System");
    // The seed is set before the evaluation, so the generator made for the container of event A
    // starts from it.
    s.move->SetRand(777);
    s.systemNode->EvalWorldState(40);
    RandGenerator* generator = s.move->GetRandGenerator(s.a->GetContainer());
    ASSERT_NE(generator, nullptr);
    RandGenerator expected(777);
    // The first numbers can only agree if nothing has drawn from the container's generator yet;
    // the move operator uses no random numbers.
    EXPECT_EQ(generator->rand(), expected.rand());
    EXPECT_NE(s.move->GetInterface(PFOPERATOR_INTERFACE), nullptr);
    EXPECT_NE(s.move->GetInterface(PVIEWITEM_INTERFACE), nullptr);
    EXPECT_EQ(s.move->GetInterface(PFTEST_INTERFACE), nullptr);
    // Comments are kept per node, so a note stored for event A does not show up for event B.
    s.move->SetComments(s.eventA, "note");
    EXPECT_TRUE(s.move->HasComments(s.eventA));
    EXPECT_STREQ(s.move->GetComments(s.eventA), "note");
    EXPECT_FALSE(s.move->HasComments(s.eventB));
}

}  // namespace

namespace {

TEST_F(ParticleScene, DisplayAndRenderOperatorsKeepPrivateVisibility) {
    Scene s("System");
    auto* display = static_cast<PFOperatorDisplay*>(GetPFDisplayOperatorDesc()->Create(FALSE));
    auto* render = static_cast<PFOperatorRender*>(GetPFRenderOperatorDesc()->Create(FALSE));
    auto* list = new PFActionListObject;
    INode* eventNode = s.ip->CreateObjectNode(list, "Shown");
    list->AppendAction(s.ip->CreateObjectNode(display, "Display"));
    list->AppendAction(s.ip->CreateObjectNode(render, "Render"));
    ParticleBirth birth;
    birth.enabled = true;
    birth.amount = 4;
    birth.emitStart = 0;
    // Start and stop are equal, so all four particles are born at time 0 and a single step of 40
    // is enough to have them.
    birth.emitStop = 0;
    ParticleEvent* shown = s.system->AddEvent(eventNode, birth, "Group Shown");
    s.systemNode->EvalWorldState(40);
    IObject* container = shown->GetContainer();
    ASSERT_EQ(static_cast<ParticleContainer*>(container)->Count(), 4);

    EXPECT_NE(display->GetInterface(PFVIEWPORT_INTERFACE), nullptr);
    EXPECT_EQ(display->GetInterface(PFRENDER_INTERFACE), nullptr);
    EXPECT_NE(render->GetInterface(PFRENDER_INTERFACE), nullptr);
    // Each operator owns its own visibility channel; the public look-up sees neither.
    auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
    const Interface_ID visibility = ParticleReadID(PARTICLECHANNEL_OPERATORVISIBILITY);
    // The second argument names the owner of the private channel; the same id with another owner
    // leads to another channel.
    EXPECT_NE(cc->GetPrivateInterface(visibility, display, nullptr),
              cc->GetPrivateInterface(visibility, render, nullptr));
    EXPECT_EQ(container->GetInterface(visibility), nullptr);
    EXPECT_EQ(render->NumRenderedParticles(container, 40), 4);
    // Hiding one particle for the render operator only.
    auto* hide =
        static_cast<IParticleChannelBoolW*>(cc->GetPrivateInterface(visibility, render, nullptr)
                                                ->GetInterface(ParticleWriteID(PARTICLECHANNEL_OPERATORVISIBILITY)));
    hide->SetValue(2, false);
    EXPECT_EQ(render->NumRenderedParticles(container, 40), 3);

    ViewExp view(64, 64);
    EXPECT_EQ(display->Display(container, 40, s.system, s.systemNode, nullptr, &view, 0), 1);
    // Four records, not three: the particle hidden for the render operator is still drawn by the
    // display operator.
    EXPECT_EQ(view.getGW()->Records().size(), 4u);
}

TEST_F(ParticleScene, ClearedCacheRestartsTheSystemAndNotificationsSuspendInNests) {
    Scene s("System");
    s.systemNode->EvalWorldState(120);
    EXPECT_EQ(s.system->Engine().GetCurrentTime(), PreciseTimeValue(120));
    // Sent from an action, the message has to travel through its dependents to the system, which
    // goes back to time 0 and drops its particles.
    s.move->NotifyDependents(FOREVER, 0, kMsgPFCacheCleared);
    EXPECT_EQ(s.system->Engine().GetCurrentTime(), PreciseTimeValue(0));
    EXPECT_EQ(s.system->Engine().NumParticles(), 0);

    EXPECT_FALSE(IsParticleFlowNotificationSuspended());
    SuspendParticleFlowNotification();
    SuspendParticleFlowNotification();
    ResumeParticleFlowNotification();
    EXPECT_TRUE(IsParticleFlowNotificationSuspended());
    ResumeParticleFlowNotification();
    ResumeParticleFlowNotification();  // unmatched: no effect
    EXPECT_FALSE(IsParticleFlowNotificationSuspended());
    // One suspension must take effect again. If the unmatched resume had pushed the count to -1,
    // this call would only bring it back to 0.
    SuspendParticleFlowNotification();
    EXPECT_TRUE(IsParticleFlowNotificationSuspended());
    ResumeParticleFlowNotification();
    RegisterParticleFlowNotification();
    EXPECT_TRUE(IsParticleFlowNotificationRegistered());
}

// Work handed over while notifications are suspended waits for the resume that
// ends the last suspension and then runs on that (the host's) thread, in the
// order it came, also when a worker thread handed it over; a host command
// issued that way runs once, after the resume.
TEST_F(ParticleScene, WorkWaitsForTheLastResumeAndRunsOnTheResumingThread) {
    std::vector<std::string> ran;
    // With nothing suspended the work runs inside this call, so the list can be checked at once.
    RunWhenParticleFlowNotificationResumes([&] { ran.push_back("now"); });
    EXPECT_EQ(ran, std::vector<std::string>{"now"});
    ran.clear();

    const std::thread::id host = std::this_thread::get_id();
    std::thread::id commandThread;
    GetCOREInterface()->SetHostCommand(166, [&] {
        ran.push_back("command");
        commandThread = std::this_thread::get_id();
    });
    SuspendParticleFlowNotification();
    SuspendParticleFlowNotification();
    RunWhenParticleFlowNotificationResumes([&] { ran.push_back("first"); });
    std::thread worker(
        [] { RunWhenParticleFlowNotificationResumes([] { GetCOREInterface()->ExecuteMAXCommand(166); }); });
    // Joining before the resume ensures that the worker's item is already waiting, and waiting
    // behind "first", which fixes the order checked below.
    worker.join();
    ResumeParticleFlowNotification();
    EXPECT_TRUE(ran.empty());  // still suspended once
    ResumeParticleFlowNotification();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "command"}));
    EXPECT_EQ(commandThread, host);
    ResumeParticleFlowNotification();  // unmatched: nothing runs again
    EXPECT_EQ(ran.size(), 2u);

    // The command refers to locals of this test and must not stay registered after they are gone.
    // With it removed, executing the number fails and leaves a log entry.
    GetCOREInterface()->SetHostCommand(166, nullptr);
    // Emptied first so that the last entry can only come from the call that follows.
    GetHostLog().Clear();
    EXPECT_FALSE(GetCOREInterface()->ExecuteMAXCommand(166));
    ASSERT_FALSE(GetHostLog().Entries().empty());
    EXPECT_NE(GetHostLog().Entries().back().text.find("166"), std::string::npos);
}

// An action whose class publishes no descriptors refuses every script call as
// an unknown function and runs nothing, whatever values the caller hands over
// (an unchecked number must never be read as a container or node).
TEST(ActionScript, PartsWithoutDescriptorsRunNothing) {
    MoveOperator op;
    op.SetRand(7);
    op.SetComments(nullptr, "kept");
    // Plain integers stand where a container or node would be expected; reading 0x1234 as a
    // pointer would most likely crash the test.
    FPParams garbage{FPValue::Int(0x1234), FPValue::Int(2), FPValue::Int(3), FPValue::Int(4),
                     FPValue::Int(5),      FPValue::Int(6), FPValue::Int(7)};
    // Each part is tried with five numbers, a mix of declared function ids and arbitrary ones, and
    // all of them must be refused alike.
    const struct {
        Interface_ID id;
        FunctionID fids[5];
    } parts[] = {
        {PFACTION_INTERFACE, {kPFAction_Init, kPFAction_Release, kPFAction_SetRand, kPFAction_NewRand, 99}},
        {PFOPERATOR_INTERFACE, {kPFOperator_Proceed, 1, 2, 3, 4}},
        {PVIEWITEM_INTERFACE,
         {kPViewItem_SetComments, kPViewItem_GetComments, kPViewItem_HasComments, kPViewItem_GetPViewParamBlock, 5}},
    };
    for (const auto& part : parts) {
        auto* fpi = static_cast<FPInterface*>(op.GetInterface(part.id));
        ASSERT_NE(fpi, nullptr);
        EXPECT_TRUE(fpi->GetDesc()->IsEmpty());
        EXPECT_EQ(fpi->FindFn("init"), FP_NO_FUNCTION);
        for (FunctionID fid : part.fids) {
            FPValue result;
            EXPECT_EQ(fpi->Invoke(fid, result, &garbage), FPS_NO_SUCH_FUNCTION) << fid;
        }
    }
    // The values set before the loop are intact, so the refused calls had no side effects either.
    EXPECT_EQ(op.proceeds, 0);
    EXPECT_EQ(op.GetRand(), 7);
    EXPECT_STREQ(op.GetComments(nullptr), "kept");
}

// Intervals, the result kind of "activityInterval", travel by value.
TEST(ActionScript, IntervalsTravelByValue) {
    FPValue v = FPValue::OfInterval(Interval(10, 20));
    FPValue copy = v;
    // Changed after the copy was taken; if the two shared storage, the copy would now read 0 to 1
    // instead of 10 to 20.
    v.SetInterval(Interval(0, 1));
    EXPECT_EQ(copy.type, TYPE_INTERVAL);
    EXPECT_EQ(copy.AsInterval(), Interval(10, 20));
    EXPECT_EQ(v.AsInterval(), Interval(0, 1));
    EXPECT_TRUE(FPValue::Int(10).AsInterval().Empty()) << "a number is no interval";
}

}  // namespace
