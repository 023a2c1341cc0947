// Parameter maps: showing values in controls and setting values from them.
//
// Display units: angles are shown in degrees, percentages times 100, times in
// ticks; the map converts both ways. Radio buttons and lists show and store
// the value the descriptor gives each choice (the position in the block's
// list unless the definition lists values), never the button's place in the
// dialog.
#include "host/params/IParamMap2.h"

#include "host/base/Log.h"
#include "host/base/Resources.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/ClassDesc2.h"
#include "host/params/DialogParamMapPanel.h"
#include "host/params/ParamWire.h"
#include "host/params/WiredWords.h"
#include "host/ui/CustomControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace {

ParamMapPanelFactory& PanelFactory() {
    static ParamMapPanelFactory factory;
    return factory;
}
ParamMapNameFunc& NameFunc() {
    static ParamMapNameFunc f;
    return f;
}
ParamMapStringFunc& StringFunc() {
    static ParamMapStringFunc f;
    return f;
}

constexpr float kRadToDeg = static_cast<float>(180.0 / std::numbers::pi);

// Display values travel as doubles: an integer (a count, a seed, a time in
// ticks) reaches the spinner and comes back exactly, where a float would
// make 16777217 read 16777216. Real values keep their float arithmetic.
double ToDisplay(int type, double v) {
    switch (BaseParamType(type)) {
        case TYPE_ANGLE:
            return static_cast<float>(v) * kRadToDeg;
        case TYPE_PCNT_FRAC:
            return static_cast<float>(v) * 100.0f;
        default:
            return v;
    }
}

float FromDisplay(int type, double v) {
    switch (BaseParamType(type)) {
        case TYPE_ANGLE:
            return static_cast<float>(v) / kRadToDeg;
        case TYPE_PCNT_FRAC:
            return static_cast<float>(v) / 100.0f;
        default:
            return static_cast<float>(v);
    }
}

double NumberOf(const ParamDef& def, const PB2Value& v) {
    return IsIntParamType(def.type) ? static_cast<double>(v.i) : static_cast<double>(v.f);
}

constexpr int kEditKillFocus = 0x0200;

}  // namespace

// How a person's words name a block's parameter: by its local name, the
// internal one written with spaces where it has none (`"Integer Value" of
// "Parameter 001" in "Launch"`).
std::string ParamWords(IParamBlock2* pb, ParamID id) {
    const ParamDef* def = pb && pb->GetDesc() ? pb->GetDesc()->GetParamDef(id) : nullptr;
    std::string name = def ? pb->GetLocalName(id) : "";
    std::replace(name.begin(), name.end(), '_', ' ');
    const std::string param = !name.empty() ? "\"" + name + "\"" : "parameter " + std::to_string(id);
    return param + " of " +
           (pb && pb->GetOwner() ? ShownObjectNameForUser(pb->GetOwner()) : std::string("a parameter block"));
}

// The parameter a wire reads, as a person's words name it: the block
// parameter that holds the wire's source controller, else the name the wire
// was made with.
std::string WireSourceWords(ParamWireControl* wire) {
    Control* source = wire->Source();
    for (int i = 0; source && i < source->NumDependents(); ++i) {
        auto* pb = dynamic_cast<IParamBlock2*>(source->GetDependent(i));
        if (!pb || !pb->GetDesc()) continue;
        for (const ParamDef& def : pb->GetDesc()->paramdefs)
            if (pb->GetController(def.ID) == source) return ParamWords(pb, def.ID);
    }
    return "\"" + wire->SourceName() + "\"";
}

