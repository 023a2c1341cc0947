// Parameter maps on a headless dialog model: controls and values in step both
// ways, choice values, undo of user edits, several maps on one block, the
// user procedure, enabling, and the automatic rollouts of a class.
#include "TestBlocks.h"
#include "host/object/ClassDirectory.h"
#include "host/params/ParamWire.h"
#include "host/scene/Interface.h"
#include "host/object/Control.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A dialog as a table of controls by id. The test plays the user: it changes
// a control's state and sends the command the window layer would send.
class ModelPanel : public ParamMapPanel {
public:
    struct Control {
        bool enabled = true;
        bool checked = false;
        double value = 0.0;
        double lo = 0.0, hi = 0.0;
        bool isInt = false;
        std::vector<std::string> items;
        int sel = -1;
        std::string text;
        Color color;
    };
    explicit ModelPanel(std::vector<int> ids) {
        for (int id : ids) controls[id];
    }
    HWND GetHWnd() override { return reinterpret_cast<HWND>(this); }
    bool HasControl(int id) override { return controls.count(id) != 0; }
    void SetupSpinner(int e, int s, bool isInt, double lo, double hi, float) override {
        for (int id : {e, s}) {
            if (!HasControl(id)) continue;
            controls[id].isInt = isInt;
            controls[id].lo = lo;
            controls[id].hi = hi;
        }
    }
    void SetSpinnerValue(int e, int s, double v) override {
        for (int id : {e, s})
            if (HasControl(id)) controls[id].value = v;
    }
    double GetSpinnerValue(int, int s) override { return controls[s].value; }
    bool GetSpinnerTyped(int, int, double* out) override {
        if (typing && out) *out = typed;
        return typing;
    }
    void SetCheck(int id, bool on) override { controls[id].checked = on; }
    bool GetCheck(int id) override { return controls[id].checked; }
    void SetItems(int id, const std::vector<std::string>& texts) override { controls[id].items = texts; }
    void SetCurSel(int id, int i) override { controls[id].sel = i; }
    int GetCurSel(int id) override { return controls[id].sel; }
    void SetText(int id, const std::string& t) override { controls[id].text = t; }
    std::string GetText(int id) override { return controls[id].text; }
    void SetColor(int id, const Color& c) override { controls[id].color = c; }
    Color GetColor(int id) override { return controls[id].color; }
    void Enable(int id, bool on) override { controls[id].enabled = on; }
    bool IsEnabled(int id) override { return controls[id].enabled; }
    ReferenceTarget* PickNode(const ParamDef& def) override {
        lastPrompt = def.prompt;
        return nextPick;
    }
    bool ChooseFile(const ParamDef&, bool, std::string& path) override {
        path = nextFile;
        return !nextFile.empty();
    }
    void Attach(IParamMap2* m) override { map = m; }
    void Close() override { *closed = true; }

    // The user's side.
    void Click(int id, int code = 0) { map->DlgMessage(kParamMapMsgCommand, WPARAM(id) | (WPARAM(code) << 16), 0); }

    std::map<int, Control> controls;
    IParamMap2* map = nullptr;
    ReferenceTarget* nextPick = nullptr;
    std::string nextFile;
    // A number typed into the spinner being changed (the window layer's
    // GetTypedValue), while `typing`.
    bool typing = false;
    double typed = 0;
    int lastPrompt = 0;
    std::shared_ptr<bool> closed = std::make_shared<bool>(false);
};

struct SeenMessage {
    IParamMap2* map;
    HWND hWnd;
    UINT msg;
    WPARAM w;
};

class RecordingProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM w, LPARAM) override {
        seen.push_back({map, hWnd, msg, w});
        return TRUE;  // claims "handled": the map must carry on regardless
    }
    std::vector<SeenMessage> seen;
};

// Controls of the test rollout; 1300/1301 (Integer_Value) are missing on purpose.
const std::vector<int> kDialog = {1319, 1321, 1007, 1020, 1252, 1095, 1096, 1347,
                                  1200, 1201, 1081, 1186, 1188, 1189, 1510, 100};

class ParamMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        theHold.Reset();
        RegisterTestClasses();
        oldFactory = SetParamMapPanelFactory([this](const ParamMapPanelRequest& req) {
            requests.push_back(req);
            auto p = std::make_unique<ModelPanel>(kDialog);
            panels.push_back(p.get());
            closed.push_back(p->closed);
            return p;
        });
        oldStrings = SetParamMapStringFunc([](HINSTANCE, int id) { return "S" + std::to_string(id); });
        owner = new TestOwner(TheTestOwnerDesc());
        owner->KeepAlive();
        pb = owner->blocks[0];
    }
    void TearDown() override {
        theHold.Reset();
        SetParamMapPanelFactory(oldFactory);
        SetParamMapStringFunc(oldStrings);
        owner->ReleaseKeepAlive();
    }
    ParamMapPanelFactory oldFactory;
    ParamMapStringFunc oldStrings;
    std::vector<ParamMapPanelRequest> requests;
    std::vector<ModelPanel*> panels;  // owned by their maps
    std::vector<std::shared_ptr<bool>> closed;
    TestOwner* owner = nullptr;
    IParamBlock2* pb = nullptr;
};

TEST_F(ParamMapTest, ControlsShowValuesAndSetThemWithUndo) {
    RecordingProc proc;
    IParamMap2* map = CreateCPParamMap2(pb, nullptr, nullptr, 342, "Parameters", 0, &proc);
    ModelPanel& p = *panels.at(0);
    ASSERT_EQ(pb->GetMap(), map);

    // Shown at opening: radio by the block's list, list items from the descriptor.
    EXPECT_TRUE(p.controls[1321].checked);  // value 2 is the second button
    EXPECT_FALSE(p.controls[1319].checked);
    EXPECT_EQ(p.controls[1252].items, (std::vector<std::string>{"S500", "S501", "S502"}));
    EXPECT_EQ(p.controls[1252].sel, 2);  // value 7 is the third item
    EXPECT_FLOAT_EQ(p.controls[1096].value, 1.5f);
    EXPECT_FLOAT_EQ(p.controls[1096].hi, 10.0f);
    EXPECT_TRUE(p.controls[1347].checked);
    EXPECT_NEAR(p.controls[1201].value, 0.5f * 180.0f / 3.14159265f, 1e-3);  // angles in degrees

    struct Case {
        const char* what;
        std::function<void()> user;
        ParamID id;
        int expected;
    };
    const Case cases[] = {
        {"first radio button stores the list's value",
         [&] {
             p.controls[1321].checked = false;
             p.controls[1319].checked = true;
             p.Click(1319);
         },
         kRadio, 3},
        {"list item stores its code",
         [&] {
             p.controls[1252].sel = 0;
             p.Click(1252, 1);
         },
         kList, 6},
        {"check box",
         [&] {
             p.controls[1347].checked = false;
             p.Click(1347);
         },
         kBool, 0},
    };
    for (const Case& c : cases) {
        int steps = theHold.NumUndoSteps();
        c.user();
        EXPECT_EQ(pb->GetInt(c.id), c.expected) << c.what;
        ASSERT_EQ(theHold.NumUndoSteps(), steps + 1) << c.what;
        EXPECT_EQ(theHold.LastUndoLabel(), "Parameter Change") << c.what;
    }

    // A spinner clamps what the user enters; the value set by code is not clamped.
    p.controls[1096].value = 25.0f;
    p.Click(1096);
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat), 10.0f);
    p.controls[1201].value = 90.0f;
    p.Click(1201);
    EXPECT_NEAR(pb->GetFloat(kAngle), 3.14159265f / 2, 1e-5);
    pb->SetValue(kFloat, 0, 40.0f);
    EXPECT_FLOAT_EQ(p.controls[1096].value, 40.0f);
    EXPECT_FLOAT_EQ(p.controls[1095].value, 40.0f);

    // Undo of a user edit shows the old value again.
    ASSERT_TRUE(theHold.Undo());  // the SetValue above recorded nothing; this undoes the angle
    EXPECT_NEAR(p.controls[1201].value, 0.5f * 180.0f / 3.14159265f, 1e-3);

    // The procedure saw every command with its map and window, though it answered TRUE.
    int commands = 0;
    for (const SeenMessage& m : proc.seen) {
        EXPECT_EQ(m.map, map);
        EXPECT_EQ(m.hWnd, map->GetHWnd());
        commands += m.msg == kParamMapMsgCommand;
    }
    EXPECT_EQ(commands, 5);
    EXPECT_EQ(proc.seen.front().msg, kParamMapMsgInitDialog);

    DestroyCPParamMap2(map);
    EXPECT_TRUE(*closed[0]);
    EXPECT_EQ(proc.seen.back().msg, kParamMapMsgDestroy);
    EXPECT_EQ(pb->GetMap(), nullptr);
}

