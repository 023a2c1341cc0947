// The parameter-wiring dialog that IParamWireMgr::EditParams opens: a person
// names two parameters, picks a direction, types an expression and clicks
// Connect or Disconnect. Driven headless with injected clicks and keys on two
// objects' "Float_Value" parameters; one case runs it as a real SDL2 window
// on an X server and writes params-wire-dialog.png into the build folder
// (params-wire-dialog-failed.png: a wire whose last evaluation failed).
#include "TestBlocks.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamWire.h"
#include "host/params/ParamWireDialog.h"
#include "host/ui/Backend.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/support/DialogInput.h"
#include "tests/support/SdlClick.h"
#include "tests/support/XServer.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

std::string Text(HWND dlg, int id) {
    char buf[512] = {};
    GetDlgItemText(dlg, id, buf, sizeof buf);
    return buf;
}

// The top-level windows captioned as the wiring dialog.
std::vector<HWND> CaptionedWireDialogs() {
    HWND all[64];
    int n = ui::TopLevelWindows(all, 64);
    std::vector<HWND> out;
    for (int i = 0; i < n; ++i) {
        char caption[64] = {};
        GetWindowText(all[i], caption, sizeof caption);
        if (std::string(caption) == "Parameter Wiring") out.push_back(all[i]);
    }
    return out;
}

// Every pixel of a window's client area, row by row.
std::vector<COLORREF> Pixels(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    std::vector<COLORREF> out;
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x) out.push_back(ui::WindowPixel(hwnd, x, y));
    return out;
}

// A number as the dialog writes it ("5", "2.5").
std::string NumberString(float v) {
    std::string text = std::to_string(v);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

// What a test compares after undo and redo: both values at two source
// values, and whether each parameter is wired and with which expression.
struct WireState {
    float a = 0, b = 0, bAfterSourceChange = 0;
    bool aWired = false, bWired = false;
    std::string bExpr;
    bool operator==(const WireState&) const = default;
};

class WireDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        theHold.Reset();
        RegisterTestClasses();
        oldNames = SetParamMapNameFunc([this](ReferenceTarget* t) {
            if (owners[0] && t == owners[0]) return std::string("Owner A");
            if (owners[1] && t == owners[1]) return std::string("Owner B");
            return std::string("Other");
        });
        for (TestOwner*& o : owners) {
            o = new TestOwner(TheTestOwnerDesc());
            o->KeepAlive();
        }
        a = owners[0]->blocks[0];
        b = owners[1]->blocks[0];
        sub = a->ParamIDToAnimNum(kFloat);
        ASSERT_GE(sub, 0);
        a->SetValue(kFloat, 0, 2.0f);
        b->SetValue(kFloat, 0, 7.0f);
        theHold.Reset();
    }
    void TearDown() override {
        ui::ResetForTests();
        theHold.Reset();
        for (TestOwner*& o : owners)
            if (o) o->ReleaseKeepAlive();
        SetParamMapNameFunc(oldNames);
    }
    HWND Open() {
        EXPECT_TRUE(GetParamWireMgr()->EditParams(a, sub, b, sub));
        std::vector<HWND> open = CaptionedWireDialogs();
        return open.size() == 1 ? open[0] : nullptr;
    }
    WireState State() {
        WireState s;
        s.a = a->GetFloat(kFloat);
        s.b = b->GetFloat(kFloat);
        auto* wb = dynamic_cast<ParamWireControl*>(b->GetController(kFloat));
        s.aWired = dynamic_cast<ParamWireControl*>(a->GetController(kFloat)) != nullptr;
        s.bWired = wb != nullptr;
        s.bExpr = wb ? wb->Expression() : "";
        // Whether B follows A: A moves for the reading and is put back.
        HoldSuspendGuard guard;
        Control* ac = a->GetController(kFloat);
        float before = s.a, moved = s.a + 10.0f;
        if (ac) {
            ac->SetValue(0, &moved);
        } else {
            a->SetValue(kFloat, 0, moved);
        }
        s.bAfterSourceChange = b->GetFloat(kFloat);
        if (ac) {
            ac->SetValue(0, &before);
        } else {
            a->SetValue(kFloat, 0, before);
        }
        return s;
    }

    ParamMapNameFunc oldNames;
    TestOwner* owners[2] = {nullptr, nullptr};
    IParamBlock2* a = nullptr;
    IParamBlock2* b = nullptr;
    int sub = -1;
};