namespace {

bool IsTimeSpinner(const ParamDef& def) {
    return IsIntParamType(def.type) && (def.edit_type == EDITTYPE_TIME || BaseParamType(def.type) == TYPE_TIMEVALUE);
}

// A spinner's number in words: a time in frames, to the tick (a tick is a
// 160th of a frame: five decimals; six keep what was typed between two
// ticks apart from either), an integer whole, a real with the digits it
// needs.
std::string ShownNumber(const ParamDef& def, double v) {
    char buf[64];
    if (IsTimeSpinner(def)) {
        std::snprintf(buf, sizeof buf, "%.6f", v / double(ui::SpinnerTicksPerFrame()));
        std::string text(buf);
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
        return text;
    }
    if (IsIntParamType(def.type)) {
        std::snprintf(buf, sizeof buf, "%.15g", v);
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}

// A real as its spinner's field shows it (three decimals of the float it
// holds), and a typed real as that field would show it held exactly.
std::string FieldShown(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", double(v));
    return buf;
}
std::string FieldShownExactly(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}
// Whether a field that shows `shown` shows the typed real: a number half-way
// between two shown decimals (2.0005) is held by a float a hair below or
// above it (2.00049996), which the field fairly shows as either neighbour.
bool FieldShowsTyped(const std::string& shown, double typed) {
    const double hair = std::max(1.0, std::fabs(typed)) * 1e-6;
    return shown == FieldShownExactly(typed) || shown == FieldShownExactly(typed - hair) ||
           shown == FieldShownExactly(typed + hair);
}
// A typed real in words: the number as typed, with the digits it needs.
std::string TypedReal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

int WordLow(WPARAM w) { return static_cast<int>(w & 0xFFFF); }
int WordHigh(WPARAM w) { return static_cast<int>((w >> 16) & 0xFFFF); }

}  // namespace

ParamMapPanelFactory SetParamMapPanelFactory(ParamMapPanelFactory factory) {
    ParamMapPanelFactory old = std::move(PanelFactory());
    PanelFactory() = std::move(factory);
    return old;
}

ParamMapNameFunc SetParamMapNameFunc(ParamMapNameFunc f) {
    ParamMapNameFunc old = std::move(NameFunc());
    NameFunc() = std::move(f);
    return old;
}

ParamMapStringFunc SetParamMapStringFunc(ParamMapStringFunc f) {
    ParamMapStringFunc old = std::move(StringFunc());
    StringFunc() = std::move(f);
    return old;
}

namespace {
ParamMapNodePicker& NodePicker() {
    static ParamMapNodePicker picker;
    return picker;
}
}  // namespace

ParamMapNodePicker SetParamMapNodePicker(ParamMapNodePicker picker) {
    ParamMapNodePicker old = std::move(NodePicker());
    NodePicker() = std::move(picker);
    return old;
}

ReferenceTarget* PickParamMapNode(const ParamMapNodePickRequest& request) {
    return NodePicker() ? NodePicker()(request) : nullptr;
}

std::string ParamMapString(HINSTANCE hInst, int id) {
    if (StringFunc()) return StringFunc()(hInst, id);
    const char* text = id > 0 ? FindResourceString(hInst, static_cast<UINT>(id)) : nullptr;
    return text ? std::string(text) : std::string();
}

namespace {

// Every map alive, in creation order, and the time they follow.
std::vector<IParamMap2*>& LiveMaps() {
    static std::vector<IParamMap2*> maps;
    return maps;
}
TimeValue g_mapsTime = 0;

}  // namespace

TimeValue ParamMapsTime() { return g_mapsTime; }

void UpdateParamMapsTime(TimeValue t) {
    g_mapsTime = t;
    // An update may close or open maps (a user procedure rebuilding its
    // dialog): only those still alive are visited.
    std::vector<IParamMap2*> maps = LiveMaps();
    for (IParamMap2* map : maps) {
        const std::vector<IParamMap2*>& live = LiveMaps();
        if (std::find(live.begin(), live.end(), map) != live.end() && map->GetPanel()) map->UpdateUI(t);
    }
}

IParamMap2::IParamMap2(MapID id, IParamBlock2* pb, ParamMap2UserDlgProc* proc, HINSTANCE hInst)
    : id_(id), pb_(pb), proc_(proc), hInst_(hInst), time_(g_mapsTime), validity_(NEVER) {
    if (pb_) pb_->AddMap(this);
    LiveMaps().push_back(this);
}

IParamMap2::~IParamMap2() {
    std::vector<IParamMap2*>& live = LiveMaps();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    ClosePanel();
    if (pb_) pb_->RemoveMap(this);
    if (proc_) proc_->DeleteThis();
}

HWND IParamMap2::GetHWnd() { return panel_ ? panel_->GetHWnd() : nullptr; }

void IParamMap2::SetParamBlock(IParamBlock2* pb) {
    if (pb == pb_) return;
    if (pb_) pb_->RemoveMap(this);
    pb_ = pb;
    if (pb_) pb_->AddMap(this);
    if (proc_) proc_->SetParamBlock(pb);
    Invalidate();
}

void IParamMap2::SetUserDlgProc(ParamMap2UserDlgProc* proc) { proc_ = proc; }

void IParamMap2::AttachPanel(std::unique_ptr<ParamMapPanel> panel) {
    ClosePanel();
    panel_ = std::move(panel);
    if (!panel_) return;
    panel_->Attach(this);
    DlgMessage(kParamMapMsgInitDialog, 0, 0);
}

void IParamMap2::EndSpinnerHold(bool keep) {
    if (!spinnerHold_) return;
    spinnerHold_ = false;
    // Released: what the drag reached is one step (none if nothing changed).
    // Cancelled (a right click during the drag): what it changed is undone.
    if (keep) {
        theHold.Accept(kParamMapUndoLabel);
    } else {
        theHold.Cancel();
    }
}

void IParamMap2::ClosePanel() {
    // A panel closed during a drag keeps what the drag reached, as one step.
    EndSpinnerHold(true);
    if (!panel_) return;
    // The procedure still sees its window while it is told of the destruction.
    DlgMessage(kParamMapMsgDestroy, 0, 0);
    std::unique_ptr<ParamMapPanel> p = std::move(panel_);
    p->Close();
}

bool IParamMap2::Bound(const ParamDef& def) const {
    if (!def.has_ui || def.ctrl_IDs.empty()) return false;
    ParamBlockDesc2* d = pb_ ? pb_->GetDesc() : nullptr;
    if (d && (d->flags & P_MULTIMAP)) return def.map_id == id_;
    return true;
}

std::string IParamMap2::NameOf(ReferenceTarget* t) { return ParamMapObjectName(t); }

std::string ParamMapObjectName(ReferenceTarget* t) {
    if (!t) return "None";
    if (NameFunc()) return NameFunc()(t);
    TSTR s;
    t->GetClassName(s);
    return std::string(s.data());
}

void IParamMap2::Invalidate() {
    validity_ = NEVER;
    if (!panel_ || !pb_ || !pb_->GetDesc()) return;
    Interval valid = FOREVER;
    for (const ParamDef& def : pb_->GetDesc()->paramdefs) ShowParam(def, valid);
    validity_ = valid;
}

void IParamMap2::Invalidate(ParamID id, int tabIndex) {
    (void)tabIndex;
    if (!panel_ || !pb_) return;
    ParamBlockDesc2* d = pb_->GetDesc();
    const ParamDef* def = d ? d->GetParamDef(id) : nullptr;
    if (!def) return;
    Interval valid = FOREVER;
    ShowParam(*def, valid);
}

void IParamMap2::UpdateUI(TimeValue t) {
    if (t != time_ || !validity_.InInterval(t)) {
        time_ = t;
        Invalidate();
    }
    if (proc_) {
        Interval valid = validity_;
        proc_->Update(t, valid, this);
    }
}

void IParamMap2::ShowParam(const ParamDef& def, Interval& valid) {
    if (!Bound(def)) return;
    ParamMapPanel& p = *panel_;
    const std::vector<int>& ids = def.ctrl_IDs;
    updating_ = true;
    PB2Value v;
    bool isTab = IsTabParamType(def.type);
    if (!isTab || def.ctrl_type == TYPE_SPINNER || def.ctrl_type == TYPE_EDITBOX) {
        if (!isTab || pb_->Count(def.ID) > 0) pb_->GetPB2Value(def.ID, time_, v, valid, 0);
    }
    switch (def.ctrl_type) {
        case TYPE_SPINNER:
            if (ids.size() >= 2 && (p.HasControl(ids[0]) || p.HasControl(ids[1]))) {
                bool isInt = IsIntParamType(def.type);
                double lo = isInt ? double(INT32_MIN) : -1e30, hi = isInt ? double(INT32_MAX) : 1e30;
                if (def.has_range) {
                    lo = ToDisplay(def.type, NumberOf(def, def.range_low));
                    hi = ToDisplay(def.type, NumberOf(def, def.range_high));
                }
                p.SetupSpinner(ids[0], ids[1], isInt, lo, hi, def.scale);
                if (isInt && (def.edit_type == EDITTYPE_TIME || BaseParamType(def.type) == TYPE_TIMEVALUE))
                    p.SetSpinnerShowsFrames(ids[0], ids[1]);
                p.SetSpinnerValue(ids[0], ids[1], ToDisplay(def.type, NumberOf(def, v)));
            }
            break;
        case TYPE_RADIO: {
            int choice = def.ChoiceOfValue(v.i);
            for (size_t k = 0; k < ids.size(); ++k) {
                if (p.HasControl(ids[k])) p.SetCheck(ids[k], static_cast<int>(k) == choice);
            }
            break;
        }
        case TYPE_SINGLECHECKBOX:
        case TYPE_CHECKBUTTON:
            if (p.HasControl(ids[0])) p.SetCheck(ids[0], v.i != 0);
            break;
        case TYPE_INTLISTBOX:
        case TYPE_INTCOMBOBOX:
            if (p.HasControl(ids[0])) p.SetCurSel(ids[0], def.ChoiceOfValue(v.i));
            break;
        case TYPE_PICKNODEBUTTON:
            if (p.HasControl(ids[0])) p.SetText(ids[0], NameOf(v.r));
            break;
        case TYPE_NODELISTBOX:
        case TYPE_STRINGLISTBOX:
            if (p.HasControl(ids[0])) {
                std::vector<std::string> texts;
                int n = pb_->Count(def.ID);
                for (int k = 0; k < n; ++k) {
                    if (def.ctrl_type == TYPE_NODELISTBOX) {
                        texts.push_back(NameOf(pb_->GetReferenceTarget(def.ID, time_, k)));
                    } else {
                        texts.emplace_back(pb_->GetStr(def.ID, time_, k));
                    }
                }
                int sel = p.GetCurSel(ids[0]);
                p.SetItems(ids[0], texts);
                p.SetCurSel(ids[0], sel < n ? sel : n - 1);
            }
            break;
        case TYPE_EDITBOX:
            if (p.HasControl(ids[0])) {
                if (IsStringParamType(def.type)) {
                    p.SetText(ids[0], v.s);
                } else if (IsIntParamType(def.type)) {
                    p.SetText(ids[0], std::to_string(v.i));
                } else if (IsFloatParamType(def.type)) {
                    char buf[64];
                    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(ToDisplay(def.type, v.f)));
                    p.SetText(ids[0], buf);
                }
            }
            break;
        case TYPE_COLORSWATCH:
            if (p.HasControl(ids[0])) p.SetColor(ids[0], Color(v.p.x, v.p.y, v.p.z));
            break;
        case TYPE_FILESAVEBUTTON:
        case TYPE_FILEOPENBUTTON:
            if (p.HasControl(ids[0])) {
                std::string s = v.s;
                size_t slash = s.find_last_of("/\\");
                p.SetText(ids[0], slash == std::string::npos ? s : s.substr(slash + 1));
            }
            break;
        default:
            break;
    }
    updating_ = false;
}

