// Every sub-operator rollout shows its texts whole, in every state its
// parameters give it. A rollout's texts are of five kinds, each with the room
// its control draws it in:
//   - a label (a one-line static, a check box or radio button, a group box's
//     title): its text after the check mark or title inset, between the
//     control's left edge and the nearest of its own right edge, the rollout's
//     edge and the next control shown to its right in its row; its line no
//     taller than the control, which clips it;
//   - a note (a static of several lines, as the descriptions): every line of
//     its wrapped text within the control's height, every word within its
//     width;
//   - a value (an edit field): its text between the field's margins, ended
//     before the spinner or button beside it;
//   - a face (a push button or custom button): its caption inside the edge;
//   - a list (a drop-down list): its chosen text in the closed field, before
//     the arrow, and every item in the list it drops, which lies wholly on
//     the screen and shows every item on a row of its own.
// A closed field is as wide as its rollout lets it be; the few items wider
// than any field the rollout can hold are named below with their room, and
// a person reads them whole in the dropped list.
// Shown labels keep apart: no two touch or lie over each other, and a label
// inside a group box keeps clear of the frame's lines.
//
// Templates are measured as they stand (every label of every alternative).
// Open rollouts are measured in every state the parameters that steer their
// layout give them: each class's choice parameters (its Type and other list
// or radio choices) and switches are found in its parameter blocks, and the
// rollout is measured in every state up to six changes of them away from
// its first (a person changes only what is shown and enabled); states that
// show the same controls with the same texts are measured once (four changes
// reach fewer than half the states six reach). The texts a rollout takes from the type wired
// to a socket are measured with every type, in the first state and each
// state of one choice. Each class's rollout is written as a picture
// in its first state and in each state of its choices, and so is every state
// that shows a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/CVNMessages.h"
#include "core/CVNSimpleSubOperator.h"
#include "host/object/Animatable.h"
#include "host/object/Hold.h"
#include "host/params/ClassDesc2.h"
#include "host/params/IParamBlock2.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"
#include "tests/suboperators/SubopsTestSupport.h"
#include "tests/support/TestFolder.h"

namespace {

// The check mark's box and the gap after it, as the button draws them.
constexpr int kCheckBox = 13 + 4;
// A group box's title starts 8 pixels in and has 2 pixels on either side.
constexpr int kGroupTitle = 8 + 2 + 2;
// A custom button's raised edge is 2 pixels wide; a push button's frame 1.
constexpr int kCustomFace = 2 * 2;
constexpr int kPushFace = 2 * 1;
// A group box's etched line is 2 pixels wide; a label inside keeps one more
// pixel clear of it.
constexpr int kFrameClear = 2 + 1;
// A closed drop-down list draws its text 3 pixels in and ends it before the
// 17-pixel arrow and the pixel beside it.
constexpr int kComboField = 3 + 17 + 1;
// A dropped list draws its items 2 pixels in from either side of its client
// area.
constexpr int kListItem = 2 * 2;
// Controls that start this close to a label's left edge stand in its place
// (the rollout shows one of them), as the templates stack alternatives.
constexpr int kStacked = 8;

enum class Kind { None, Label, Note, Value, Face, List };

struct Control {
    HWND hwnd;
    std::string cls;
    DWORD style;
    std::string text;
    RECT rect;  // in the rollout's client coordinates
    Kind kind = Kind::None;
    bool bare = false;  // a check box without room for a caption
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

HFONT FontOf(HWND control) { return reinterpret_cast<HFONT>(SendMessage(control, WM_GETFONT, 0, 0)); }

// Measures are kept while one rollout is measured: labels are measured
// against each other many times.
struct MeasureCache {
    std::map<std::pair<HWND, std::string>, int> widths;
    std::map<HWND, int> lines;
};
MeasureCache* g_cache = nullptr;

int MeasureWidth(HWND control, const std::string& text);
int MeasureLine(HWND control);

int TextWidth(HWND control, const std::string& text) {
    if (!g_cache) return MeasureWidth(control, text);
    auto [it, added] = g_cache->widths.try_emplace({control, text}, 0);
    if (added) it->second = MeasureWidth(control, text);
    return it->second;
}

int LineHeight(HWND control) {
    if (!g_cache) return MeasureLine(control);
    auto [it, added] = g_cache->lines.try_emplace(control, 0);
    if (added) it->second = MeasureLine(control);
    return it->second;
}

int MeasureWidth(HWND control, const std::string& text) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, FontOf(control));
    SIZE size{0, 0};
    GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size.cx;
}