TEST_F(ParamMapTest, NodePickAndNodeListGoThroughSetValue) {
    IParamMap2* map = CreateCPParamMap2(pb, nullptr, nullptr, 342, "Parameters", 0);
    ModelPanel& p = *panels.at(0);
    auto* node = new TestTarget("Box01");
    node->KeepAlive();
    SetParamMapNameFunc([](ReferenceTarget* t) { return static_cast<TestTarget*>(t)->name; });

    p.nextPick = node;
    p.Click(1081);
    EXPECT_EQ(pb->GetReferenceTarget(kNode), node);
    EXPECT_EQ(p.lastPrompt, 180);
    EXPECT_EQ(p.controls[1081].text, "Box01");

    // Undo and redo of the pick show on the button: the reference's own undo
    // tells nobody, the block announces the entry after it.
    auto* other = new TestTarget("Sphere01");
    other->KeepAlive();
    p.nextPick = other;
    p.Click(1081);
    EXPECT_EQ(p.controls[1081].text, "Sphere01");
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(pb->GetReferenceTarget(kNode), node);
    EXPECT_EQ(p.controls[1081].text, "Box01");
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(pb->GetReferenceTarget(kNode), other);
    EXPECT_EQ(p.controls[1081].text, "Sphere01");

    p.nextPick = node;
    p.Click(1188);  // add
    p.Click(1188);
    ASSERT_EQ(pb->Count(kNodeTab), 2);
    EXPECT_EQ(p.controls[1186].items, (std::vector<std::string>{"Box01", "Box01"}));
    p.controls[1186].sel = 0;
    p.Click(1189);  // remove the selected entry
    EXPECT_EQ(pb->Count(kNodeTab), 1);
    EXPECT_EQ(p.controls[1186].items.size(), 1u);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(pb->Count(kNodeTab), 2);
    EXPECT_EQ(p.controls[1186].items.size(), 2u);

    p.nextPick = nullptr;  // a cancelled pick changes nothing
    int steps = theHold.NumUndoSteps();
    p.Click(1081);
    EXPECT_EQ(theHold.NumUndoSteps(), steps);

    SetParamMapNameFunc(nullptr);
    DestroyCPParamMap2(map);
    theHold.Reset();
    node->ReleaseKeepAlive();
    other->ReleaseKeepAlive();
}

// A target held by two parameters changes for both: the pick button and the
// list show its new name whichever of the two entries holds the lower
// reference slot (a list entry filling a hole left by a removed one lies
// below the button's).
TEST_F(ParamMapTest, ATargetHeldByTwoParametersShowsItsChangeInBothControls) {
    SetParamMapNameFunc([](ReferenceTarget* t) { return static_cast<TestTarget*>(t)->name; });
    for (bool listBelow : {false, true}) {
        SCOPED_TRACE(listBelow ? "the list entry below" : "the button's entry below");
        IParamMap2* map = CreateCPParamMap2(pb, nullptr, nullptr, 342, "Parameters", 0);
        ModelPanel& p = *panels.back();
        auto* node = new TestTarget("Box01");
        auto* other = new TestTarget("Sphere01");
        node->KeepAlive();
        other->KeepAlive();
        ReferenceTarget* one[] = {node};
        if (listBelow) {
            ReferenceTarget* first[] = {other};
            pb->Append(kNodeTab, 1, first);
            pb->SetValue(kNode, 0, node);
            pb->Delete(kNodeTab, 0, 1);
        } else {
            pb->SetValue(kNode, 0, node);
        }
        pb->Append(kNodeTab, 1, one);
        ASSERT_EQ(p.controls[1081].text, "Box01");
        ASSERT_EQ(p.controls[1186].items, std::vector<std::string>{"Box01"});

        node->name = "Renamed";
        node->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
        EXPECT_EQ(p.controls[1081].text, "Renamed");
        EXPECT_EQ(p.controls[1186].items, std::vector<std::string>{"Renamed"});

        pb->SetValue(kNode, 0, nullptr);
        pb->Delete(kNodeTab, 0, pb->Count(kNodeTab));
        DestroyCPParamMap2(map);
        theHold.Reset();
        node->ReleaseKeepAlive();
        other->ReleaseKeepAlive();
    }
    SetParamMapNameFunc(nullptr);
}

