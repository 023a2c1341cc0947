// Cache Selective as a particle-engine part: its descriptor's depot answers
// and script descriptors, the Particle View icons and name, a sampling step
// of 0, the post-cache operators run on copies of cached containers, Add By
// List with its filter and undo, and the rollout in the command panel
// (enabling, the memory labels, the time slider, Clear, Add By List and
// Remove).
#include "dataoperator/cache/PFOperatorCacheSelective.h"

#include "host/base/Log.h"
#include "host/object/Control.h"
#include "host/object/Hold.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/particles/ParticleContainer.h"
#include "host/scene/CommandPanel.h"
#include "host/scene/HostServices.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/support/CacheFixtures.h"
#include "tests/support/MemoryStreams.h"
#include "tests/support/SceneFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace RADudeda;

// An operator that logs its calls and marks the container it works on: its
// step sets every particle's mass to its mark, as a post-cache operator
// restoring left-out data would.
class LoggingOperator : public HelperObject, public IPFAction, public IPFOperator {
public:
    LoggingOperator(std::vector<std::string>& log, float mark, bool fertile = false, bool nonExecutable = false)
        : log_(log), mark_(mark), fertile_(fertile), nonExecutable_(nonExecutable) {}
    Class_ID ClassID() override { return Class_ID(0x7e57109, 0x7e57109); }
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == PFACTION_INTERFACE) return static_cast<IPFAction*>(this);
        if (id == PFOPERATOR_INTERFACE) return static_cast<IPFOperator*>(this);
        return HelperObject::GetInterface(id);
    }
    using HelperObject::GetInterface;
    bool IsFertile() const override { return fertile_; }
    bool IsNonExecutable() const override { return nonExecutable_; }

    bool Init(IObject* container, Object*, INode*, Tab<Object*>& actions, Tab<INode*>&) override {
        log_.push_back("init " + Mark() + " of " + std::to_string(actions.Count()));
        initContainer = container;
        return true;
    }
    bool Proceed(IObject* container, PreciseTimeValue start, PreciseTimeValue& end, Object*, INode*, INode*,
                 IPFIntegrator* integrator) override {
        log_.push_back("proceed " + Mark() + " " + std::to_string(start.Tick()) + "-" + std::to_string(end.Tick()) +
                       (integrator ? " integrator" : ""));
        proceedContainer = container;
        for (float& m : CacheFixtures::EnsureChannel<IParticleChannelFloatW>(container, PARTICLECHANNEL_MASS,
                                                                              kFloatChannelClassWord)
                            ->GetWritableValues())
            m = mark_;
        return true;
    }
    bool Release(IObject* container) override {
        log_.push_back("release " + Mark());
        releaseContainer = container;
        return true;
    }

    IObject* initContainer = nullptr;
    IObject* proceedContainer = nullptr;
    IObject* releaseContainer = nullptr;

private:
    std::string Mark() const { return std::to_string(int(mark_)); }
    std::vector<std::string>& log_;
    float mark_;
    bool fertile_, nonExecutable_;
};

float FirstMass(IObject* container) {
    auto* mass = static_cast<IParticleChannelFloatR*>(container->GetInterface(ParticleReadID(PARTICLECHANNEL_MASS)));
    return mass ? mass->GetValue(0) : -1.0f;
}

class CacheSelectiveParts : public ::testing::Test {
protected:
    void SetUp() override {
        Interface* ip = GetCOREInterface();
        ip->SetAnimRange(Interval(0, 4800));
        HoldSuspendGuard guard;
        op = static_cast<PFOperatorCacheSelective*>(GetPFOperatorCacheSelectiveDesc()->Create(FALSE));
        opNode = ip->CreateObjectNode(op, "Cache Selective");
        block = op->GetParamBlock(0);
        event = int(system.system->GetGroupNode(0)->GetHandle());
    }
    void TearDown() override {
        Interface* ip = GetCOREInterface();
        ip->SetHitByNameResponder(nullptr);
        ip->ResetScene();
        theHold.Reset();
    }
    void Set(ParamID id, int value) {
        HoldSuspendGuard guard;
        block->SetValue(id, 0, value);
    }
    // A state frame of n particles at t, through the recorder's sink.
    bool Frame(TimeValue t, int n = 10) {
        IObject* c = CreateParticleContainer();
        CacheFixtures::FillParticles(c, n);
        const bool taken = op->AddStateFrame(event, t, c, {}, n);
        if (!taken) c->DeleteIObject();
        return taken;
    }
    std::vector<TimeValue> FrameTimes() {
        std::vector<TimeValue> times;
        if (CacheStore* store = op->FindStore(event))
            for (CacheStateFrame* f : store->stateFrames) times.push_back(f->time);
        return times;
    }