TEST_F(WireDialogTest, OpensWithBothParametersNamedAndRefusesWhatIsNoParameter) {
    HWND dlg = Open();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(Text(dlg, kWireDlgNameA), "A: Owner A: Float_Value");
    EXPECT_EQ(Text(dlg, kWireDlgNameB), "B: Owner B: Float_Value");
    EXPECT_EQ(Text(dlg, kWireDlgValueA), "Value: 2");
    EXPECT_EQ(Text(dlg, kWireDlgValueB), "Value: 7");
    EXPECT_EQ(Text(dlg, kWireDlgStateB), "Not wired");
    EXPECT_EQ(Text(dlg, kWireDlgExprB), "Float_Value");  // B follows A as it is until the user says otherwise
    EXPECT_EQ(IsDlgButtonChecked(dlg, kWireDlgAtoB), UINT(BST_CHECKED));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kWireDlgDisconnect)));  // nothing to disconnect yet
    ParamWireDialogSides sides;
    ASSERT_TRUE(GetParamWireDialogSides(dlg, &sides));
    EXPECT_EQ(sides.blockA, a);
    EXPECT_EQ(sides.blockB, b);
    EXPECT_EQ(sides.subA, sub);
    EXPECT_EQ(sides.subB, sub);

    // The same two parameters again: the open dialog comes forward, no second one.
    EXPECT_TRUE(GetParamWireMgr()->EditParams(a, sub, b, sub));
    EXPECT_EQ(CaptionedWireDialogs().size(), 1u);

    // Arguments that are not a block, or a sub-animatable the block lacks:
    // refused, nothing opened.
    auto* plain = new TestTarget("plain");
    plain->KeepAlive();
    struct Case {
        ReferenceTarget* first;
        int firstSub;
        ReferenceTarget* second;
        int secondSub;
        const char* what;
    };
    const Case cases[] = {
        {plain, 0, b, sub, "a target that is not a block"},
        {a, sub, owners[1], 0, "the object instead of its block"},
        {a, sub, nullptr, 0, "no object"},
        {a, a->NumSubs(), b, sub, "a sub-animatable past the last"},
        {a, sub, b, -1, "a negative sub-animatable"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(GetParamWireMgr()->EditParams(c.first, c.firstSub, c.second, c.secondSub)) << c.what;
        EXPECT_EQ(CaptionedWireDialogs().size(), 1u) << c.what;
    }
    plain->ReleaseKeepAlive();

    // Escape closes the dialog; it lets go of both blocks.
    SetFocus(GetDlgItem(dlg, kWireDlgExprB));
    ui::KeyPress(VK_ESCAPE);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_TRUE(OpenParamWireDialogs().empty());
    EXPECT_EQ(a->NumDependents(), 1);
    EXPECT_EQ(b->NumDependents(), 1);
}