TEST_F(ParamMapTest, SeveralMapsOnOneBlockStayInStep) {
    RecordingProc a, b;
    IParamMap2* m1 = CreateCPParamMap2(pb, nullptr, nullptr, 342, "Parameters", 0, &a);
    IParamMap2* m2 = CreateRParamMap2(pb, nullptr, nullptr, 342, "Parameters", 0, &b);
    ASSERT_EQ(pb->NumMaps(), 2);
    pb->SetValue(kList, 0, 0);
    EXPECT_EQ(panels[0]->controls[1252].sel, 1);
    EXPECT_EQ(panels[1]->controls[1252].sel, 1);

    // A user edit in one map shows in the other.
    panels[1]->controls[1347].checked = false;
    panels[1]->Click(1347);
    EXPECT_FALSE(panels[0]->controls[1347].checked);

    // Private commands reach the procedure of the map whose window got them.
    panels[0]->Click(100);
    ASSERT_FALSE(a.seen.empty());
    EXPECT_EQ(a.seen.back().msg, kParamMapMsgCommand);
    EXPECT_EQ(a.seen.back().w & 0xFFFF, 100u);
    EXPECT_EQ(a.seen.back().map, m1);
    EXPECT_NE(b.seen.back().w & 0xFFFF, 100u);

    DestroyRParamMap2(m2);
    EXPECT_EQ(pb->NumMaps(), 1);
    DestroyCPParamMap2(m1);
}

// Open maps follow the scene time: they show the values at the new time, their
// procedure is told, and a user edit in animate mode keys at that time.
TEST_F(ParamMapTest, MapsFollowTheSceneTime) {
    RecordingProc proc;
    IParamMap2* map = CreateCPParamMap2(pb, nullptr, nullptr, 342, "Parameters", 0, &proc);
    ModelPanel& p = *panels.at(0);
    AnimateOn();
    pb->SetValue(kFloat, 1600, 5.0f);  // keys at 0 (1.5) and at 1600 (5)
    AnimateOff();
    EXPECT_FLOAT_EQ(p.controls[1096].value, 1.5f);

    GetCOREInterface()->SetTime(1600);
    EXPECT_EQ(map->GetTime(), 1600);
    EXPECT_FLOAT_EQ(p.controls[1096].value, 5.0f);

    AnimateOn();
    p.controls[1096].value = 7.0f;
    p.Click(1096);
    AnimateOff();
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat, 1600), 7.0f);
    EXPECT_FLOAT_EQ(pb->GetFloat(kFloat, 0), 1.5f);

    // A map opened later starts at the current time.
    IParamMap2* later = CreateRParamMap2(pb, nullptr, nullptr, 342, "Parameters", 0, nullptr);
    EXPECT_EQ(later->GetTime(), 1600);
    EXPECT_FLOAT_EQ(panels.at(1)->controls[1096].value, 7.0f);
    DestroyRParamMap2(later);

    // A closed map is no longer visited.
    DestroyCPParamMap2(map);
    GetCOREInterface()->SetTime(0);
    EXPECT_EQ(ParamMapsTime(), 0);
}