int MeasureLine(HWND control) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, FontOf(control));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return tm.tmHeight;
}

// The height of a text wrapped at a width, as a static draws it.
int WrappedHeight(HWND control, const std::string& text, int width) {
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, FontOf(control));
    RECT r{0, 0, width, 0};
    DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return r.bottom - r.top;
}

bool IsGroupBox(const Control& c) { return c.cls == WC_BUTTON && (c.style & BS_TYPEMASK) == BS_GROUPBOX; }
bool IsCheckOrRadio(const Control& c) {
    const DWORD type = c.style & BS_TYPEMASK;
    return c.cls == WC_BUTTON && !(c.style & BS_PUSHLIKE) &&
           (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
            type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON);
}

// A check box with no room for a letter beside its mark is a bare box whose
// label is a text of its own beside it; it draws no caption of its own.
bool IsBareBox(const Control& c) {
    if (!IsCheckOrRadio(c)) return false;
    HDC dc = GetDC(c.hwnd);
    HGDIOBJ old = SelectObject(dc, FontOf(c.hwnd));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(c.hwnd, dc);
    return c.rect.right - c.rect.left < kCheckBox + tm.tmAveCharWidth;
}

Kind KindOf(const Control& c) {
    if (c.cls == WC_STATIC) {
        const DWORD type = c.style & SS_TYPEMASK;
        const bool textual = type == SS_LEFT || type == SS_RIGHT || type == SS_CENTER || type == SS_LEFTNOWORDWRAP ||
                             type == SS_SIMPLE;
        if (!textual) return Kind::None;
        // A static two lines high or more is a note whose text wraps.
        return (c.rect.bottom - c.rect.top) >= 2 * LineHeight(c.hwnd) ? Kind::Note : Kind::Label;
    }
    if (c.cls == WC_BUTTON) return IsCheckOrRadio(c) || IsGroupBox(c) ? Kind::Label : Kind::Face;
    if (c.cls == CUSTBUTTONWINDOWCLASS) return Kind::Face;
    if (c.cls == WC_COMBOBOX) return Kind::List;
    if (c.cls == CUSTEDITWINDOWCLASS || c.cls == WC_EDIT) return (c.style & ES_MULTILINE) ? Kind::None : Kind::Value;
    return Kind::None;
}

std::vector<Control> ControlsOf(HWND dialog, bool kinds = true) {
    std::vector<HWND> children;
    EnumChildWindows(dialog, Collect, reinterpret_cast<LPARAM>(&children));
    std::vector<Control> out;
    for (HWND c : children) {
        if (GetParent(c) != dialog) continue;
        Control k{c, ClassOf(c), DWORD(GetWindowLong(c, GWL_STYLE)), GetWindowTextString(c), {}};
        GetWindowRect(c, &k.rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&k.rect), 2);
        if (kinds) k.kind = KindOf(k), k.bare = IsBareBox(k);
        out.push_back(k);
    }
    return out;
}

// The room a kind of text needs beside the text itself.
int Inset(const Control& c) {
    switch (c.kind) {
        case Kind::Label: return IsGroupBox(c) ? kGroupTitle : IsCheckOrRadio(c) ? kCheckBox : 0;
        case Kind::Value: {
            const LRESULT margins = SendMessage(c.hwnd, EM_GETMARGINS, 0, 0);
            return LOWORD(margins) + HIWORD(margins);
        }
        case Kind::Face: return c.cls == CUSTBUTTONWINDOWCLASS ? kCustomFace : kPushFace;
        case Kind::List: return kComboField;
        default: return 0;
    }
}

// Where a label's text (with its check mark) is drawn, within its control.
RECT InkOf(const Control& c) {
    const int width = std::min<int>(Inset(c) + TextWidth(c.hwnd, c.text), c.rect.right - c.rect.left);
    const int line = LineHeight(c.hwnd);
    RECT ink = c.rect;
    const DWORD align = c.style & SS_TYPEMASK;
    if (c.cls == WC_STATIC && align == SS_RIGHT)
        ink.left = ink.right - width;
    else if (c.cls == WC_STATIC && align == SS_CENTER)
        ink.left += (c.rect.right - c.rect.left - width) / 2, ink.right = ink.left + width;
    else
        ink.right = ink.left + width;
    if (IsCheckOrRadio(c))
        ink.top = (c.rect.top + c.rect.bottom - line) / 2, ink.bottom = ink.top + line;
    else
        ink.bottom = ink.top + line;
    ink.top = std::max(ink.top, c.rect.top), ink.bottom = std::min(ink.bottom, c.rect.bottom);
    return ink;
}