    SceneFixtures::ParticleSystem system{"Cached"};
    PFOperatorCacheSelective* op = nullptr;
    INode* opNode = nullptr;
    IParamBlock2* block = nullptr;
    int event = 0;
};

TEST_F(CacheSelectiveParts, TheDescriptorAnswersTheDepotAndPublishesFourScriptParts) {
    ClassDesc2* cd = GetPFOperatorCacheSelectiveDesc();
    EXPECT_STREQ(cd->ClassName(), "Cache Selective");
    EXPECT_STREQ(cd->Category(), "Riredove Zava");
    EXPECT_EQ(cd->SubClassID(), Class_ID(0x74f93a02, 0x1eb34000));
    EXPECT_STREQ(op->GetObjectName(), "Cache Selective ");
    const TCHAR* text = nullptr;
    ASSERT_EQ(cd->Execute(781, reinterpret_cast<ULONG_PTR>(&text)), 1);
    EXPECT_EQ(std::string(text).rfind("Cache Selective operator records particle states for faster feedback. Some "
                                      "particle properties can be excluded from caching, and extra operators can be "
                                      "called to restore these data. ",
                                      0),
              0u);
    ASSERT_EQ(cd->Execute(782, reinterpret_cast<ULONG_PTR>(&text)), 1);
    EXPECT_STREQ(text, "Cache Selective*");
    ASSERT_EQ(cd->Execute(784, reinterpret_cast<ULONG_PTR>(&text)), 1);
    EXPECT_STREQ(text, "Operator");
    for (int command : {783, 786}) {
        bool flag = false;
        ASSERT_EQ(cd->Execute(command, reinterpret_cast<ULONG_PTR>(&flag)), 1) << command;
        EXPECT_TRUE(flag) << command;
    }
    EXPECT_EQ(cd->Execute(785, reinterpret_cast<ULONG_PTR>(&text)), 0);
    // Pictures: the depot's 16 x 16 with its mask, Particle View's 22 x 22.
    HBITMAP image = nullptr, mask = nullptr;
    ASSERT_EQ(cd->Execute(787, reinterpret_cast<ULONG_PTR>(&image), reinterpret_cast<ULONG_PTR>(&mask)), 1);
    ASSERT_NE(image, nullptr);
    ASSERT_NE(mask, nullptr);
    BITMAP info{};
    GetObject(image, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 16);
    EXPECT_EQ(info.bmHeight, 16);
    HBITMAP active = op->GetActivePViewIcon(), inactive = op->GetInactivePViewIcon();
    ASSERT_NE(active, nullptr);
    ASSERT_NE(inactive, nullptr);
    EXPECT_NE(active, inactive);
    EXPECT_EQ(op->GetActivePViewIcon(), active) << "loaded once";
    for (HBITMAP icon : {active, inactive}) {
        GetObject(icon, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 22);
        EXPECT_EQ(info.bmHeight, 22);
    }
    // The script parts under their names, answered by every part.
    struct Part {
        Interface_ID id;
        const char* name;
        const char* function;
    } parts[] = {{PFACTION_INTERFACE, "action", "activityInterval"},
                 {PFOPERATOR_INTERFACE, "operator", "proceed"},
                 {PVIEWITEM_INTERFACE, "PViewItem", "getPViewParamBlock"},
                 {CVNCACHESCRIPT_INTERFACE, "cache", "update"}};
    for (const Part& p : parts) {
        auto* part = static_cast<FPInterface*>(op->GetInterface(p.id));
        ASSERT_NE(part, nullptr) << p.name;
        ASSERT_NE(part->GetDesc(), nullptr) << p.name;
        EXPECT_EQ(part->GetDesc()->internal_name, p.name);
        EXPECT_NE(part->FindFn(p.function), FP_NO_FUNCTION) << p.name << "." << p.function;
    }
    // The name suffix is the Use_At choice.
    const char* names[] = {"Viewport", "Render", "Viewport/Render"};
    for (int useAt = 0; useAt < 3; ++useAt) {
        Set(kCS_UseAt, useAt);
        TSTR suffix;
        EXPECT_TRUE(op->HasDynamicName(suffix));
        EXPECT_STREQ(suffix.data(), names[useAt]);
    }
}