TEST_F(WireDialogTest, ConnectsEachDirectionWithItsExpressionInOneUndoStep) {
    struct Case {
        int direction;
        int exprField;
        const char* expr;
        bool aDrives;
        float expectedTarget;  // from A = 2 or B = 7
    };
    const Case cases[] = {
        {kWireDlgAtoB, kWireDlgExprB, "Float_Value*(2.5)", true, 5.0f},
        {kWireDlgBtoA, kWireDlgExprA, "(Float_Value - 1) / 4", false, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        HWND dlg = Open();
        ASSERT_NE(dlg, nullptr);
        ClickDialogItem(dlg, c.direction);
        EXPECT_EQ(IsDlgButtonChecked(dlg, c.direction), UINT(BST_CHECKED));
        // Only the chosen direction's expression can be typed.
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, c.exprField)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, c.exprField == kWireDlgExprB ? kWireDlgExprA : kWireDlgExprB)));
        TypeIntoDialogItem(dlg, c.exprField, c.expr);
        EXPECT_EQ(Text(dlg, c.exprField), c.expr);
        const int steps = theHold.NumUndoSteps();
        ui::PaintAll();           // the dialog as a person sees it before the click
        ui::KeyPress(VK_RETURN);  // Connect is the default button

        IParamBlock2* source = c.aDrives ? a : b;
        IParamBlock2* target = c.aDrives ? b : a;
        auto* wire = dynamic_cast<ParamWireControl*>(target->GetController(kFloat));
        ASSERT_NE(wire, nullptr);
        EXPECT_EQ(wire->Expression(), c.expr);
        EXPECT_EQ(wire->Source(), source->GetController(kFloat));
        EXPECT_FLOAT_EQ(target->GetFloat(kFloat), c.expectedTarget);
        EXPECT_EQ(theHold.NumUndoSteps(), steps + 1);
        EXPECT_EQ(theHold.LastUndoLabel(), "Wire Parameters");
        // The dialog shows the new state.
        EXPECT_EQ(Text(dlg, c.aDrives ? kWireDlgStateB : kWireDlgStateA), std::string("Wired: ") + c.expr);
        EXPECT_EQ(Text(dlg, c.aDrives ? kWireDlgValueB : kWireDlgValueA),
                  "Value: " + std::string(c.aDrives ? "5" : "1.5"));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, kWireDlgDisconnect)));
        // What the updates repainted looks as the whole dialog painted afresh.
        ui::PaintAll();
        const std::vector<COLORREF> updated = Pixels(dlg);
        RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        ui::PaintAll();
        EXPECT_TRUE(updated == Pixels(dlg)) << "a part of the dialog was not repainted after the connection";
        // The target follows its source from now on.
        source->SetValue(kFloat, 0, 9.0f);
        EXPECT_FLOAT_EQ(target->GetFloat(kFloat), c.aDrives ? 22.5f : 2.0f);

        ClickDialogItem(dlg, IDCANCEL);
        EXPECT_FALSE(IsWindow(dlg));
        // Back to two unwired parameters for the next case.
        theHold.Reset();
        GetParamWireMgr()->Disconnect(wire);
        a->SetValue(kFloat, 0, 2.0f);
        b->SetValue(kFloat, 0, 7.0f);
    }
}

TEST_F(WireDialogTest, RefusesBadExpressionsAndLoopsWithAClearMessage) {
    HWND dlg = Open();
    ASSERT_NE(dlg, nullptr);
    struct Case {
        int direction;
        const char* expr;  // typed into the chosen direction's field (null: left as it is)
        const char* messagePart;
    };
    // Each is wrong whatever the source's value is.
    const Case refused[] = {
        {kWireDlgAtoB, "Float_Value+", "B's expression is not valid (value expected"},
        {kWireDlgAtoB, "Other*(2)", "B's expression is not valid (unknown name"},
        {kWireDlgAtoB, "Float_Value/(0)", "division by zero"},
        {kWireDlgAtoB, "Float_Value/(2-2)", "division by zero"},
        {kWireDlgAtoB, "1/(0*Float_Value)", "division by zero"},
        {kWireDlgBtoA, "2,5*Float_Value", "A's expression is not valid"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.messagePart);
        ClickDialogItem(dlg, c.direction);
        if (c.expr) TypeIntoDialogItem(dlg, c.direction == kWireDlgBtoA ? kWireDlgExprA : kWireDlgExprB, c.expr);
        const int steps = theHold.NumUndoSteps();
        ClickDialogItem(dlg, IDOK);
        EXPECT_NE(Text(dlg, kWireDlgMessage).find(c.messagePart), std::string::npos) << Text(dlg, kWireDlgMessage);
        EXPECT_EQ(a->GetController(kFloat), nullptr);
        EXPECT_EQ(b->GetController(kFloat), nullptr);
        EXPECT_EQ(theHold.NumUndoSteps(), steps);
    }

    // Once B follows A, A cannot follow B.
    ClickDialogItem(dlg, kWireDlgAtoB);
    TypeIntoDialogItem(dlg, kWireDlgExprB, "Float_Value");
    ClickDialogItem(dlg, IDOK);
    ASSERT_NE(dynamic_cast<ParamWireControl*>(b->GetController(kFloat)), nullptr);
    Control* aBefore = a->GetController(kFloat);
    ClickDialogItem(dlg, kWireDlgBtoA);
    TypeIntoDialogItem(dlg, kWireDlgExprA, "Float_Value");
    ClickDialogItem(dlg, IDOK);
    EXPECT_NE(Text(dlg, kWireDlgMessage).find("wiring it back would loop"), std::string::npos)
        << Text(dlg, kWireDlgMessage);
    EXPECT_EQ(a->GetController(kFloat), aBefore);

    // A parameter with itself (one sub-operator chosen twice): refused too.
    ClickDialogItem(dlg, IDCANCEL);
    ASSERT_TRUE(GetParamWireMgr()->EditParams(a, sub, a, sub));
    std::vector<HWND> open = CaptionedWireDialogs();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_NE(Text(open[0], kWireDlgMessage).find("same parameter"), std::string::npos);
    ClickDialogItem(open[0], IDOK);
    EXPECT_NE(Text(open[0], kWireDlgMessage).find("cannot drive itself"), std::string::npos);
    EXPECT_EQ(dynamic_cast<ParamWireControl*>(a->GetController(kFloat)), nullptr);
}

