// Scripts reach a Data Operator through the interfaces it publishes: the
// host's action, operator, Particle View item and group-selection parts and
// its own profiling part. A call goes object -> GetInterface(id) -> Invoke by
// function id (or by the id FindFn gives for a name) and must land in the
// same C++ operation the particle system calls; bad calls are answered with
// the host's status codes and change nothing.
#include "../DataOpTestSupport.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/INode.h"

using namespace RADudeda;
using namespace dataop_test;

namespace {

// What a script holds after asking the object for an interface by id.
FPInterface* Script(PFDataOperator* op, Interface_ID id) { return static_cast<FPInterface*>(op->GetInterface(id)); }

// Looks the function up by name and invokes it by the id found, as a script does. The checks are
// EXPECT because gtest's ASSERT forms cannot be used in a function that returns a value; after a
// failed lookup the call still goes ahead and is reported as a second failure. The arguments are
// taken by value, so a braced list can be passed, while pointers inside them still refer to the
// caller's variables.
FPValue Call(FPInterface* fpi, const char* name, FPParams args = {}) {
    FPValue result;
    FunctionID fid = fpi->FindFn(name);
    EXPECT_NE(fid, FP_NO_FUNCTION) << name;
    EXPECT_EQ(fpi->Invoke(fid, result, &args), FPS_OK) << name;
    return result;
}

// Keeps the IObject type tag even when the pointer is null, so the bad calls below test a missing
// container and not a wrongly typed argument.
FPValue Container(IObject* c) { return FPValue::Pointer(TYPE_IOBJECT, c); }

// An integrator that counts the steps it is asked for.
class CountingIntegrator : public IPFIntegrator {
public:
    // The comma expression counts the step and then yields true. The three overloads share one
    // counter, so it does not matter which form of step is requested.
    bool Proceed(IObject*, const Tab<PreciseTimeValue>&, const BitArray&) override { return ++calls, true; }
    bool Proceed(IObject*, PreciseTimeValue) override { return ++calls, true; }
    bool Proceed(IObject*, PreciseTimeValue, int) override { return ++calls, true; }
    int calls = 0;
};

// One row per kind of operator. The maker is a function pointer, so each round of a loop builds a
// fresh object and no state passes from one variant to the next. The flag marks the tests, which
// do not answer the operator interface.
struct Variant {
    const char* name;
    HostPtr<PFDataOperator> (*make)();
    bool test;
};
const Variant kVariants[] = {{"Data Operator", MakeOperator, false},
                             {"Data Icon", MakeIcon, false},
                             {"Data Test", MakeTest, true},
                             {"Test Icon", MakeTestIcon, true}};

}  // namespace

TEST(ScriptInterfaces, EveryVariantAnswersItsClassDescriptors) {
    // The counts are exact, so publishing another function in one of these descriptors means
    // changing its row here too.
    const struct {
        Interface_ID id;
        const char* name;
        size_t functions;
    } published[] = {{PFACTION_INTERFACE, "action", 11},
                     {PFOPERATOR_INTERFACE, "operator", 1},
                     {PVIEWITEM_INTERFACE, "PViewItem", 5},
                     {PFGROUPSELECTION_INTERFACE, "groupSelection", 1},
                     {CVNPROFILETOOLS_INTERFACE, "profileTools", 7}};
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        auto op = v.make();
        ASSERT_NE(op, nullptr);
        for (const auto& p : published) {
            SCOPED_TRACE(p.name);
            // Looked up before the test variants are singled out, because their class carries the
            // operator descriptor even though their objects return null for that interface.
            FPInterface* classDesc = GetClassInterface(op->GetClassDesc(), p.id);
            ASSERT_NE(classDesc, nullptr) << "every variant's class carries all five descriptors";
            FPInterface* fpi = Script(op.get(), p.id);
            if (p.id == PFOPERATOR_INTERFACE && v.test) {
                EXPECT_EQ(fpi, nullptr) << "a test is not an operator";
                continue;
            }
            ASSERT_NE(fpi, nullptr);
            FPInterfaceDesc* desc = fpi->GetDesc();
            // Compares addresses, not contents: an equal descriptor belonging to another variant
            // would fail.
            EXPECT_EQ(desc, classDesc) << "the object publishes its own variant's descriptor";
            EXPECT_STREQ(desc->internal_name.data(), p.name);
            EXPECT_EQ(desc->functions.size(), p.functions);
            EXPECT_EQ(fpi->GetID(), p.id);
        }
    }
}