TEST_F(CacheSelectiveParts, TheCountersControllersAreHeldAboveTheReportedReference) {
    EXPECT_EQ(op->NumRefs(), 1);
    EXPECT_EQ(op->GetReference(0), block);
    EXPECT_EQ(op->GetReference(1), nullptr) << "no keys yet";
    ASSERT_TRUE(Frame(160, 3000));
    Control* words = block->GetController(kCS_FrameWords);
    Control* k = block->GetController(kCS_FrameK);
    ASSERT_NE(words, nullptr);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(op->GetReference(1), words);
    EXPECT_EQ(op->GetReference(2), k);
    // A change of the frame-K keys is the operator's (it refreshes the
    // Current Frame label); of the frame words nothing; others pass on.
    PartID part = PART_ALL;
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, k, part, REFMSG_CHANGE), REF_STOP);
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, words, part, REFMSG_CHANGE), REF_STOP);
    EXPECT_EQ(op->NotifyRefChanged(FOREVER, opNode, part, REFMSG_CHANGE), REF_SUCCEED);
    // Saved with one reference: a save and load keeps none of the two.
    Set(kCS_SaveWithFile, TRUE);
    MemorySave save;
    ASSERT_EQ(op->Save(&save), IO_OK);
    auto* loaded = static_cast<PFOperatorCacheSelective*>(GetPFOperatorCacheSelectiveDesc()->Create(FALSE));
    MemoryLoad load(save.Bytes());
    ASSERT_EQ(loaded->Load(&load), IO_OK);
    EXPECT_EQ(loaded->GetReference(1), nullptr);
    loaded->RecountMemory();
    EXPECT_EQ(loaded->GetReference(2), loaded->GetParamBlock(0)->GetController(kCS_FrameK));
    loaded->DeleteThis();
}

TEST_F(CacheSelectiveParts, ASamplingStepOfZeroIsOneTick) {
    // A step of 0 reaches the block from a script or a damaged scene (the
    // range is not enforced there).
    Set(kCS_RangeType, kRangeCustom);
    Set(kCS_EndTime, 999999999);
    Set(kCS_SamplingType, kSampleNthFrame);
    Set(kCS_EveryNthFrame, 0);
    for (TimeValue t : {0, 7, 905, -3}) EXPECT_TRUE(op->IsSampledTime(event, t)) << t;
    // The trim over a long cache with the one-tick grid keeps every frame
    // and ends (it walks the frames, not the 9 x 10^8 grid cells).
    ASSERT_TRUE(Frame(0));
    ASSERT_TRUE(Frame(900000160));
    ASSERT_TRUE(op->TrimToRangeAndSampling());
    EXPECT_EQ(FrameTimes(), (std::vector<TimeValue>{0, 900000160}));
    // Back on a real grid (every 2nd frame, 320 ticks from 0) the frames
    // off it go.
    ASSERT_TRUE(Frame(160));
    ASSERT_TRUE(Frame(640));
    Set(kCS_EveryNthFrame, 2);
    EXPECT_EQ(FrameTimes(), (std::vector<TimeValue>{0, 640}));
}