// "Both ways" is shown for what it would mean but never offered: disabled,
// with the reason in the message line from the start and again after a
// direction is chosen; a click on it changes nothing.
TEST_F(WireDialogTest, BothWaysIsShownDisabledWithItsReason) {
    HWND dlg = Open();
    ASSERT_NE(dlg, nullptr);
    const char* reason = "Both ways is not offered: wires are one-way, so A would follow B and B would follow A";
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, kWireDlgBoth)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kWireDlgBoth)));
    EXPECT_NE(Text(dlg, kWireDlgMessage).find(reason), std::string::npos) << Text(dlg, kWireDlgMessage);
    ClickDialogItem(dlg, kWireDlgBoth);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kWireDlgAtoB), UINT(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, kWireDlgBoth), UINT(BST_UNCHECKED));
    ClickDialogItem(dlg, IDOK);  // A drives B, as it stands
    ASSERT_NE(dynamic_cast<ParamWireControl*>(b->GetController(kFloat)), nullptr);
    ClickDialogItem(dlg, kWireDlgBtoA);
    EXPECT_NE(Text(dlg, kWireDlgMessage).find(reason), std::string::npos) << Text(dlg, kWireDlgMessage);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kWireDlgBoth)));
}

// An expression is judged at every value, not at one trial value: with the
// source at 3, "10/(Float_Value-1)" (5 now, failing only at 1) is accepted
// like "10/(Float_Value-2)". Where it fails while the wire runs, B keeps its
// last good value and the dialog says that the last evaluation failed and
// why, until a value evaluates again.
TEST_F(WireDialogTest, AcceptsWhatFailsOnlyAtSomeValuesAndShowsWhenItFails) {
    a->SetValue(kFloat, 0, 3.0f);
    struct Case {
        const char* expr;
        float atThree;
    };
    for (const Case c : {Case{"10/(Float_Value-1)", 5.0f}, Case{"10/(Float_Value-2)", 10.0f}}) {
        SCOPED_TRACE(c.expr);
        HWND dlg = Open();
        ASSERT_NE(dlg, nullptr);
        TypeIntoDialogItem(dlg, kWireDlgExprB, c.expr);
        ClickDialogItem(dlg, IDOK);
        EXPECT_EQ(Text(dlg, kWireDlgMessage), "B now follows A.");
        auto* wire = dynamic_cast<ParamWireControl*>(b->GetController(kFloat));
        ASSERT_NE(wire, nullptr);
        EXPECT_EQ(wire->Expression(), c.expr);
        EXPECT_FLOAT_EQ(b->GetFloat(kFloat), c.atThree);
        EXPECT_EQ(Text(dlg, kWireDlgEvalB), "Last evaluation: good.");
        EXPECT_EQ(Text(dlg, kWireDlgEvalA), "") << "A is not wired";
        ClickDialogItem(dlg, IDCANCEL);
        theHold.Reset();
        GetParamWireMgr()->Disconnect(wire);
        b->SetValue(kFloat, 0, 7.0f);
    }

    HWND dlg = Open();
    ASSERT_NE(dlg, nullptr);
    TypeIntoDialogItem(dlg, kWireDlgExprB, "10/(Float_Value-1)");
    ClickDialogItem(dlg, IDOK);
    ASSERT_NE(dynamic_cast<ParamWireControl*>(b->GetController(kFloat)), nullptr);
    struct Step {
        float source, b;
        bool failed;
    };
    // At 1 the division fails: B stays at its last good value, not 0.
    for (const Step& step : {Step{1.0f, 5.0f, true}, Step{6.0f, 2.0f, false}, Step{1.0f, 2.0f, true}}) {
        SCOPED_TRACE(step.source);
        a->SetValue(kFloat, 0, step.source);
        EXPECT_FLOAT_EQ(b->GetFloat(kFloat), step.b);
        const std::string eval = Text(dlg, kWireDlgEvalB);
        if (step.failed) {
            EXPECT_NE(eval.find("Last evaluation failed (division by zero with Float_Value at 1)"), std::string::npos)
                << eval;
            EXPECT_NE(eval.find("keeps its last good value, " + NumberString(step.b)), std::string::npos) << eval;
        } else {
            EXPECT_EQ(eval, "Last evaluation: good.");
        }
        EXPECT_EQ(Text(dlg, kWireDlgValueB), "Value: " + NumberString(step.b));
    }
    ui::PaintAll();
    EXPECT_TRUE(ui::WriteWindowPng(dlg, TestFolder::InProcess("params-wire-dialog-failed.png")));
}