// Each value is set on one side and read on the other, so the script functions and the C++ methods
// are shown to work on the same state.
TEST(ScriptInterfaces, ActionCallsReachTheAction) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        auto op = v.make();
        FPInterface* action = Script(op.get(), PFACTION_INTERFACE);
        ASSERT_NE(action, nullptr);

        EXPECT_TRUE(Call(action, "supportRand").AsBool());
        EXPECT_FALSE(Call(action, "isFertile").AsBool());
        EXPECT_FALSE(Call(action, "isNonExecutable").AsBool());
        EXPECT_FALSE(Call(action, "isMaterialHolder").AsBool());
        EXPECT_FALSE(Call(action, "supportScriptWiring").AsBool());
        // The type is checked before the value, since the script side relies on the tag to know
        // what it was given.
        FPValue interval = Call(action, "activityInterval");
        EXPECT_EQ(interval.type, TYPE_INTERVAL);
        EXPECT_EQ(interval.AsInterval(), op->ActivityInterval());

        // The seed goes in through the script and is read back both from the object and through
        // the script.
        Call(action, "setRand", {FPValue::Int(4321)});
        EXPECT_EQ(op->GetRand(), 4321);
        EXPECT_EQ(Call(action, "getRand").AsInt(), 4321);
        // Compared with the stored seed and not with the earlier 4321, because a random draw may
        // give any number. What matters is that the value returned is also the one kept.
        const int drawn = Call(action, "newRand").AsInt();
        EXPECT_EQ(drawn, op->GetRand()) << "the new seed is the action's seed";
        // The same functions by id, as a script that cached them calls them.
        FPValue result;
        // Rounding and truncation both turn 17.4 into 17, so this fixes that a conversion takes
        // place but not which of the two it uses.
        FPParams seed{FPValue::Float(17.4f)};
        ASSERT_EQ(action->Invoke(kPFAction_SetRand, result, &seed), FPS_OK);
        // Invoked without an argument list, which is accepted for a function that takes none.
        ASSERT_EQ(action->Invoke(kPFAction_GetRand, result), FPS_OK);
        EXPECT_EQ(result.AsInt(), 17) << "a number argument is converted to the declared int";
    }
}

TEST(ScriptInterfaces, InitAndReleaseRecordTheContainer) {
    auto op = MakeTest();
    FPInterface* action = Script(op.get(), PFACTION_INTERFACE);
    ParticleContainer* container = CreateParticleContainer();
    INode systemNode, actionNode;
    Tab<INode*> nodes;
    INode* node = &actionNode;
    // Append copies from an array, so a single entry is passed as the address of a local pointer.
    nodes.Append(1, &node);
    // The object and the action table are null and Init still succeeds; the bad calls below show
    // that the container is the argument it cannot do without. The node table is passed by
    // address, yet the caller's copy must still hold its one entry afterwards.
    FPValue done = Call(action, "init",
                        {Container(container), FPValue::Pointer(TYPE_OBJECT, nullptr), FPValue::Node(&systemNode),
                         FPValue::Pointer(TYPE_OBJECT | TYPE_TAB, nullptr), FPValue::Pointer(TYPE_INODE_TAB, &nodes)});
    EXPECT_TRUE(done.AsBool());
    EXPECT_EQ(op->GetSystemNode(container), &systemNode);
    EXPECT_EQ(nodes.Count(), 1) << "tables travel by value";
    EXPECT_TRUE(Call(action, "release", {Container(container)}).AsBool());
    // Release makes the operator forget the system node it recorded for this container, and it
    // comes before the container itself is let go.
    EXPECT_EQ(op->GetSystemNode(container), nullptr);
    container->ReleaseIObject();
}

TEST(ScriptInterfaces, ProceedStepsAndHandsBackTheClippedEnd) {
    auto op = MakeOperator();
    IParamBlock2* pb = op->ControlBlock();
    // The interval is 20 to 40 and the step runs from 30 to 50, so it begins inside the interval
    // and its end is cut to 40.
    pb->SetValue(kCtl_ActivityType, 0, kActiveInInterval);
    pb->SetValue(kCtl_TimeOn, 0, 20);
    pb->SetValue(kCtl_TimeOff, 0, 40);
    ParticleContainer* container = CreateParticleContainer();
    container->SetCount(2);  // an empty container has nothing to step, not even an end to clip
    INode systemNode, actionNode;
    Tab<Object*> actions;
    Tab<INode*> nodes;
    op->Init(container, nullptr, &systemNode, actions, nodes);
    FPInterface* oper = Script(op.get(), PFOPERATOR_INTERFACE);
    ASSERT_NE(oper, nullptr);
    CountingIntegrator integrator;
    // Passed by address under the by-reference type, which is how the clipped end finds its way
    // back into this variable.
    TimeValue end = 50;
    // The order follows the C++ Proceed: container, start, end, object, system node, action node,
    // integrator. The integrator is cast to BaseInterface first, so the pointer stored matches the
    // interface type its tag stands for.
    FPParams args{Container(container),
                  FPValue::Time(30),
                  FPValue::Pointer(TYPE_TIMEVALUE_BR, &end),
                  FPValue::Pointer(TYPE_OBJECT, nullptr),
                  FPValue::Node(&systemNode),
                  FPValue::Node(&actionNode),
                  FPValue::Pointer(TYPE_INTERFACE, static_cast<BaseInterface*>(&integrator))};
    FPValue result;
    ASSERT_EQ(oper->Invoke(kPFOperator_Proceed, result, &args), FPS_OK);
    EXPECT_TRUE(result.AsBool());
    EXPECT_EQ(end, 40) << "the end the operator clipped to Time_Off reaches the script";
    // The step records the action node it was given, which the refused calls in the last test use
    // as a sign that nothing ran.
    EXPECT_EQ(op->GetActionNode(), &actionNode);
    op->Release(container);
    container->ReleaseIObject();
}