void IParamMap2::Enable(ParamID id, BOOL onOff, int tabIndex) {
    (void)tabIndex;
    if (!panel_ || !pb_ || !pb_->GetDesc()) return;
    const ParamDef* def = pb_->GetDesc()->GetParamDef(id);
    if (!def || !Bound(*def)) return;
    for (int c : def->ctrl_IDs) {
        if (c != 0 && panel_->HasControl(c)) panel_->Enable(c, onOff != FALSE);
    }
}

void IParamMap2::SetText(ParamID id, const char* text, int tabIndex) {
    (void)tabIndex;
    if (!panel_ || !pb_ || !pb_->GetDesc()) return;
    const ParamDef* def = pb_->GetDesc()->GetParamDef(id);
    if (!def || !Bound(*def) || !panel_->HasControl(def->ctrl_IDs[0])) return;
    panel_->SetText(def->ctrl_IDs[0], text ? text : "");
}

INT_PTR IParamMap2::DlgMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND hWnd = GetHWnd();
    if (msg == kParamMapMsgInitDialog && panel_ && pb_ && pb_->GetDesc()) {
        // List items come from the descriptor; the template's own texts are placeholders.
        for (const ParamDef& def : pb_->GetDesc()->paramdefs) {
            if (!Bound(def)) continue;
            if ((def.ctrl_type == TYPE_INTLISTBOX || def.ctrl_type == TYPE_INTCOMBOBOX) &&
                panel_->HasControl(def.ctrl_IDs[0])) {
                std::vector<std::string> texts;
                for (int sid : def.items) texts.push_back(ParamMapString(hInst_, sid));
                panel_->SetItems(def.ctrl_IDs[0], texts);
            }
        }
        Invalidate();
    } else if (msg == kParamMapMsgCommand && !updating_) {
        // A pick lets the user procedure see the click first: it may prepare
        // what judges the candidates (a validator's owner) before the pick
        // offers any node.
        if (StartsNodePick(WordLow(wParam))) {
            if (proc_) proc_->DlgProc(time_, this, hWnd, msg, wParam, lParam);
            ControlChanged(WordLow(wParam), WordHigh(wParam));
            return 0;
        }
        ControlChanged(WordLow(wParam), WordHigh(wParam));
    } else if (msg == CC_SPINNER_BUTTONDOWN && !spinnerHold_) {
        // A press on a spinner starts a drag or an arrow click: every value
        // it passes through goes into one hold, so that the whole drag is
        // one undo step, not one per mouse move.
        theHold.Begin();
        spinnerHold_ = true;
    } else if (msg == CC_SPINNER_BUTTONUP && spinnerHold_) {
        EndSpinnerHold(WordHigh(wParam) != 0);
    } else if (msg == CC_SPINNER_CHANGE && !updating_) {
        ControlChanged(WordLow(wParam), 0);
    } else if (msg == CC_COLOR_CHANGE && !updating_ && WordHigh(wParam) == 0) {
        ControlChanged(WordLow(wParam), 0);  // the final colour of the dialog
    }
    // The procedure's answer is ignored: the map's own handling is done either way.
    if (proc_) proc_->DlgProc(time_, this, hWnd, msg, wParam, lParam);
    return 0;
}