TEST_F(WireDialogTest, DisconnectAndUndoRedoRestoreEachStateByValue) {
    HWND dlg = Open();
    ASSERT_NE(dlg, nullptr);
    const WireState unwired = State();
    TypeIntoDialogItem(dlg, kWireDlgExprB, "Float_Value*(3)");
    ClickDialogItem(dlg, IDOK);
    const WireState wired = State();
    EXPECT_TRUE(wired.bWired);
    EXPECT_FLOAT_EQ(wired.b, 6.0f);
    EXPECT_FLOAT_EQ(wired.bAfterSourceChange, 36.0f);

    ClickDialogItem(dlg, kWireDlgDisconnect);
    EXPECT_EQ(theHold.LastUndoLabel(), "Unwire Parameters");
    const WireState disconnected = State();
    EXPECT_FALSE(disconnected.bWired);
    EXPECT_FLOAT_EQ(disconnected.b, 6.0f);  // B keeps the value the wire gave it
    EXPECT_FLOAT_EQ(disconnected.bAfterSourceChange, 6.0f);
    EXPECT_EQ(Text(dlg, kWireDlgStateB), "Not wired");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kWireDlgDisconnect)));

    // Each click was one step: undo and redo walk the three states, and the
    // open dialog follows them.
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(State(), wired);
    EXPECT_EQ(Text(dlg, kWireDlgStateB), "Wired: Float_Value*(3)");
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(State(), unwired);
    EXPECT_EQ(Text(dlg, kWireDlgStateB), "Not wired");
    EXPECT_EQ(Text(dlg, kWireDlgValueB), "Value: 7");
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(State(), wired);
    ASSERT_TRUE(theHold.Redo());
    EXPECT_EQ(State(), disconnected);
    EXPECT_EQ(Text(dlg, kWireDlgStateB), "Not wired");
}

TEST_F(WireDialogTest, FollowsWiresMadeAndRemovedElsewhere) {
    HWND dlg = Open();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(GetParamWireMgr()->Connect(b, sub, a, sub, "Float_Value+(1)"));
    EXPECT_EQ(Text(dlg, kWireDlgStateA), "Wired: Float_Value+(1)");
    EXPECT_EQ(Text(dlg, kWireDlgExprA), "Float_Value+(1)");
    EXPECT_EQ(Text(dlg, kWireDlgValueA), "Value: 8");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, kWireDlgDisconnect)));
    b->SetValue(kFloat, 0, 4.5f);
    EXPECT_EQ(Text(dlg, kWireDlgValueB), "Value: 4.5");
    EXPECT_EQ(Text(dlg, kWireDlgValueA), "Value: 5.5");
    ASSERT_TRUE(GetParamWireMgr()->Disconnect(dynamic_cast<Control*>(a->GetController(kFloat))));
    EXPECT_EQ(Text(dlg, kWireDlgStateA), "Not wired");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, kWireDlgDisconnect)));
}