TEST(ScriptInterfaces, ParticleViewAndGroupSelectionCalls) {
    for (const Variant& v : kVariants) {
        SCOPED_TRACE(v.name);
        auto op = v.make();
        FPInterface* item = Script(op.get(), PVIEWITEM_INTERFACE);
        ASSERT_NE(item, nullptr);
        INode actionNode, otherNode;
        // A node without comments has to answer false first, or the true after setComments would
        // prove nothing.
        EXPECT_FALSE(Call(item, "hasComments", {FPValue::Node(&actionNode)}).AsBool());
        Call(item, "setComments", {FPValue::Node(&actionNode), FPValue::String("keeps the swarm tidy")});
        EXPECT_TRUE(Call(item, "hasComments", {FPValue::Node(&actionNode)}).AsBool());
        EXPECT_STREQ(Call(item, "getComments", {FPValue::Node(&actionNode)}).AsString(), "keeps the swarm tidy");
        // The text set by the script is read through C++ as well, so both use the same store.
        EXPECT_STREQ(op->GetComments(&actionNode), "keeps the swarm tidy");
        EXPECT_FALSE(Call(item, "hasComments", {FPValue::Node(&otherNode)}).AsBool()) << "comments are per node";
        // Compared with the object's own count, not a fixed number, so the check holds for each
        // variant whatever its number of blocks.
        EXPECT_EQ(Call(item, "numPViewParamBlocks").AsInt(), op->NumPViewParamBlocks());
        // The index is handed on unchanged: 1 from a script gives the same block as 1 from C++.
        EXPECT_EQ(Call(item, "getPViewParamBlock", {FPValue::Int(1)}).r, op->GetPViewParamBlock(1));

        FPInterface* selection = Script(op.get(), PFGROUPSELECTION_INTERFACE);
        ASSERT_NE(selection, nullptr);
        // The handle a script gets is the key stored in the control block, and it comes back the
        // same whether the function is called by id or by name.
        const int key = op->ControlBlock()->GetInt(kCtl_SelectionKey);
        EXPECT_NE(key, 0) << "drawn at creation";
        FPValue handle;
        ASSERT_EQ(selection->Invoke(kPFGroupSelection_GetSelectionHandle, handle), FPS_OK);
        EXPECT_EQ(handle.type, TYPE_INT);
        EXPECT_EQ(handle.AsInt(), key);
        EXPECT_EQ(Call(selection, "getSelectionHandle").AsInt(), key);
    }
}