void IParamMap2::SetFromControl(const ParamDef& def, int tabIndex, const PB2Value& v) {
    // A value that follows a wire is its source's business: the block
    // refuses it, and the person is told whom it follows and how to cut it,
    // rather than seeing the field spring back.
    if (IsNumericParamType(def.type) && TellFollowsWire(pb_, def.ID, tabIndex)) {
        Invalidate(def.ID, tabIndex);
        return;
    }
    bool began = !theHold.Holding();
    if (began) theHold.Begin();
    BOOL ok = FALSE;
    int base = BaseParamType(def.type);
    if (IsIntParamType(def.type)) {
        ok = pb_->SetValue(def.ID, time_, v.i, tabIndex);
    } else if (IsFloatParamType(def.type)) {
        ok = pb_->SetValue(def.ID, time_, v.f, tabIndex);
    } else if (base == TYPE_RGBA) {
        ok = pb_->SetValue(def.ID, time_, Color(v.p.x, v.p.y, v.p.z), tabIndex);
    } else if (base == TYPE_POINT3) {
        ok = pb_->SetValue(def.ID, time_, v.p, tabIndex);
    } else if (IsStringParamType(def.type)) {
        ok = pb_->SetValue(def.ID, time_, v.s.c_str(), tabIndex);
    } else if (IsReferenceParamType(def.type)) {
        ok = pb_->SetValue(def.ID, time_, v.r, tabIndex);
    }
    if (began) {
        if (ok) {
            theHold.Accept(kParamMapUndoLabel);
        } else {
            theHold.Cancel();
        }
    }
    // A refused value shows the stored one again.
    if (!ok) Invalidate(def.ID, tabIndex);
}

