// Every sub-operator rollout shows its labels whole: the text of each static
// label, check box, radio button and group box, measured in the dialog's
// font, fits between the control's left edge and the nearer of its own right
// edge and the rollout's edge, for every label of every template; in the
// rollouts as the classes open them (with the texts their layout sets) it
// also ends before the next control shown to its right in its row. Each
// class's open rollout is written as a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "core/CVNSimpleSubOperator.h"
#include "host/object/Animatable.h"
#include "host/object/Hold.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/scene/Interface.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/suboperators/SubopsTestSupport.h"

namespace {

// The check mark's box and the gap after it, as the button draws them.
constexpr int kCheckBox = 13 + 4;
// A group box's title starts 8 pixels in and has 2 pixels on either side.
constexpr int kGroupTitle = 8 + 2 + 2;
// Controls that start this close to a label's left edge stand in its place
// (the rollout shows one of them), as the templates stack alternatives.
constexpr int kStacked = 8;

struct Control {
    HWND hwnd;
    std::string cls;
    DWORD style;
    std::string text;
    RECT rect;  // in the rollout's client coordinates
};

std::string ClassOf(HWND w) {
    char name[64] = {};
    GetClassName(w, name, int(sizeof name));
    return name;
}

BOOL Collect(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

std::vector<Control> ControlsOf(HWND dialog) {
    std::vector<HWND> children;
    EnumChildWindows(dialog, Collect, reinterpret_cast<LPARAM>(&children));
    std::vector<Control> out;
    for (HWND c : children) {
        if (GetParent(c) != dialog) continue;
        Control k{c, ClassOf(c), DWORD(GetWindowLong(c, GWL_STYLE)), GetWindowTextString(c), {}};
        GetWindowRect(c, &k.rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&k.rect), 2);
        out.push_back(k);
    }
    return out;
}

int TextWidth(HWND control, const std::string& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0)));
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

int LineHeight(HWND control) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0)));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return tm.tmHeight;
}

// The room a label needs beside its text: 0 for a static, the box for a
// check box or radio button, the title's inset for a group box; -1 for a
// control that is no label.
int LabelInset(const Control& c) {
    if (c.text.empty()) return -1;
    if (c.cls == WC_STATIC) {
        const DWORD type = c.style & SS_TYPEMASK;
        const bool textual = type == SS_LEFT || type == SS_RIGHT || type == SS_CENTER || type == SS_LEFTNOWORDWRAP ||
                             type == SS_SIMPLE;
        // A static of several lines wraps its text: it is a note, not a label.
        return textual && (c.rect.bottom - c.rect.top) < 2 * LineHeight(c.hwnd) ? 0 : -1;
    }
    if (c.cls == WC_BUTTON && !(c.style & BS_PUSHLIKE)) {
        const DWORD type = c.style & BS_TYPEMASK;
        if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
            type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
            return kCheckBox;
        if (type == BS_GROUPBOX) return kGroupTitle;
    }
    return -1;
}

bool IsGroupBox(const Control& c) { return c.cls == WC_BUTTON && (c.style & BS_TYPEMASK) == BS_GROUPBOX; }

// The labels of one rollout that do not fit, as "text: needs N, has M".
// neighbours: the controls shown to a label's right in its row bound it too
// (in an open rollout, where only the controls of the current state show;
// a template stacks the alternatives of every state).
std::vector<std::string> Overruns(HWND dialog, bool neighbours) {
    RECT client;
    GetClientRect(dialog, &client);
    std::vector<Control> controls = ControlsOf(dialog);
    if (neighbours)
        controls.erase(std::remove_if(controls.begin(), controls.end(),
                                      [](const Control& c) { return !(c.style & WS_VISIBLE); }),
                       controls.end());
    std::vector<std::string> out;
    for (const Control& label : controls) {
        const int inset = LabelInset(label);
        if (inset < 0) continue;
        // The line the text stands on: a group box's title line, else the
        // control's own height.
        const int top = label.rect.top;
        const int bottom = IsGroupBox(label) ? top + LineHeight(label.hwnd) : label.rect.bottom;
        int right = std::min(label.rect.right, client.right);
        for (const Control& other : controls) {
            if (!neighbours) break;
            // A control that starts where the label starts is an alternative
            // shown in its place, not its neighbour.
            if (other.hwnd == label.hwnd || other.rect.left <= label.rect.left + kStacked) continue;
            if (IsGroupBox(other) && !IsGroupBox(label)) continue;  // a frame around the row
            const int otherBottom = IsGroupBox(other) ? other.rect.top + LineHeight(other.hwnd) : other.rect.bottom;
            if (other.rect.top >= bottom || otherBottom <= top) continue;
            right = std::min<int>(right, other.rect.left);
        }
        // Two labels shown over each other garble both.
        for (const Control& other : controls) {
            RECT both;
            if (neighbours && other.hwnd != label.hwnd && LabelInset(other) >= 0 && !IsGroupBox(label) &&
                !IsGroupBox(other) && IntersectRect(&both, &label.rect, &other.rect) &&
                both.bottom - both.top > LineHeight(label.hwnd) / 2 && GetDlgCtrlID(label.hwnd) < GetDlgCtrlID(other.hwnd))
                out.push_back("\"" + label.text + "\" lies over \"" + other.text + "\"");
        }
        const int needs = inset + TextWidth(label.hwnd, label.text);
        const int has = right - label.rect.left;
        if (needs > has)
            out.push_back("\"" + label.text + "\" (control " + std::to_string(GetDlgCtrlID(label.hwnd)) +
                          "): needs " + std::to_string(needs) + " px, has " + std::to_string(has));
    }
    return out;
}