TEST_F(CacheSelectiveParts, PostCacheOperatorsWorkOnOneCopyPerContainerAndTime) {
    Interface* ip = GetCOREInterface();
    std::vector<std::string> log;
    LoggingOperator* first = nullptr;
    LoggingOperator* second = nullptr;
    INode *firstNode = nullptr, *secondNode = nullptr, *goneNode = nullptr, *notAnOperator = nullptr;
    {
        HoldSuspendGuard guard;
        first = new LoggingOperator(log, 1);
        second = new LoggingOperator(log, 2);
        firstNode = ip->CreateObjectNode(first, "First");
        secondNode = ip->CreateObjectNode(second, "Second");
        goneNode = ip->CreateObjectNode(new LoggingOperator(log, 9), "Deleted");
        notAnOperator = ip->CreateObjectNode(new DummyObject, "Not An Operator");
        for (INode* node : {firstNode, goneNode, notAnOperator, secondNode}) {
            ReferenceTarget* target = node;
            block->Append(kCS_PostCacheOperators, 1, &target);
        }
        ip->DeleteNode(goneNode);
    }
    ASSERT_EQ(block->Count(kCS_PostCacheOperators), 4);
    ASSERT_TRUE(Frame(160));
    ASSERT_TRUE(Frame(320));
    CacheStore* store = op->FindStore(event);
    IObject* cached160 = store->stateFrames[0]->container;
    const float cachedMass = FirstMass(cached160);

    Tab<IObject*> states;
    int aux = 0;
    IObject* copy = op->GetCachedContainer(event, 160, states, aux);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, cached160) << "the operators work on a copy";
    EXPECT_EQ(aux, 10);
    // The two operators in list order, each init, proceed at t, release on
    // the copy; the deleted node and the object that is not an operator
    // are left out (the operators are told of the two).
    EXPECT_EQ(log, (std::vector<std::string>{"init 1 of 2", "proceed 1 160-160", "release 1", "init 2 of 2",
                                             "proceed 2 160-160", "release 2"}));
    for (LoggingOperator* o : {first, second}) {
        EXPECT_EQ(o->initContainer, copy);
        EXPECT_EQ(o->proceedContainer, copy);
        EXPECT_EQ(o->releaseContainer, copy);
    }
    EXPECT_EQ(FirstMass(copy), 2.0f) << "the last operator's data";
    EXPECT_EQ(FirstMass(cached160), cachedMass) << "the cache itself is untouched";
    EXPECT_EQ(op->NumPostCacheCopies(), 1);

    // The same container and time again: a new copy replaces the first.
    log.clear();
    IObject* again = op->GetCachedContainer(event, 160, states, aux);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(log.size(), 6u);
    EXPECT_EQ(op->NumPostCacheCopies(), 1);
    // Another time: the copies of 160 go.
    IObject* at320 = op->GetCachedContainer(event, 320, states, aux);
    ASSERT_NE(at320, nullptr);
    EXPECT_EQ(op->NumPostCacheCopies(), 1);
    EXPECT_EQ(FirstMass(at320), 2.0f);
    // Clearing frees containers whose addresses may come back: the copies go.
    EXPECT_TRUE(op->ClearCacheInterval(event, Interval(320, 320)));
    EXPECT_EQ(op->NumPostCacheCopies(), 0);

    // Off, or with no operator left (a node that is not one stays in the
    // list), the cached container itself.
    Set(kCS_UsePostCacheOperators, FALSE);
    EXPECT_EQ(op->GetCachedContainer(event, 160, states, aux), cached160);
    Set(kCS_UsePostCacheOperators, TRUE);
    {
        HoldSuspendGuard guard;
        ip->DeleteNode(firstNode);
        ip->DeleteNode(secondNode);
    }
    log.clear();
    EXPECT_EQ(op->GetCachedContainer(event, 160, states, aux), cached160);
    EXPECT_TRUE(log.empty());
}