std::string Quoted(const Control& c) {
    // A list is named by its control: its chosen text changes with the state.
    if (c.kind == Kind::List) return "the list (control " + std::to_string(GetDlgCtrlID(c.hwnd)) + ")";
    return "\"" + c.text + "\" (control " + std::to_string(GetDlgCtrlID(c.hwnd)) + ")";
}

// The texts of one rollout that are not whole, as "text: needs N, has M".
// open: the rollout as a class opened it, where only the controls of its
// current state show, so the controls shown to a text's right in its row
// bound it and shown labels must keep apart; a template stacks the
// alternatives of every state, and each is measured against its own control
// and the rollout alone.
// The items of a drop-down list.
std::vector<std::string> ItemsOf(HWND combo) {
    std::vector<std::string> items;
    const int count = int(SendMessage(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::string text(size_t(std::max<LRESULT>(0, SendMessage(combo, CB_GETLBTEXTLEN, WPARAM(i), 0))), '\0');
        SendMessage(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(std::strlen(text.c_str()));
        items.push_back(text);
    }
    return items;
}

// The list a drop-down list shows while dropped: the one list popup shown
// (only one list is dropped at a time).
HWND DroppedList() {
    HWND found = nullptr;
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT))
        if (IsWindowVisible(w) && ClassOf(w) == "ComboLBox") {
            if (found) return nullptr;
            found = w;
        }
    return found;
}