INT_PTR QuietProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Every rollout template of a class's parameter blocks.
std::vector<int> RolloutTemplates(ClassDesc2* cd) {
    std::vector<int> ids;
    for (int b = 0; b < cd->NumParamBlockDescs(); ++b) {
        ParamBlockDesc2* desc = cd->GetParamBlockDesc(b);
        if (!desc) continue;
        if (desc->dlg_template) ids.push_back(desc->dlg_template);
        for (int m = 0; m < desc->NumMapSpecs(); ++m)
            if (const ParamMapSpec* spec = desc->GetMapSpec(m); spec && spec->dlg_template) ids.push_back(spec->dlg_template);
    }
    return ids;
}

std::string FileName(std::string name) {
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '-';
    return name;
}

struct RolloutLabels : ::testing::Test {
    void SetUp() override { RegisterSubopsClasses(); }
    void TearDown() override { GetCOREInterface()->ResetScene(); }
};

TEST_F(RolloutLabels, EveryTemplatesLabelsFitTheirControlsAndTheRollout) {
    int measured = 0;
    for (int i = 0; i < LibNumberClasses(); ++i) {
        auto* cd = dynamic_cast<ClassDesc2*>(LibClassDesc(i));
        if (!cd) continue;
        for (int id : RolloutTemplates(cd)) {
            const DialogTemplate* tmpl = ui::FindDialogTemplate(cd->HInstance(), id);
            ASSERT_NE(tmpl, nullptr) << cd->ClassName() << " template " << id;
            // The template on its own, as a window of the rollout's size:
            // every label, in whichever state it shows, within its own
            // width and the rollout's.
            DialogTemplate alone = *tmpl;
            alone.style = (alone.style & ~WS_CHILD) | WS_POPUP;
            HWND dialog = CreateDialogIndirectParam(cd->HInstance(), &alone, nullptr, QuietProc, 0);
            ASSERT_NE(dialog, nullptr) << cd->ClassName() << " template " << id;
            for (const std::string& overrun : Overruns(dialog, false))
                ADD_FAILURE() << cd->ClassName() << " template " << id << ": " << overrun;
            DestroyWindow(dialog);
            ++measured;
        }
    }
    EXPECT_GE(measured, 20) << "the module's rollouts were found";
}

TEST_F(RolloutLabels, EveryOpenRolloutsLabelsEndBeforeTheNextControlAndEachIsPictured) {
    Interface* ip = GetCOREInterface();
    int pictured = 0;
    for (int i = 0; i < LibNumberClasses(); ++i) {
        auto* cd = dynamic_cast<ClassDesc2*>(LibClassDesc(i));
        if (!cd || RolloutTemplates(cd).empty()) continue;
        Animatable* item = nullptr;
        {
            HoldSuspendGuard guard;
            item = static_cast<Animatable*>(cd->Create(FALSE));
        }
        ASSERT_NE(item, nullptr) << cd->ClassName();
        item->BeginEditParams(static_cast<IObjParam*>(ip), 0, nullptr);
        int maps = 0;
        for (int b = 0; b < item->NumParamBlocks(); ++b) {
            IParamBlock2* block = item->GetParamBlock(b);
            for (int m = 0; block && m < block->NumMaps(); ++m) {
                IParamMap2* map = block->GetMapAt(m);
                HWND dialog = map ? map->GetHWnd() : nullptr;
                if (!dialog) continue;
                for (const std::string& overrun : Overruns(dialog, true))
                    ADD_FAILURE() << cd->ClassName() << " rollout " << m << " of block " << b << ": " << overrun;
                const std::string name = "subops-labels-" + FileName(cd->ClassName()) + "-" + std::to_string(b) + "-" +
                                         std::to_string(m) + ".png";
                // The rollout's panel is not on screen in the headless layer:
                // shown, it is drawn.
                for (HWND w = dialog; w; w = GetParent(w)) ShowWindow(w, SW_SHOW);
                EXPECT_TRUE(ui::WriteWindowPng(dialog, std::string(ZAVA_BUILD_DIR) + "/" + name)) << name;
                ++maps;
            }
        }
        EXPECT_GT(maps, 0) << cd->ClassName() << " opened no rollout";
        pictured += maps;
        item->EndEditParams(static_cast<IObjParam*>(ip), 0, nullptr);
        HoldSuspendGuard guard;
        item->DeleteThis();
    }
    EXPECT_GE(pictured, 20);
}

}  // namespace