TEST_F(CacheSelectiveParts, AddByListOffersPlainOperatorsAndAppendsInOneUndoStep) {
    Interface* ip = GetCOREInterface();
    std::vector<std::string> log;
    INode *plain = nullptr, *other = nullptr, *hidden = nullptr;
    {
        HoldSuspendGuard guard;
        plain = ip->CreateObjectNode(new LoggingOperator(log, 1), "Plain");
        ip->CreateObjectNode(new LoggingOperator(log, 2, true), "Fertile");
        ip->CreateObjectNode(new LoggingOperator(log, 3, false, true), "Non Executable");
        ip->CreateObjectNode(new DummyObject, "Dummy");
        ip->CreateObjectNode(static_cast<Object*>(GetPFOperatorCacheSelectiveDesc()->Create(FALSE)), "Other Cache");
        other = ip->CreateObjectNode(new LoggingOperator(log, 4), "Other");
        hidden = ip->CreateObjectNode(new LoggingOperator(log, 5), "Hidden");
        hidden->Hide(TRUE);
    }
    EXPECT_FALSE(op->filter(nullptr));
    EXPECT_FALSE(op->filter(opNode)) << "its own node would make a loop";

    HitByNameRequest seen;
    std::vector<INode*> choose;
    ip->SetHitByNameResponder([&](const HitByNameRequest& request, std::vector<INode*>& chosen) {
        seen = request;
        chosen = choose;
        return true;
    });
    choose = {other, plain, other};
    theHold.Reset();
    op->AddByList();
    EXPECT_EQ(seen.title, "Select Post-Cache Operators");
    EXPECT_EQ(seen.buttonText, "Select");
    EXPECT_FALSE(seen.singleSelect);
    EXPECT_EQ(seen.offered, (std::vector<INode*>{plain, other, hidden}))
        << "plain operators only; hidden ones are shown while the dialog is open";
    EXPECT_TRUE(hidden->IsNodeHidden()) << "hidden again afterwards";
    auto listed = [&] {
        std::vector<INode*> nodes;
        for (int i = 0; i < block->Count(kCS_PostCacheOperators); ++i)
            nodes.push_back(block->GetINode(kCS_PostCacheOperators, 0, i));
        return nodes;
    };
    const std::vector<INode*> added{other, plain, other};
    EXPECT_EQ(listed(), added) << "in the chosen order, repeats kept";
    ASSERT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change");
    theHold.Undo();
    EXPECT_TRUE(listed().empty());
    theHold.Redo();
    EXPECT_EQ(listed(), added);
    // Nothing chosen, or Cancel: no step.
    choose.clear();
    op->AddByList();
    ip->SetHitByNameResponder([](const HitByNameRequest&, std::vector<INode*>&) { return false; });
    op->AddByList();
    EXPECT_EQ(theHold.NumUndoSteps(), 1);
    EXPECT_EQ(listed(), added);
}

bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
std::string TextOf(HWND dialog, int id) {
    char text[64] = {};
    GetWindowText(GetDlgItem(dialog, id), text, sizeof text);
    return text;
}
void Press(HWND dialog, int id) { SendMessage(dialog, WM_COMMAND, WPARAM(id), LPARAM(GetDlgItem(dialog, id))); }