bool TellFollowsWire(IParamBlock2* pb, ParamID id, int tabIndex) {
    auto* wire = pb ? dynamic_cast<ParamWireControl*>(pb->GetController(id, tabIndex)) : nullptr;
    if (!wire) return false;
    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, "Not set, it follows a wire", "%s",
                          (ParamWords(pb, id) + " follows " + WireSourceWords(wire) +
                           ". Cut the wire (Disconnect in the wiring dialog) to set it here.")
                              .c_str());
    return true;
}

void IParamMap2::TellStoredOtherwise(const ParamDef& def, double typed, double lo, double hi) {
    PB2Value now;
    Interval valid = FOREVER;
    if (!pb_->GetPB2Value(def.ID, time_, now, valid, 0)) return;
    const double stored = ToDisplay(def.type, NumberOf(def, now));
    // A real is told only where its field shows otherwise than typed (a
    // float need not hold the decimal typed exactly), in the field's own
    // three decimals: past 2^24 a float skips whole numbers that seven
    // significant digits hide.
    const bool real = !IsIntParamType(def.type);
    const std::string typedText = real ? TypedReal(typed) : ShownNumber(def, typed);
    const std::string storedText = real ? FieldShown(float(stored)) : ShownNumber(def, stored);
    if (real ? FieldShowsTyped(storedText, typed) : stored == typed) return;
    std::string why;
    if (def.has_range && (typed < lo || typed > hi)) {
        why = "the range is " + ShownNumber(def, lo) + " to " + ShownNumber(def, hi);
    } else if (IsTimeSpinner(def)) {
        why = "a time is held in whole ticks (" + std::to_string(ui::SpinnerTicksPerFrame()) + " a frame)";
    } else if (IsIntParamType(def.type)) {
        why = "it holds whole numbers";
    } else {
        why = "it holds that number only so closely";
    }
    GetHostLog().LogEntry(SYSLOG_WARN, NO_DIALOG, ("Set to " + storedText + ", not " + typedText).c_str(), "%s",
                          (why + ": " + ParamWords(pb_, def.ID) + ".").c_str());
}

