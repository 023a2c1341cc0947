// The Data Test step inside the host's particle engine: the engine hands the
// test a test-time list with one entry per particle, and the particles whose
// verdicts pass leave for the next event.
#include "tests/dataoperator/step/StepTestSupport.h"

#include "host/particles/PFSimpleAction.h"
#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"

using namespace steptest;

namespace {

// Descriptor handed out by StepDrivenTest::GetClassDesc. Create returns null, so instances come
// only from a plain new in the test body.
class NoDesc : public ClassDesc {
public:
    int IsPublic() override { return 0; }
    void* Create(BOOL) override { return nullptr; }
    const TCHAR* ClassName() override { return ""; }
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x7e570102, 0x5e570102); }
    const TCHAR* Category() override { return ""; }
} noDesc;

// A test action whose step is the Data Test step over one verdict output:
// particles born up to tick 20 pass at the step's end.
class StepDrivenTest : public PFSimpleTest {
public:
    StepDrivenTest() {
        output = owned(new RecordingOutput("verdicts", nullptr));
        // Looks the channel up by the same three keys as the step: the write id, context.owner and
        // the action node passed to Proceed. The lambda holds this, so the object must stay at its
        // address while the output can still be called.
        output->onWrite = [this](IObject* container, ICVNGlobalData* globals) {
            auto* cc = static_cast<IChannelContainer*>(container->GetInterface(CHANNELCONTAINER_INTERFACE));
            Interface_ID id = globals->GetPrivateChannelWriteID();
            IObject* channel = cc->GetPrivateInterface(id, context.owner, globals->GetActionNode());
            auto* write = channel ? static_cast<IParticleChannelTestW*>(channel->GetInterface(id)) : nullptr;
            auto* born = Read<IParticleChannelPTVR>(container, PARTICLECHANNEL_BIRTHTIME);
            // With no channel or birth times no verdict is written, so nothing passes and the
            // particle counts checked below expose it.
            if (!write || !born) return;
            for (int i = 0; i < static_cast<int>(born->GetValues().size()); ++i) {
                // The bound is inclusive: a particle born at 20 passes, one born at 30 does not.
                // The exit time is the step's own end, the latest value that still counts as
                // inside the step.
                write->GetBoolChannel()->SetValue(i, born->GetValue(i) <= 20.0);
                write->GetTimeChannel()->SetValue(i, globals->GetTimeEnd());
            }
        };
        context.subs = {output};
    }
    ClassDesc* GetClassDesc() const override { return &noDesc; }
    bool Proceed(IObject* container, PreciseTimeValue start, PreciseTimeValue& end, Object*, INode*, INode* actionNode,
                 IPFIntegrator* integrator, BitArray& result, Tab<float>& times) override {
        // Noted before the step runs, so the sizes are what the engine handed over, one entry per
        // call.
        listSizes.push_back(times.Count());
        return ProceedTestStep(context, context.state, container, start, end, actionNode, integrator, result, times);
    }

    // Declared before context, so it is destroyed after it; context.subs holds a raw pointer to
    // the output given to this owner.
    Owned owned;
    StepContext context;
    RecordingOutput* output;
    std::vector<int> listSizes;
};

TEST(StepInEngine, PassingParticlesLeaveForTheNextEvent) {
    RegisterTestChannelClass();
    Interface* ip = GetCOREInterface();
    auto* system = new PFSystemObject;
    INode* systemNode = ip->CreateObjectNode(system, "System");
    system->SetSystemNode(systemNode);
    system->Engine().SetIntegrationStep(40);
    auto* listA = new PFActionListObject;
    auto* listB = new PFActionListObject;
    INode* eventA = ip->CreateObjectNode(listA, "Event A");
    INode* eventB = ip->CreateObjectNode(listB, "Event B");
    auto* test = new StepDrivenTest;
    INode* testNode = ip->CreateObjectNode(test, "Data Test");
    // This link is the way out of event A for passing particles; the count expected in event B
    // depends on it.
    test->SetNextActionList(eventB, testNode);
    listA->AppendAction(testNode);
    ParticleBirth birth;
    birth.enabled = true;
    birth.amount = 8;
    birth.emitStart = 0;
    birth.emitStop = 80;
    ParticleEvent* a = system->AddEvent(eventA, birth, "Group A");
    ParticleEvent* b = system->AddEvent(eventB, ParticleBirth(), "Group B");

    systemNode->EvalWorldState(80);
    // Born at 0, 10, ..., 70: those born up to 20 left in the first step.
    EXPECT_EQ(static_cast<ParticleContainer*>(b->GetContainer())->Count(), 3);
    // The 3 in event B and these 5 account for all 8 particles of the birth, so none was lost or
    // doubled on the way.
    EXPECT_EQ(static_cast<ParticleContainer*>(a->GetContainer())->Count(), 5);
    // Without this check the loop below would succeed on an empty list even if the engine had
    // never called the test.
    ASSERT_FALSE(test->listSizes.empty());
    for (int size : test->listSizes) EXPECT_GT(size, 0);
    // Comes last because test, a and b are raw pointers to objects placed in the scene, and the
    // checks above still read through them.
    ip->ResetScene();
}

}  // namespace