TEST_F(CacheSelectiveParts, TheRolloutEnablesShowsMemoryFollowsTimeAndRunsItsButtons) {
    Interface* ip = GetCOREInterface();
    // A cache loaded with the scene: its counters are stale until the
    // rollout opens.
    for (TimeValue t : {0, 160, 320}) ASSERT_TRUE(Frame(t, 3000));
    const std::int64_t words = op->TotalWords();
    ASSERT_GT(words >> 8, 0);
    Set(kCS_SaveWithFile, TRUE);
    MemorySave save;
    ASSERT_EQ(op->Save(&save), IO_OK);
    {
        HoldSuspendGuard guard;
        ip->DeleteNode(opNode);
        op = static_cast<PFOperatorCacheSelective*>(GetPFOperatorCacheSelectiveDesc()->Create(FALSE));
        opNode = ip->CreateObjectNode(op, "Loaded Cache");
        block = op->GetParamBlock(0);
    }
    MemoryLoad load(save.Bytes());
    ASSERT_EQ(op->Load(&load), IO_OK);
    ASSERT_FALSE(op->CountersValid());
    ASSERT_EQ(block->GetInt(kCS_TotalK, 0), 0);

    const int callbacks = ip->NumTimeChangeCallbacks();
    ip->SetTime(160);
    ip->OpenCommandPanel();
    ip->EditObject(opNode);
    IParamMap2* map = block->GetMap(0);
    ASSERT_NE(map, nullptr);
    HWND dialog = map->GetHWnd();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(op->CountersValid());
    EXPECT_EQ(ip->NumTimeChangeCallbacks(), callbacks + 1);
    EXPECT_TRUE(op->FollowsTime());
    // The labels: total K, and the K of the frame keyed at 160 (frame 0's
    // data: time 0 maps to the first frame's end, so 0 and 160 share it).
    EXPECT_EQ(TextOf(dialog, 1180), std::to_string(words >> 8));
    const std::int64_t frame160 = op->FindStore(event)->stateFrames[0]->sizeWords +
                                  op->FindStore(event)->stateFrames[1]->sizeWords;
    EXPECT_EQ(TextOf(dialog, 1173), std::to_string(frame160 >> 8));
    ip->SetTime(320);
    EXPECT_EQ(TextOf(dialog, 1173), std::to_string(op->FindStore(event)->stateFrames[2]->sizeWords >> 8));
    ip->SetTime(800);
    EXPECT_EQ(TextOf(dialog, 1173), "0");
    // Lists show their choices.
    EXPECT_EQ(SendMessage(GetDlgItem(dialog, 1110), CB_GETCOUNT, 0, 0), 3);

    // Enabling follows the range, sampling, update range and post-cache switch.
    struct Row {
        int rangeType, sampling, updateRange, usePost;
        bool start, nth, updateStart, postList;
    } rows[] = {{0, 0, 0, 1, false, false, false, true},
                {1, 0, 0, 1, true, false, false, true},
                {0, 2, 0, 1, false, true, false, true},
                {0, 1, 1, 0, false, false, true, false}};
    for (const Row& r : rows) {
        Set(kCS_RangeType, r.rangeType);
        Set(kCS_SamplingType, r.sampling);
        Set(kCS_UpdateRangeType, r.updateRange);
        Set(kCS_UsePostCacheOperators, r.usePost);
        for (int id : {1377, 1378, 1165, 1240}) EXPECT_EQ(Enabled(dialog, id), r.start) << id;
        for (int id : {1379, 1246}) EXPECT_EQ(Enabled(dialog, id), r.nth) << id;
        for (int id : {1381, 1382, 1384, 1386}) EXPECT_EQ(Enabled(dialog, id), r.updateStart) << id;
        for (int id : {1394, 1391, 1392}) EXPECT_EQ(Enabled(dialog, id), r.postList) << id;
        EXPECT_FALSE(Enabled(dialog, 1393)) << "Remove needs a node in the list";
    }
    Set(kCS_RangeType, kRangeActiveSegment);
    Set(kCS_SamplingType, kSampleEveryFrame);
    Set(kCS_UsePostCacheOperators, TRUE);

    // Add By List through its button; Remove takes the selected node off.
    std::vector<std::string> log;
    INode* post = nullptr;
    {
        HoldSuspendGuard guard;
        post = ip->CreateObjectNode(new LoggingOperator(log, 1), "Restorer");
    }
    ip->SetHitByNameResponder([&](const HitByNameRequest&, std::vector<INode*>& chosen) {
        chosen = {post};
        return true;
    });
    Press(dialog, 1392);
    ASSERT_EQ(block->Count(kCS_PostCacheOperators), 1);
    EXPECT_TRUE(Enabled(dialog, 1393));
    HWND list = GetDlgItem(dialog, 1391);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 1);
    SendMessage(list, LB_SETCURSEL, 0, 0);
    Press(dialog, 1393);
    EXPECT_EQ(block->Count(kCS_PostCacheOperators), 0);
    EXPECT_FALSE(Enabled(dialog, 1393));

    // Clear: its two script lines, the animation range emptied, the labels
    // following, both buttons enabled again.
    MacroRecorder* recorder = GetMacroRecorder();
    recorder->Enable();
    recorder->ClearLines();
    Press(dialog, 1045);
    EXPECT_EQ(recorder->Lines(),
              (std::vector<std::string>{"-- Script prototype:", "-- $'Cache Operator Name'.Clear()"}));
    EXPECT_TRUE(FrameTimes().empty());
    EXPECT_EQ(TextOf(dialog, 1180), "0");
    EXPECT_TRUE(Enabled(dialog, 1045));
    EXPECT_TRUE(Enabled(dialog, 1046));
    recorder->ClearLines();

    ip->CloseCommandPanel();
    EXPECT_EQ(ip->NumTimeChangeCallbacks(), callbacks);
    EXPECT_FALSE(op->FollowsTime());
    ip->SetTime(0);
}