bool IParamMap2::StartsNodePick(int ctrlId) const {
    if (!panel_ || !pb_ || !pb_->GetDesc() || ctrlId == 0) return false;
    for (const ParamDef& def : pb_->GetDesc()->paramdefs) {
        if (!Bound(def) || def.ctrl_IDs.empty()) continue;
        if (def.ctrl_type == TYPE_PICKNODEBUTTON && def.ctrl_IDs[0] == ctrlId) return true;
        if (def.ctrl_type == TYPE_NODELISTBOX && def.ctrl_IDs.size() > 1 && def.ctrl_IDs[1] == ctrlId) return true;
    }
    return false;
}

void IParamMap2::ControlChanged(int ctrlId, int code) {
    (void)code;
    if (!panel_ || !pb_ || !pb_->GetDesc()) return;
    // Copy: a set may run code that adds definitions to the descriptor.
    std::vector<ParamDef> defs = pb_->GetDesc()->paramdefs;
    for (const ParamDef& def : defs) {
        if (!Bound(def)) continue;
        const std::vector<int>& ids = def.ctrl_IDs;
        auto it = std::find(ids.begin(), ids.end(), ctrlId);
        if (it == ids.end() || ctrlId == 0) continue;
        size_t which = static_cast<size_t>(it - ids.begin());
        // Typing in an edit field sets the value when the field is left (or by
        // a plain command), not at every keystroke.
        bool editField = (def.ctrl_type == TYPE_SPINNER && which == 0) || def.ctrl_type == TYPE_EDITBOX;
        if (editField && code != 0 && code != kEditKillFocus) continue;
        PB2Value v;
        switch (def.ctrl_type) {
            case TYPE_SPINNER: {
                // Clamped to the range in the value's own terms: an integer
                // in integers, so that 999999999 typed into a seed is not
                // first rounded to a float past the range's end.
                double x = panel_->GetSpinnerValue(ids[0], ids[1]);
                double typed = 0;
                const bool wasTyped = panel_->GetSpinnerTyped(ids[0], ids[1], &typed);
                double lo = 0, hi = 0;
                if (def.has_range) {
                    lo = ToDisplay(def.type, NumberOf(def, def.range_low));
                    hi = ToDisplay(def.type, NumberOf(def, def.range_high));
                    if (lo > hi) std::swap(lo, hi);
                    x = std::clamp(x, lo, hi);
                }
                if (IsIntParamType(def.type)) {
                    v.i = static_cast<int>(std::llround(std::clamp(x, double(INT32_MIN), double(INT32_MAX))));
                } else {
                    v.f = FromDisplay(def.type, x);
                }
                const unsigned long long logged = GetHostLog().Logged();
                SetFromControl(def, 0, v);
                // A typed number stored otherwise (clamped to the range,
                // rounded to a whole number or a tick) is told with both
                // numbers; a refusal has told its own words already.
                if (wasTyped && GetHostLog().Logged() == logged) TellStoredOtherwise(def, typed, lo, hi);
                break;
            }
            case TYPE_RADIO:
                if (!panel_->GetCheck(ctrlId)) break;
                v.i = def.ValueOfChoice(static_cast<int>(which));
                SetFromControl(def, 0, v);
                break;
            case TYPE_SINGLECHECKBOX:
            case TYPE_CHECKBUTTON:
                v.i = panel_->GetCheck(ctrlId) ? 1 : 0;
                SetFromControl(def, 0, v);
                break;
            case TYPE_INTLISTBOX:
            case TYPE_INTCOMBOBOX: {
                int sel = panel_->GetCurSel(ctrlId);
                if (sel < 0) break;
                v.i = def.ValueOfChoice(sel);
                SetFromControl(def, 0, v);
                break;
            }
            case TYPE_PICKNODEBUTTON: {
                ReferenceTarget* picked = panel_->PickNode(def);
                if (!picked) break;
                v.r = picked;
                SetFromControl(def, 0, v);
                break;
            }
            case TYPE_NODELISTBOX:
            case TYPE_STRINGLISTBOX: {
                if (which == 1 && def.ctrl_type == TYPE_NODELISTBOX) {  // add
                    ReferenceTarget* picked = panel_->PickNode(def);
                    if (!picked) break;
                    v.r = picked;
                    SetFromControl(def, pb_->Count(def.ID), v);
                } else if (which == 3) {  // delete the selected entry
                    int sel = panel_->GetCurSel(ids[0]);
                    if (sel < 0 || sel >= pb_->Count(def.ID)) break;
                    bool began = !theHold.Holding();
                    if (began) theHold.Begin();
                    pb_->Delete(def.ID, sel, 1);
                    if (began) theHold.Accept(kParamMapUndoLabel);
                }
                break;
            }
            case TYPE_EDITBOX: {
                std::string text = panel_->GetText(ctrlId);
                if (IsStringParamType(def.type)) {
                    v.s = text;
                } else if (IsIntParamType(def.type)) {
                    v.i = std::atoi(text.c_str());
                } else if (IsFloatParamType(def.type)) {
                    v.f = FromDisplay(def.type, static_cast<float>(std::strtod(text.c_str(), nullptr)));
                } else {
                    break;
                }
                SetFromControl(def, 0, v);
                break;
            }
            case TYPE_COLORSWATCH: {
                Color c = panel_->GetColor(ctrlId);
                v.p = Point3(c.r, c.g, c.b);
                SetFromControl(def, 0, v);
                break;
            }
            case TYPE_FILESAVEBUTTON:
            case TYPE_FILEOPENBUTTON: {
                std::string path = pb_->GetStr(def.ID, time_, 0);
                if (!panel_->ChooseFile(def, def.ctrl_type == TYPE_FILESAVEBUTTON, path)) break;
                v.s = path;
                SetFromControl(def, 0, v);
                break;
            }
            default:
                break;
        }
        if (!panel_) return;  // the set closed the dialog
    }
}