TEST_F(ParamMapTest, EnablingIsLeftToTheCallerAndCoversTheLinkedEdit) {
    IParamMap2* map = CreateCPParamMap2(pb, nullptr, nullptr, 342, "Parameters", 0);
    ModelPanel& p = *panels.at(0);
    map->Enable(kFloat, FALSE);
    EXPECT_FALSE(p.controls[1096].enabled);
    EXPECT_FALSE(p.controls[1095].enabled);
    // Redraws leave the enabled state alone.
    pb->SetValue(kFloat, 0, 2.0f);
    map->Invalidate();
    map->UpdateUI(160);
    EXPECT_FALSE(p.controls[1096].enabled);
    // A definition bound to controls the dialog lacks (1300/1301) is ignored.
    EXPECT_TRUE(pb->SetValue(kInt, 0, 5));
    map->Enable(kInt, FALSE);
    EXPECT_EQ(p.controls.count(1300), 0u);
    DestroyCPParamMap2(map);
}

TEST_F(ParamMapTest, ClassOpensAndClosesTheRolloutsOfItsAutoUIBlocks) {
    TheTestOwnerDesc()->BeginEditParams(nullptr, owner, 0, nullptr);
    ASSERT_EQ(requests.size(), 1u);  // only "Parameters" has an automatic rollout
    EXPECT_EQ(requests[0].dlgTemplate, 342);
    EXPECT_EQ(requests[0].title, "S103");
    IParamMap2* map = TheTestOwnerDesc()->GetParamMap(&TestParamsDesc());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(pb->GetMap(), map);
    TheTestOwnerDesc()->EndEditParams(nullptr, owner, 0, nullptr);
    EXPECT_EQ(pb->GetMap(), nullptr);
    EXPECT_TRUE(*closed[0]);

    // A template changed at run time is the one the next rollout uses.
    TestParamsDesc().dlg_template = 410;
    TheTestOwnerDesc()->BeginEditParams(nullptr, owner, 0, nullptr);
    EXPECT_EQ(requests.back().dlgTemplate, 410);
    TheTestOwnerDesc()->EndEditParams(nullptr, owner, 0, nullptr);
    TestParamsDesc().dlg_template = 342;
}

// A real typed into a spinner is told only where its three-decimal field
// shows otherwise than the number typed: a float held to its nearest value
// of a number half-way between two shown decimals is shown as either of them.
TEST_F(ParamMapTest, ARealTypedIsToldOnlyWhereItsFieldShowsOtherwise) {
    IParamMap2* map = CreateCPParamMap2(pb, nullptr, nullptr, 342, "Parameters", 0);
    ASSERT_NE(map, nullptr);
    ModelPanel* panel = panels.back();
    struct Row {
        int edit, spin;
        double typed;
        const char* told;  // the words' title, or nullptr for none
    };
    const Row rows[] = {
        {1095, 1096, 2.0005, nullptr},  // a float just below the half: shown 2.000
        {1095, 1096, 0.0025, nullptr},
        {1095, 1096, 1.0005, nullptr},
        {1095, 1096, 4.25, nullptr},
        {1095, 1096, 20, "Set to 10.000, not 20"},  // the range's end
        {1200, 1201, 2.0005, nullptr},             // degrees held in radians
        {1200, 1201, 45, nullptr},
        {1200, 1201, 16777217, "Set to 16777216.000, not 16777217"},
        {1200, 1201, -16777217, "Set to -16777216.000, not -16777217"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        const unsigned long long before = GetHostLog().Logged();
        panel->controls[row.spin].value = row.typed;  // the map holds it to the range
        panel->typing = true;
        panel->typed = row.typed;
        panel->Click(row.edit);
        panel->typing = false;
        const auto& entries = GetHostLog().Entries();
        if (!row.told) {
            EXPECT_EQ(GetHostLog().Logged(), before) << entries.back().title;
        } else {
            ASSERT_EQ(GetHostLog().Logged(), before + 1);
            EXPECT_EQ(entries.back().title, row.told);
        }
    }
    DestroyCPParamMap2(map);
}

}  // namespace