// Every change of a setting that throws recorded frames away says how many
// (the Total only reads less) and what an Update brings back; one that
// clears nothing, or a setting that clears nothing, says nothing. Each row
// starts from frames 0 to 10 (160 ticks a frame, inside the scene's range
// 0 to 30) with the defaults: Active Segment, Every Frame.
TEST_F(CacheSelectiveParts, EveryChangeThatThrowsFramesAwaySaysHowManyWent) {
    struct Row {
        const char* what;
        std::vector<std::pair<ParamID, int>> before;  // set first, quietly as to frames
        ParamID id;
        int value;
        bool frames;     // the cache holds frames 0 to 10 when it changes
        int cleared;     // recorded frames thrown away: 0, nothing said
        const char* said;
    };
    const Row rows[] = {
        {"Use At to Render", {}, kCS_UseAt, 1, true, 11, "Use At of "},
        {"Cache Test Results off", {}, kCS_CacheTestResults, 0, true, 11, "Cache Test Results of "},
        {"Exclude Scale on", {}, kCS_ExcludeScale, 1, true, 11, "Exclude Scale of "},
        {"Exclude Rotation on", {}, kCS_ExcludeRotation, 1, true, 11, "Exclude Rotation of "},
        // Custom range ending at frame 5: frames 6 to 10 lie a frame or more past it.
        {"End Time to frame 5", {{kCS_RangeType, 1}}, kCS_EndTime, 800, true, 5, "End Time of "},
        // Every 5th frame from frame 0: 0, 5 and 10 stay.
        {"Sampling Type to Nth Frame", {}, kCS_SamplingType, 2, true, 8, "Sampling Type of "},
        // A limit of 0 K: frames go from the earliest on until none is left.
        {"Memory Limit to 0", {}, kCS_MemoryLimit, 0, true, 11, "Memory Limit of "},
        {"Use At on an empty cache", {}, kCS_UseAt, 2, false, 0, nullptr},
        {"Save Cache With File, which clears nothing", {}, kCS_SaveWithFile, 1, true, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        op->Clear();
        Set(kCS_UseAt, 0);
        Set(kCS_RangeType, 0);
        Set(kCS_EndTime, 4800);
        Set(kCS_SamplingType, 0);
        Set(kCS_CacheTestResults, 1);
        Set(kCS_ExcludeScale, 0);
        Set(kCS_ExcludeRotation, 0);
        Set(kCS_MemoryLimit, 100000);
        Set(kCS_SaveWithFile, 0);
        for (const auto& [id, value] : row.before) Set(id, value);
        if (row.frames) {
            for (int f = 0; f <= 10; ++f) ASSERT_TRUE(Frame(f * 160)) << "frame " << f;
        }
        const unsigned long long logged = GetHostLog().Logged();
        Set(row.id, row.value);
        const std::string title = std::to_string(row.cleared) + " recorded frames cleared";
        std::vector<const LogRecord*> told;
        const auto& entries = GetHostLog().Entries();
        for (size_t k = size_t(std::min<unsigned long long>(GetHostLog().Logged() - logged, entries.size())); k > 0; --k)
            if (entries[entries.size() - k].title.find("recorded frame") != std::string::npos)
                told.push_back(&entries[entries.size() - k]);
        if (row.cleared == 0) {
            EXPECT_TRUE(told.empty()) << told.front()->title;
            continue;
        }
        EXPECT_EQ(int(FrameTimes().size()), 11 - row.cleared);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0]->title, title);
        EXPECT_EQ(told[0]->type & SYSLOG_WARN, DWORD(SYSLOG_WARN));
        EXPECT_NE(told[0]->text.find(row.said), std::string::npos) << told[0]->text;
        EXPECT_NE(told[0]->text.find("an Update records"), std::string::npos) << told[0]->text;
    }
}

TEST_F(CacheSelectiveParts, DeletingTheNodeWithItsRolloutOpenLeavesNoCallback) {
    Interface* ip = GetCOREInterface();
    const int callbacks = ip->NumTimeChangeCallbacks();
    ip->OpenCommandPanel();
    ip->EditObject(opNode);
    EXPECT_EQ(ip->NumTimeChangeCallbacks(), callbacks + 1);
    {
        HoldSuspendGuard guard;
        ip->DeleteNode(opNode);
    }
    EXPECT_EQ(ip->NumTimeChangeCallbacks(), callbacks);
    ip->SetTime(480);  // nothing left to call
    ip->SetTime(0);
    ip->CloseCommandPanel();
}

}  // namespace