namespace {

IParamMap2* MakeMap(MapID mapId, IParamBlock2* pb, HINSTANCE hInst, int dlgTemplate, const char* title, DWORD flags,
                    ParamMap2UserDlgProc* proc, int category, IRollupWindow* rw, HWND parent) {
    if (!pb) return nullptr;
    auto* map = new IParamMap2(mapId, pb, proc, hInst);
    if (proc) {
        proc->SetParamBlock(pb);
        proc->SetThing(dynamic_cast<ReferenceTarget*>(pb->GetOwner()));
    }
    {
        ParamMapPanelRequest req;
        req.hInst = hInst;
        req.dlgTemplate = dlgTemplate;
        req.title = title ? title : "";
        req.rollupFlags = flags;
        req.category = category;
        req.rollup = rw;
        req.parent = parent;
        // Without an installed factory the module's own dialog template is used when it has one.
        map->AttachPanel(PanelFactory() ? PanelFactory()(req) : DialogParamMapPanel::Create(req));
    }
    return map;
}

}  // namespace

namespace {
IRollupWindow*& CommandPanelRollupSlot() {
    static IRollupWindow* rollup = nullptr;
    return rollup;
}
}  // namespace

IRollupWindow* SetCommandPanelRollup(IRollupWindow* rollup) {
    IRollupWindow* old = CommandPanelRollupSlot();
    CommandPanelRollupSlot() = rollup;
    return old;
}