TEST(ScriptInterfaces, BadCallsAreAnsweredWithoutRunningAnything) {
    auto op = MakeOperator();
    // The seed of 99 and the end of 50 are markers: a refused call that still did some of its work
    // would change them.
    op->SetRand(99);
    ParticleContainer* container = CreateParticleContainer();
    // A reference target that is not a scene object, for the row where the system argument has an
    // acceptable wrapper but the wrong kind of content.
    PlainItem notAnObject;
    CountingIntegrator integrator;
    INode node;
    TimeValue end = 50;
    // Fills in the start and both nodes and leaves the other four arguments to the row. Each
    // proceed row spoils one of them and keeps the rest good, so the refusal can be traced to that
    // argument.
    auto proceedWith = [&](FPValue c, FPValue endArg, FPValue system, FPValue integ) {
        return FPParams{c, FPValue::Time(0), endArg, system, FPValue::Node(&node), FPValue::Node(&node), integ};
    };
    const FPValue goodEnd = FPValue::Pointer(TYPE_TIMEVALUE_BR, &end);
    const FPValue noSystem = FPValue::Pointer(TYPE_OBJECT, nullptr);
    const FPValue goodIntegrator = FPValue::Pointer(TYPE_INTERFACE, static_cast<BaseInterface*>(&integrator));
    // Two kinds of refusal are told apart. An id the interface does not know gives
    // FPS_NO_SUCH_FUNCTION, whatever the arguments. A known function with a missing, null or
    // wrongly typed argument gives FPS_FAIL. The last row passes a real interface that is not an
    // integrator, so a non-null pointer with the right tag is not enough.
    struct Case {
        const char* what;
        Interface_ID id;
        FunctionID fid;
        FPParams args;
        FPStatus expected;
    } cases[] = {
        {"unknown action function", PFACTION_INTERFACE, 2, {}, FPS_NO_SUCH_FUNCTION},
        {"unknown operator function", PFOPERATOR_INTERFACE, 1, {}, FPS_NO_SUCH_FUNCTION},
        {"unknown item function", PVIEWITEM_INTERFACE, 99, {}, FPS_NO_SUCH_FUNCTION},
        {"unknown selection function", PFGROUPSELECTION_INTERFACE, 1, {}, FPS_NO_SUCH_FUNCTION},
        {"no function at all", PFACTION_INTERFACE, FP_NO_FUNCTION, {}, FPS_NO_SUCH_FUNCTION},
        {"seed given as text", PFACTION_INTERFACE, kPFAction_SetRand, {FPValue::String("7")}, FPS_FAIL},
        {"seed missing", PFACTION_INTERFACE, kPFAction_SetRand, {}, FPS_FAIL},
        {"init with too few arguments", PFACTION_INTERFACE, kPFAction_Init, {Container(container)}, FPS_FAIL},
        {"init without a container",
         PFACTION_INTERFACE,
         kPFAction_Init,
         {Container(nullptr), noSystem, FPValue::Node(&node), FPValue::Pointer(TYPE_OBJECT | TYPE_TAB, nullptr),
          FPValue::Pointer(TYPE_INODE_TAB, nullptr)},
         FPS_FAIL},
        {"release without a container", PFACTION_INTERFACE, kPFAction_Release, {Container(nullptr)}, FPS_FAIL},
        {"block index given as a node",
         PVIEWITEM_INTERFACE,
         kPViewItem_GetPViewParamBlock,
         {FPValue::Node(&node)},
         FPS_FAIL},
        {"comments given as a number",
         PVIEWITEM_INTERFACE,
         kPViewItem_SetComments,
         {FPValue::Node(&node), FPValue::Int(3)},
         FPS_FAIL},
        {"proceed without a container", PFOPERATOR_INTERFACE, kPFOperator_Proceed,
         proceedWith(Container(nullptr), goodEnd, noSystem, goodIntegrator), FPS_FAIL},
        {"proceed without an end to write", PFOPERATOR_INTERFACE, kPFOperator_Proceed,
         proceedWith(Container(container), FPValue::Pointer(TYPE_TIMEVALUE_BR, nullptr), noSystem, goodIntegrator),
         FPS_FAIL},
        {"proceed with the end by value", PFOPERATOR_INTERFACE, kPFOperator_Proceed,
         proceedWith(Container(container), FPValue::Time(50), noSystem, goodIntegrator), FPS_FAIL},
        {"proceed with a system that is not an object", PFOPERATOR_INTERFACE, kPFOperator_Proceed,
         proceedWith(Container(container), goodEnd, FPValue::RefTarg(&notAnObject), goodIntegrator), FPS_FAIL},
        {"proceed with another interface as integrator", PFOPERATOR_INTERFACE, kPFOperator_Proceed,
         proceedWith(
             Container(container), goodEnd, noSystem,
             FPValue::Pointer(TYPE_INTERFACE, static_cast<BaseInterface*>(static_cast<ICVNGlobalData*>(op.get())))),
         FPS_FAIL},
    };
    // The rows are not const because Invoke takes the address of their argument list.
    for (Case& c : cases) {
        FPValue result;
        EXPECT_EQ(Script(op.get(), c.id)->Invoke(c.fid, result, &c.args), c.expected) << c.what;
    }
    // Checked once after the whole table, so a change made by any row shows up here. The label on
    // the status check above names the row whose answer was wrong.
    EXPECT_EQ(op->GetRand(), 99) << "no refused call set the seed";
    EXPECT_EQ(end, 50) << "no refused step wrote the end";
    EXPECT_EQ(op->GetActionNode(), nullptr) << "no refused step ran";
    EXPECT_FALSE(op->HasComments(&node));
    // An unknown name gives the same id that the table shows Invoke refusing, so a script that
    // skips the check after a failed lookup still runs nothing.
    EXPECT_EQ(Script(op.get(), PFACTION_INTERFACE)->FindFn("noSuchFunction"), FP_NO_FUNCTION);
    EXPECT_EQ(Script(op.get(), PFOPERATOR_INTERFACE)->FindFn("PROCEED"), kPFOperator_Proceed)
        << "names are matched without regard to case";
    container->ReleaseIObject();
}