std::string RectText(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// Texts no closed field can show whole, as the rollout's width bounds every
// field: each text with the room it needs and the widest field's.
std::map<std::string, std::string> g_widerThanRollout;

// A drop-down list of an open rollout: each of its items in the closed
// field (each can be chosen), which has `has` pixels, and in the list it
// drops. `widest` is the widest field the rollout can hold. A list that
// holds items wider than its closed field is pictured dropped.
void MeasureList(const Control& list, int has, int widest, const std::string& picture,
                 std::vector<std::string>& out) {
    const std::vector<std::string> items = ItemsOf(list.hwnd);
    // A list measured before with the same items, place and room is not
    // measured again.
    static std::set<std::string> measured;
    RECT at;
    GetWindowRect(list.hwnd, &at);
    std::string key = std::to_string(reinterpret_cast<uintptr_t>(list.hwnd)) + RectText(at) + std::to_string(has);
    for (const std::string& item : items) key += "\n" + item;
    if (!measured.insert(key).second) return;
    bool widerThanField = false;
    for (const std::string& item : items) {
        const int needs = Inset(list) + TextWidth(list.hwnd, item);
        if (needs <= has) continue;
        widerThanField = true;
        if (needs > widest) {
            g_widerThanRollout[item] = "needs " + std::to_string(needs) + " px, the widest field the rollout holds has " +
                                       std::to_string(widest);
        } else {
            out.push_back(Quoted(list) + ": its closed field shows \"" + item + "\" in " + std::to_string(needs) +
                          " px, has " + std::to_string(has));
        }
    }
    if (items.empty()) return;
    SendMessage(list.hwnd, CB_SHOWDROPDOWN, TRUE, 0);
    HWND dropped = DroppedList();
    if (!dropped) {
        out.push_back(Quoted(list) + ": drops no list");
        SendMessage(list.hwnd, CB_SHOWDROPDOWN, FALSE, 0);
        return;
    }
    RECT placed, inside;
    GetWindowRect(dropped, &placed);
    GetClientRect(dropped, &inside);
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    GetMonitorInfo(MonitorFromWindow(dropped, MONITOR_DEFAULTTONEAREST), &screen);
    const RECT& s = screen.rcMonitor;
    if (placed.left < s.left || placed.top < s.top || placed.right > s.right || placed.bottom > s.bottom)
        out.push_back(Quoted(list) + ": its dropped list lies at " + RectText(placed) + ", off the screen " +
                      RectText(s));
    for (const std::string& item : items) {
        if (const int needs = kListItem + TextWidth(list.hwnd, item); needs > inside.right)
            out.push_back(Quoted(list) + ": its dropped list shows \"" + item + "\" in " + std::to_string(needs) +
                          " px, has " + std::to_string(inside.right));
    }
    // Rows for every item, or a scroll bar that runs over every item.
    const int row = int(SendMessage(list.hwnd, CB_GETITEMHEIGHT, 0, 0));
    const int rows = row > 0 ? int(inside.bottom) / row : 0;
    SCROLLINFO bar{};
    bar.fMask = SIF_RANGE | SIF_PAGE;
    const bool scrolls = (GetWindowLong(dropped, GWL_STYLE) & WS_VSCROLL) && GetScrollInfo(dropped, SB_VERT, &bar) &&
                         bar.nMin == 0 && bar.nMax + 1 == int(items.size()) && int(bar.nPage) == rows;
    if (rows < int(items.size()) && !scrolls)
        out.push_back(Quoted(list) + ": its dropped list shows " + std::to_string(rows) + " of its " +
                      std::to_string(items.size()) + " items and cannot scroll over the others");
    static std::set<std::string> pictured;
    const std::string name = picture + "-list-" + std::to_string(GetDlgCtrlID(list.hwnd)) + ".png";
    if (widerThanField && !picture.empty() && pictured.insert(name).second) {
        EXPECT_TRUE(ui::WriteWindowPng(dropped, name)) << name;
    }
    SendMessage(list.hwnd, CB_SHOWDROPDOWN, FALSE, 0);
}

// Bare check boxes given a caption at run time that they cannot show, each
// with the text beside it that says what the box means: Geometry's compound
// index box (always checked and disabled) is told by "I3 Designates
// Object/Verts" beside it.
const std::set<std::pair<int, std::string>> kHiddenCaptions = {{1269, "I3 As Compound Index"}};

// picture: where an open rollout's dropped lists are pictured (the path
// without its ending), empty for none.
std::vector<std::string> Faults(HWND dialog, bool open, const std::string& picture = {}) {
    MeasureCache cache;
    g_cache = &cache;
    struct Done {
        ~Done() { g_cache = nullptr; }
    } done;
    RECT client;
    GetClientRect(dialog, &client);
    std::vector<Control> controls = ControlsOf(dialog);
    if (open)
        controls.erase(std::remove_if(controls.begin(), controls.end(),
                                      [](const Control& c) { return !(c.style & WS_VISIBLE); }),
                       controls.end());
    // Fields and frames keep this far from the rollout's edges.
    RECT margin{2, 0, 0, 0};
    MapDialogRect(dialog, &margin);
    const int widest = client.right - 2 * margin.left;
    std::vector<std::string> out;
    for (const Control& label : controls) {
        // A bare box draws no caption: a text given to it is hidden, which
        // only the few boxes named below may have.
        if (label.bare && !label.text.empty() && (!open || (label.style & WS_VISIBLE)) &&
            !kHiddenCaptions.count({GetDlgCtrlID(label.hwnd), label.text}))
            out.push_back(Quoted(label) + ": a bare check box has no room for its caption");
        if (label.kind == Kind::None || label.bare) continue;
        // A list's texts are its items, which only an open rollout holds.
        if (label.kind == Kind::List ? !open : label.text.empty()) continue;
        // The line the text stands on: a group box's title line, else the
        // control's own height.
        const int top = label.rect.top;
        const int bottom = IsGroupBox(label) ? top + LineHeight(label.hwnd) : label.rect.bottom;
        int right = std::min(label.rect.right, client.right);
        for (const Control& other : controls) {
            if (!open) break;
            // A control that starts where the label starts is an alternative
            // shown in its place, not its neighbour.
            if (other.hwnd == label.hwnd || other.rect.left <= label.rect.left + kStacked) continue;
            if (IsGroupBox(other) && !IsGroupBox(label)) continue;  // a frame around the row
            const int otherBottom = IsGroupBox(other) ? other.rect.top + LineHeight(other.hwnd) : other.rect.bottom;
            if (other.rect.top >= bottom || otherBottom <= top) continue;
            right = std::min<int>(right, other.rect.left);
        }
        const int has = right - label.rect.left;
        if (label.kind == Kind::List) {
            MeasureList(label, has, widest, picture, out);
            continue;
        }
        if (label.kind == Kind::Note) {
            // Every line of the wrapped text within the height, every word
            // within the width (a longer word would be broken).
            const int needs = WrappedHeight(label.hwnd, label.text, has);
            if (needs > label.rect.bottom - label.rect.top)
                out.push_back(Quoted(label) + ": its lines need " + std::to_string(needs) + " px of height, have " +
                              std::to_string(label.rect.bottom - label.rect.top));
            std::istringstream words(label.text);
            for (std::string word; words >> word;)
                if (TextWidth(label.hwnd, word) > has)
                    out.push_back(Quoted(label) + ": the word \"" + word + "\" is wider than " + std::to_string(has) +
                                  " px");
            continue;
        }
        const int needs = Inset(label) + TextWidth(label.hwnd, label.text);
        if (needs > has)
            out.push_back(Quoted(label) + ": needs " + std::to_string(needs) + " px, has " + std::to_string(has));
        if (label.kind != Kind::Label || IsGroupBox(label)) continue;
        if (LineHeight(label.hwnd) > label.rect.bottom - label.rect.top)
            out.push_back(Quoted(label) + ": its line is " + std::to_string(LineHeight(label.hwnd)) +
                          " px high, the control " + std::to_string(label.rect.bottom - label.rect.top));
    }
    if (!open) return out;
    // Shown labels keep apart from each other and from the lines of the
    // frames they stand in.
    std::vector<RECT> inks;
    for (const Control& c : controls) inks.push_back(c.kind == Kind::Label ? InkOf(c) : c.rect);
    for (size_t i = 0; i < controls.size(); ++i) {
        const Control& a = controls[i];
        if (a.kind != Kind::Label || a.text.empty() || IsGroupBox(a) || a.bare) continue;
        const RECT& ink = inks[i];
        for (size_t j = 0; j < controls.size(); ++j) {
            const Control& b = controls[j];
            if (j == i || b.kind != Kind::Label || b.text.empty() || b.bare) continue;
            if (IsGroupBox(b)) {
                const RECT& f = b.rect;
                const bool inside = a.rect.left >= f.left && a.rect.right <= f.right && a.rect.top > f.top &&
                                    a.rect.top < f.bottom;
                if (inside && (ink.bottom > f.bottom - kFrameClear || ink.right > f.right - kFrameClear))
                    out.push_back(Quoted(a) + " touches the frame of \"" + b.text + "\"");
                continue;
            }
            // Two labels touch when no pixel lies between their texts.
            const RECT& o = inks[j];
            if (j > i && ink.left <= o.right && o.left <= ink.right && ink.top <= o.bottom && o.top <= ink.bottom)
                out.push_back(Quoted(a) + " touches " + Quoted(b));
        }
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

// ---- the states of a rollout ----

// One parameter that steers a rollout's layout and the values it can take
// besides the one it starts with: a switch (a yes/no parameter), or a choice
// (a list or radio parameter, or a small number with no field of its own).
struct Steer {
    IParamBlock2* block;
    ParamID id;
    std::string name;
    int start;
    std::vector<int> values;
};

// A choice without a control of its own counts only when it has this few
// values; a larger range is a number, not a choice.
constexpr int kMaxUnlistedChoices = 64;
// How many changes in a row lead from the first state.
constexpr int kDepth = 6;
// The data types a socket can carry (codes 1 up; 0 is none): the texts that
// follow a wired type are measured with each.
constexpr int kWiredTypes = 9;

std::vector<Steer> SteersOf(Animatable* item) {
    std::vector<Steer> out;
    for (int b = 0; b < item->NumParamBlocks(); ++b) {
        IParamBlock2* block = item->GetParamBlock(b);
        ParamBlockDesc2* desc = block ? block->GetDesc() : nullptr;
        for (int k = 0; desc && k < desc->Count(); ++k) {
            const ParamDef* def = desc->GetParamDef(desc->IndextoID(k));
            if (!def || IsTabParamType(def->type)) continue;
            const int type = BaseParamType(def->type);
            if (type != TYPE_BOOL && type != TYPE_INT && type != TYPE_RADIOBTN_INDEX) continue;
            Steer s{block, def->ID, def->int_name.empty() ? "#" + std::to_string(def->ID) : def->int_name,
                    block->GetInt(def->ID, 0), {}};
            std::vector<int> values;
            if (type == TYPE_BOOL) {
                values = {0, 1};
            } else if (def->has_ui && def->NumChoices() > 0) {
                for (int pos = 0; pos < def->NumChoices(); ++pos) values.push_back(def->ValueOfChoice(pos));
            } else if ((!def->has_ui || def->ctrl_type != TYPE_SPINNER) && def->has_range &&
                       def->range_high.i - def->range_low.i < kMaxUnlistedChoices) {
                for (int v = def->range_low.i; v <= def->range_high.i; ++v) values.push_back(v);
            }
            for (int v : values)
                if (v != s.start) s.values.push_back(v);
            if (!s.values.empty()) out.push_back(std::move(s));
        }
    }
    return out;
}

// What one state shows: every open rollout's shown controls with their texts
// and places.
std::string Shown(const std::vector<HWND>& dialogs) {
    std::string out;
    for (HWND dialog : dialogs)
        for (const Control& c : ControlsOf(dialog, false))
            if (c.style & WS_VISIBLE)
                out += std::to_string(GetDlgCtrlID(c.hwnd)) + ":" + c.text + "@" + std::to_string(c.rect.left) + "," +
                       std::to_string(c.rect.top) + "," + std::to_string(c.rect.right) + "," +
                       std::to_string(c.rect.bottom) + ";";
    return out;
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
            for (const std::string& fault : Faults(dialog, false))
                ADD_FAILURE() << cd->ClassName() << " template " << id << ": " << fault;
            DestroyWindow(dialog);
            ++measured;
        }
    }
    EXPECT_GE(measured, 20) << "the module's rollouts were found";
}

TEST_F(RolloutLabels, EveryOpenRolloutShowsItsTextsWholeInEveryStateAndEachIsPictured) {
    Interface* ip = GetCOREInterface();
    int classes = 0, states = 0, wiredClasses = 0;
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
        std::vector<HWND> dialogs;
        for (int b = 0; b < item->NumParamBlocks(); ++b) {
            IParamBlock2* block = item->GetParamBlock(b);
            for (int m = 0; block && m < block->NumMaps(); ++m)
                if (IParamMap2* map = block->GetMapAt(m); map && map->GetHWnd()) dialogs.push_back(map->GetHWnd());
        }
        EXPECT_FALSE(dialogs.empty()) << cd->ClassName() << " opened no rollout";
        // The rollout's panel is not on screen in the headless layer: shown,
        // it is drawn.
        for (HWND dialog : dialogs)
            for (HWND w = dialog; w; w = GetParent(w)) ShowWindow(w, SW_SHOW);

        const std::vector<Steer> steers = SteersOf(item);
        std::set<std::string> seen, reported;
        // Whether the rollout shows a text that follows the type wired to a
        // socket.
        bool wired = false;
        {
            const std::string before = Shown(dialogs);
            for (int type = 0; type <= kWiredTypes && !wired; ++type) {
                for (HWND dialog : dialogs) SendMessage(dialog, WM_COMMAND, kRolloutCommandLabels, type);
                wired = Shown(dialogs) != before;
            }
            for (HWND dialog : dialogs) SendMessage(dialog, WM_COMMAND, kRolloutCommandLabels, 0);
            wiredClasses += wired;
        }
        // Measures the state the rollout shows now and answers whether it
        // is new; pictures it when asked or when it shows a fault.
        auto measure = [&](const std::string& state, bool picture) {
            if (!seen.insert(Shown(dialogs)).second) return false;
            ++states;
            bool faulty = false;
            for (size_t d = 0; d < dialogs.size(); ++d)
                for (const std::string& fault :
                     Faults(dialogs[d], true,
                            TestFolder::InProcess("subops-labels-") + FileName(cd->ClassName()) + "-" +
                                std::to_string(d)))
                    if (reported.insert(std::to_string(d) + fault).second) {
                        ADD_FAILURE() << cd->ClassName() << " rollout " << d << " (" << state << "): " << fault;
                        faulty = true;
                    }
            // The texts a rollout takes from its wiring (the type on a
            // socket) rather than from its parameters: each type in turn.
            if (picture && wired) {
                for (int type = 1; type <= kWiredTypes; ++type) {
                    for (HWND dialog : dialogs) SendMessage(dialog, WM_COMMAND, kRolloutCommandLabels, type);
                    for (size_t d = 0; d < dialogs.size(); ++d)
                        for (const std::string& fault : Faults(dialogs[d], true))
                            if (reported.insert(std::to_string(d) + fault).second) {
                                ADD_FAILURE() << cd->ClassName() << " rollout " << d << " (" << state << ", wired type "
                                              << type << "): " << fault;
                                faulty = true;
                            }
                }
                for (HWND dialog : dialogs) SendMessage(dialog, WM_COMMAND, kRolloutCommandLabels, 0);
            }
            if (picture || faulty)
                for (size_t d = 0; d < dialogs.size(); ++d) {
                    const std::string name = "subops-labels-" + FileName(cd->ClassName()) + "-" + std::to_string(d) +
                                             (state.empty() ? "" : "-" + FileName(state)) + ".png";
                    EXPECT_TRUE(ui::WriteWindowPng(dialogs[d], TestFolder::InProcess(name))) << name;
                }
            return true;
        };
        // A person changes what the rollout offers: a parameter whose
        // control is shown and enabled now (or that has none in the
        // rollout).
        auto changeable = [&](const Steer& s) {
            const ParamDef* def = s.block->GetDesc()->GetParamDef(s.id);
            bool anyControl = false;
            for (int id : def && def->has_ui ? def->ctrl_IDs : std::vector<int>{})
                for (HWND dialog : dialogs)
                    if (HWND control = GetDlgItem(dialog, id)) {
                        if (IsWindowVisible(control) && IsWindowEnabled(control)) return true;
                        anyControl = true;
                    }
            return !anyControl;
        };
        // From each new state, every value of every changeable parameter
        // leads on; a state that shows what an earlier one showed leads
        // nowhere new.
        // The state as the parameters that differ from the first one.
        auto describe = [&] {
            std::string out;
            for (const Steer& t : steers)
                if (const int v = t.block->GetInt(t.id, 0); v != t.start)
                    out += (out.empty() ? "" : " ") + t.name + "=" + std::to_string(v);
            return out;
        };
        // A state one choice away from the first (each value of a Type).
        auto oneChoice = [&] {
            int changed = 0, choices = 0;
            for (const Steer& t : steers)
                if (t.block->GetInt(t.id, 0) != t.start) ++changed, choices += t.values.size() > 1;
            return changed == 1 && choices == 1;
        };
        // From each new state, every value of every changeable parameter
        // leads on; a state that shows what an earlier one showed leads
        // nowhere new.
        auto explore = [&](auto& self, int depth) -> void {
            if (depth == 0) return;
            for (const Steer& s : steers) {
                if (!changeable(s)) continue;
                const int before = s.block->GetInt(s.id, 0);
                for (int v : s.values) {
                    if (v == before) continue;
                    std::vector<int> values;
                    for (const Steer& t : steers) values.push_back(t.block->GetInt(t.id, 0));
                    s.block->SetValue(s.id, 0, v);
                    if (measure(describe(), oneChoice())) self(self, depth - 1);
                    for (size_t k = steers.size(); k-- > 0;)
                        if (steers[k].block->GetInt(steers[k].id, 0) != values[k])
                            steers[k].block->SetValue(steers[k].id, 0, values[k]);
                }
            }
        };
        measure("", true);
        explore(explore, kDepth);
        ++classes;
        item->EndEditParams(static_cast<IObjParam*>(ip), 0, nullptr);
        HoldSuspendGuard guard;
        item->DeleteThis();
    }
    EXPECT_GE(classes, 20);
    // Geometry, Object, Icon, Particles, the inputs and the outputs name the
    // type wired to them.
    EXPECT_GE(wiredClasses, 6) << "the texts that follow a wired type were found";
    // A closed field can be no wider than its rollout, and the rollouts are
    // of one fixed width: these function names are wider than any field
    // (each is read whole in the dropped list, measured above). Any other
    // text must fit its field.
    const std::set<std::string> widerThanAnyField = {"Geometric Mean / All Particles"};
    std::set<std::string> found;
    std::string why;
    for (const auto& [text, room] : g_widerThanRollout) found.insert(text), why += "\n  \"" + text + "\": " + room;
    EXPECT_EQ(found, widerThanAnyField) << "the closed texts wider than the rollout:" << why;
    // Classes with choices show more than one state each.
    EXPECT_GT(states, 2 * classes);
}

}  // namespace