IRollupWindow* CommandPanelRollup() { return CommandPanelRollupSlot(); }

IParamMap2* CreateCPParamMap2(MapID mapId, IParamBlock2* pb, Interface* ip, HINSTANCE hInst, int dlgTemplate,
                              const char* title, DWORD flags, ParamMap2UserDlgProc* proc, HWND hOldRollup,
                              int category) {
    (void)ip;
    (void)hOldRollup;
    return MakeMap(mapId, pb, hInst, dlgTemplate, title, flags, proc, category, CommandPanelRollup(), nullptr);
}

IParamMap2* CreateCPParamMap2(IParamBlock2* pb, Interface* ip, HINSTANCE hInst, int dlgTemplate, const char* title,
                              DWORD flags, ParamMap2UserDlgProc* proc) {
    return CreateCPParamMap2(0, pb, ip, hInst, dlgTemplate, title, flags, proc);
}

IParamMap2* CreateChildCPParamMap2(IParamBlock2* pb, Interface* ip, HINSTANCE hInst, IParamMap2* parent,
                                   int dlgTemplate, const char* title, ParamMap2UserDlgProc* proc) {
    (void)ip;
    return MakeMap(0, pb, hInst, dlgTemplate, title, 0, proc, 0, nullptr, parent ? parent->GetHWnd() : nullptr);
}

IParamMap2* CreateRParamMap2(MapID mapId, IParamBlock2* pb, IRollupWindow* rw, HINSTANCE hInst, int dlgTemplate,
                             const char* title, DWORD flags, ParamMap2UserDlgProc* proc, HWND hOldRollup,
                             int category) {
    (void)hOldRollup;
    return MakeMap(mapId, pb, hInst, dlgTemplate, title, flags, proc, category, rw, nullptr);
}

IParamMap2* CreateRParamMap2(IParamBlock2* pb, IRollupWindow* rw, HINSTANCE hInst, int dlgTemplate, const char* title,
                             DWORD flags, ParamMap2UserDlgProc* proc) {
    return CreateRParamMap2(0, pb, rw, hInst, dlgTemplate, title, flags, proc);
}

void DestroyCPParamMap2(IParamMap2* map) { delete map; }
void DestroyChildCPParamMap2(IParamMap2* map) { delete map; }
void DestroyRParamMap2(IParamMap2* map) { delete map; }