TEST_F(WireDialogTest, ClosesWhenEitherObjectIsDeleted) {
    enum How { kDeleteMe, kLastReferenceDropped, kBlockDeleted };
    struct Case {
        int owner;
        How how;
        const char* what;
    };
    const Case cases[] = {
        {0, kDeleteMe, "A's object deleted"},
        {1, kLastReferenceDropped, "B's object released by its last holder"},
        {1, kBlockDeleted, "B's block deleted outright"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND dlg = Open();
        ASSERT_NE(dlg, nullptr);
        // A wire between them, so that the dialog's view reaches into both objects.
        ASSERT_TRUE(GetParamWireMgr()->Connect(a, sub, b, sub, "Float_Value"));
        TestOwner* victim = owners[c.owner];
        ObjectLifeToken life = victim->GetLifeToken();
        switch (c.how) {
            case kDeleteMe:
                owners[c.owner] = nullptr;
                victim->DeleteMe();          // its references go now
                victim->ReleaseKeepAlive();  // and it with the last keep-alive
                break;
            case kLastReferenceDropped:
                owners[c.owner] = nullptr;
                victim->ReleaseKeepAlive();  // nothing references it: deleted now
                break;
            case kBlockDeleted:
                victim->blocks[0]->DeleteMe();
                break;
        }
        EXPECT_FALSE(IsWindow(dlg));
        EXPECT_TRUE(OpenParamWireDialogs().empty());
        if (c.how != kBlockDeleted) {
            EXPECT_FALSE(life.Alive());
        }
        // The object that stays is untouched and still usable.
        TestOwner* survivor = owners[1 - c.owner] ? owners[1 - c.owner] : owners[c.owner];
        ASSERT_NE(survivor, nullptr);
        survivor->blocks[0]->SetValue(kFloat, 0, 1.0f);
        // Fresh objects for the next case.
        for (TestOwner*& o : owners) {
            if (o) o->ReleaseKeepAlive();
            o = new TestOwner(TheTestOwnerDesc());
            o->KeepAlive();
        }
        a = owners[0]->blocks[0];
        b = owners[1]->blocks[0];
        a->SetValue(kFloat, 0, 2.0f);
        b->SetValue(kFloat, 0, 7.0f);
    }
}

// ---- a real SDL2 window ----

enum WireSdlOutcome {
    kWireSdlDone = 0,
    kWireSdlNoWindow = 1,
    kWireSdlNotWired = 2,
    kWireSdlNoPng = 3,
    kWireSdlNoDisplay = 77
};

void SettleSdl() {
    for (int i = 0; i < 10; ++i) {
        ui::ProcessSdlEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int RunWireDialogOnScreen() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    if (!ui::UseSdlBackend()) return kWireSdlNoDisplay;
    RegisterTestClasses();
    SetParamMapNameFunc([](ReferenceTarget*) { return std::string("Scalar"); });
    auto* first = new TestOwner(TheTestOwnerDesc());
    auto* second = new TestOwner(TheTestOwnerDesc());
    first->KeepAlive();
    second->KeepAlive();
    IParamBlock2* a = first->blocks[0];
    IParamBlock2* b = second->blocks[0];
    const int sub = a->ParamIDToAnimNum(kFloat);
    a->SetValue(kFloat, 0, 2.0f);
    if (!GetParamWireMgr()->EditParams(a, sub, b, sub)) return kWireSdlNoWindow;
    std::vector<HWND> open = OpenParamWireDialogs();
    if (open.size() != 1) return kWireSdlNoWindow;
    HWND dlg = open[0];
    SettleSdl();
    SetDlgItemText(dlg, kWireDlgExprB, "Float_Value*(2)");
    if (!SdlClickControl(GetDlgItem(dlg, IDOK))) return kWireSdlNoWindow;
    SettleSdl();
    auto* wire = dynamic_cast<ParamWireControl*>(b->GetController(kFloat));
    if (!wire || b->GetFloat(kFloat) != 4.0f) return kWireSdlNotWired;
    if (!ui::WriteScreenPng(dlg, TestFolder::InProcess("params-wire-dialog.png"))) return kWireSdlNoPng;
    ui::ResetForTests();
    ui::UseHeadlessBackend();
    return kWireSdlDone;
}

TEST(WireDialogOnScreen, ConnectsThroughASyntheticClickAndIsPictured) {
    TestXServer x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(RunWireDialogOnScreen());  // no exit handlers in the child: the parent reports
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the SDL session crashed";
    const int code = WEXITSTATUS(status);
    if (code == kWireSdlNoDisplay) GTEST_SKIP() << "SDL could not open the display";
    EXPECT_EQ(code, kWireSdlDone) << "1: no dialog or no SDL window, 2: the click did not wire B, 3: no PNG";
}

}  // namespace
