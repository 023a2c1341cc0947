// The parameter-wiring dialog (see ParamWireDialog.h).
//
// One ParamWireDialog object per open dialog, kept in a process-wide list and
// deleted when its window is destroyed. The object references the two blocks
// as a ParamBlockWatcher (outside any hold, so undo never touches the
// dialog): every change of a block, of a controller in it or of a wire's
// source reaches it as a change message and the dialog shows the state again.
// Which wires connect A and B is read from the blocks each time, never kept:
// a wire drives B from A when B's controller is a ParamWireControl whose
// source is A's controller. The message line remembers which wires it spoke
// of; when the blocks no longer hold those, its words are replaced. The
// parameter lists are built from hidden copies of the rollouts, which may not
// be made while a change is being told to the blocks' dependents, so a change
// posts the dialog a message and the lists are read again when it arrives.
#include "host/params/ParamWireDialog.h"

#include "host/base/Log.h"
#include "host/object/ObjectStreamSave.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamWire.h"
#include "host/params/RolloutParams.h"
#include "host/params/WireExpression.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Modal.h"
#include "host/ui/Window.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace {

constexpr const char* kWireDialogCaption = "Parameter Wiring";
// Why "Both ways" is never enabled; the message line says it while nothing else is to be said.
constexpr const char* kBothWaysNote =
    "Both ways is not offered: wires are one-way, so A would follow B and B would follow A, a loop.";

// One side of the dialog: a parameter of a block.
struct WireSide {
    IParamBlock2* block = nullptr;
    int sub = -1;
    ParamID Id() const { return block ? block->AnimNumToParamID(sub) : ParamID(-1); }
    Control* Ctrl() const {
        ParamID id = Id();
        return id >= 0 ? block->GetController(id) : nullptr;
    }
    bool Numeric() const {
        ParamID id = Id();
        return id >= 0 && IsNumericParamType(block->GetParameterType(id));
    }
    std::string InternalName() const {
        ParamID id = Id();
        return id >= 0 ? std::string(block->GetParamDef(id).int_name) : std::string();
    }
};

// The wire that makes `target` follow `source`, or null.
ParamWireControl* WireBetween(const WireSide& source, const WireSide& target) {
    Control* from = source.Ctrl();
    auto* wire = dynamic_cast<ParamWireControl*>(target.Ctrl());
    return from && wire && wire->Source() == from ? wire : nullptr;
}

// True when `source` already follows `target`, directly or through a chain of
// wires: making target follow source would then loop.
bool FollowsTarget(const WireSide& source, const WireSide& target) {
    return ParamFollows(source.Ctrl(), target.Ctrl());
}

std::string NumberText(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string ValueText(const WireSide& side) {
    ParamID id = side.Id();
    if (id < 0) return "";
    if (!side.Numeric()) return "Value: (not a number, cannot be wired)";
    int type = BaseParamType(side.block->GetParameterType(id));
    TimeValue t = ParamMapsTime();
    if (type == TYPE_INT || type == TYPE_BOOL || type == TYPE_RADIOBTN_INDEX || type == TYPE_TIMEVALUE ||
        type == TYPE_INDEX)
        return "Value: " + std::to_string(side.block->GetInt(id, t));
    return "Value: " + NumberText(side.block->GetFloat(id, t));
}

std::string DialogText(HWND dlg, int id) {
    char buf[WireExpression::kMaxLength + 2] = {};
    GetDlgItemText(dlg, id, buf, int(sizeof buf));
    return buf;
}

DialogItemTemplate WireItem(const char* cls, const std::string& text, int id, DWORD style, short x, short y, short cx,
                            short cy) {
    return DialogItemTemplate{cls, text, id, style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy};
}

DialogTemplate WireDialogTemplate() {
    DialogTemplate t;
    t.caption = kWireDialogCaption;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | WS_VISIBLE;
    t.cx = 300;
    t.cy = 234;
    auto& it = t.items;
    // One group per side: object and parameter (two lines, for long item names), parameter list, value, what drives it,
    // its wire's last evaluation.
    const int sideIds[2][5] = {{kWireDlgNameA, kWireDlgParamA, kWireDlgValueA, kWireDlgStateA, kWireDlgEvalA},
                               {kWireDlgNameB, kWireDlgParamB, kWireDlgValueB, kWireDlgStateB, kWireDlgEvalB}};
    for (int side = 0; side < 2; ++side) {
        const short x = short(6 + 147 * side);
        const int* ids = sideIds[side];
        it.push_back(WireItem(WC_BUTTON, side == 0 ? "Parameter A" : "Parameter B", -1, BS_GROUPBOX, x, 4, 141, 106));
        it.push_back(WireItem(WC_STATIC, "", ids[0], SS_LEFT | SS_NOPREFIX, short(x + 6), 15, 130, 18));
        it.push_back(WireItem(WC_COMBOBOX, "", ids[1], CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP,
                              short(x + 6), 35, 130, 160));
        it.push_back(WireItem(WC_STATIC, "", ids[2], SS_LEFT | SS_NOPREFIX, short(x + 6), 53, 130, 9));
        it.push_back(WireItem(WC_STATIC, "", ids[3], SS_LEFT | SS_NOPREFIX, short(x + 6), 64, 130, 9));
        it.push_back(WireItem(WC_STATIC, "", ids[4], SS_LEFT | SS_NOPREFIX, short(x + 6), 75, 130, 27));
    }
    it.push_back(WireItem(WC_BUTTON, "Direction", -1, BS_GROUPBOX, 6, 114, 288, 26));
    it.push_back(
        WireItem(WC_BUTTON, "A drives B", kWireDlgAtoB, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 125, 80, 10));
    it.push_back(WireItem(WC_BUTTON, "B drives A", kWireDlgBtoA, BS_AUTORADIOBUTTON, 110, 125, 80, 10));
    // Offered for what it would mean, never enabled: see kBothWaysNote.
    it.push_back(WireItem(WC_BUTTON, "Both ways", kWireDlgBoth, BS_AUTORADIOBUTTON | WS_DISABLED, 206, 125, 80, 10));
    it.push_back(WireItem(WC_STATIC, "B's expression (of A):", -1, SS_LEFT, 6, 148, 84, 9));
    it.push_back(
        WireItem(WC_EDIT, "", kWireDlgExprB, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 92, 146, 202, 12));
    it.push_back(WireItem(WC_STATIC, "A's expression (of B):", -1, SS_LEFT, 6, 164, 84, 9));
    it.push_back(WireItem(WC_EDIT, "", kWireDlgExprA, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 92, 162, 202, 12));
    it.push_back(WireItem(WC_STATIC, "", kWireDlgMessage, SS_LEFT | SS_NOPREFIX, 6, 180, 288, 28));
    it.push_back(WireItem(WC_BUTTON, "Connect", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 120, 214, 54, 14));
    it.push_back(WireItem(WC_BUTTON, "Disconnect", kWireDlgDisconnect, BS_PUSHBUTTON | WS_TABSTOP, 180, 214, 54, 14));
    it.push_back(WireItem(WC_BUTTON, "Close", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 240, 214, 54, 14));
    return t;
}

// A parameter a side can take: one that can hold a controller and is a
// number, with the words its list entry shows.
struct WireChoice {
    IParamBlock2* block = nullptr;
    int sub = -1;
    std::string text;
    bool shown = false;  // the rollout shows it now
    bool live = false;   // ... as a field that takes input
    RECT place{};        // where its control lies in its block's rollout
    bool hasPlace = false;
};

// The name the dialog gives the object holding `block`: the one every host
// message gives it (its name in a graph editor with the node holding it, as
// the status line names it), else the name function of the maps.
std::string WireObjectName(IParamBlock2* block) {
    auto* owner = dynamic_cast<ReferenceTarget*>(block->GetOwner());
    if (!owner) return "(no object)";
    std::string name = ShownObjectNameForUser(owner);
    // Where no shown name is given (no core installed the function, or it
    // names this object by nothing) the words fall back to the class; the
    // maps' name function may know better.
    if (name.empty() || name == "?" || name == ObjectNameForUser(owner)) name = ParamMapObjectName(owner);
    return name.empty() || name == "None" ? std::string("(no object)") : name;
}

// "Float_Value" reads "Float Value".
std::string ReadableName(IParamBlock2* block, int sub) {
    std::string name = block->SubAnimName(sub).data();
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// Every parameter of the blocks of `block`'s owner (or of `block` alone when
// it has none) that a wire can carry: the ones the rollouts show first, in
// reading order and by their labels, then the hidden ones by name, marked.
std::vector<WireChoice> WireChoicesOf(IParamBlock2* block) {
    std::vector<IParamBlock2*> blocks;
    if (ReferenceMaker* owner = block->GetOwner())
        for (int i = 0; i < owner->NumParamBlocks(); ++i)
            if (IParamBlock2* pb = owner->GetParamBlock(i); pb && pb->GetOwner() == owner) blocks.push_back(pb);
    if (std::find(blocks.begin(), blocks.end(), block) == blocks.end()) blocks.insert(blocks.begin(), block);
    std::vector<WireChoice> shown, hidden;
    for (IParamBlock2* pb : blocks) {
        auto wireable = [pb](int sub) {
            const ParamID id = pb->AnimNumToParamID(sub);
            return id >= 0 && IsNumericParamType(pb->GetParameterType(id));
        };
        std::vector<bool> listed(size_t(std::max(0, pb->NumSubs())), false);
        const std::vector<RolloutParam> rollout = DescribeRollout(pb);
        for (const RolloutParam& r : rollout) {
            if (r.sub < 0 || r.sub >= int(listed.size()) || listed[size_t(r.sub)] || !wireable(r.sub)) continue;
            listed[size_t(r.sub)] = true;
            WireChoice c{pb, r.sub, r.label, r.shown, r.enabled, r.place, true};
            if (r.shown && !r.label.empty()) {
                shown.push_back(c);
            } else {
                c.text = ReadableName(pb, r.sub) + (r.shown ? "" : " (hidden)");
                (r.shown ? shown : hidden).push_back(c);
            }
        }
        // A block without a rollout hides nothing: its parameters go by their own names.
        for (int sub = 0; sub < int(listed.size()); ++sub)
            if (!listed[size_t(sub)] && wireable(sub))
                hidden.push_back(WireChoice{
                    pb,
                    sub,
                    rollout.empty() ? std::string(pb->SubAnimName(sub).data()) : ReadableName(pb, sub) + " (hidden)",
                    false,
                    false,
                    {},
                    false});
    }
    // Two shown fields with the same label (rows under one group box) are
    // told apart by their names.
    for (WireChoice& c : shown) {
        const auto same =
            std::count_if(shown.begin(), shown.end(), [&](const WireChoice& o) { return o.text == c.text; });
        if (same > 1) c.text += " (" + ReadableName(c.block, c.sub) + ")";
    }
    shown.insert(shown.end(), hidden.begin(), hidden.end());
    return shown;
}

// Where a side starts: the named parameter when the rollout shows it as a
// live field (or as a field a wire drives); else the live field shown in its
// place (another kind's field in the same spot); else the rollout's first
// live field; else the named one as it is.
size_t StartChoice(const std::vector<WireChoice>& choices, IParamBlock2* block, int sub) {
    size_t named = choices.size();
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].block == block && choices[i].sub == sub) named = i;
    if (named == choices.size()) return 0;
    const WireChoice& n = choices[named];
    const bool wired = dynamic_cast<ParamWireControl*>(block->GetController(block->AnimNumToParamID(sub))) != nullptr;
    if (n.shown && (n.live || wired)) return named;
    if (n.hasPlace) {
        for (size_t i = 0; i < choices.size(); ++i) {
            const WireChoice& c = choices[i];
            RECT meet{};
            if (c.block == block && c.live && c.hasPlace && IntersectRect(&meet, &c.place, &n.place)) return i;
        }
    }
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].live) return i;
    return named;
}

// A choice's controller.
Control* ChoiceCtrl(const WireChoice& c) {
    const ParamID id = c.block ? c.block->AnimNumToParamID(c.sub) : ParamID(-1);
    return id >= 0 ? c.block->GetController(id) : nullptr;
}

// Whether one of the two choices follows the other through a wire.
bool WiredPair(const WireChoice& a, const WireChoice& b) {
    Control *ca = ChoiceCtrl(a), *cb = ChoiceCtrl(b);
    auto* wa = dynamic_cast<ParamWireControl*>(ca);
    auto* wb = dynamic_cast<ParamWireControl*>(cb);
    return ca && cb && ((wb && wb->Source() == ca) || (wa && wa->Source() == cb));
}

// Where the two sides start: where a wire joins them (the named pair when
// it is one, else the first pair a wire joins, shown fields first); else
// each side on its own: the named parameter when it follows a wire, else
// the first shown field that does, else StartChoice.
void StartChoices(const std::vector<WireChoice>& a, IParamBlock2* blockA, int subA, const std::vector<WireChoice>& b,
                  IParamBlock2* blockB, int subB, size_t& chosenA, size_t& chosenB) {
    chosenA = StartChoice(a, blockA, subA);
    chosenB = StartChoice(b, blockB, subB);
    auto named = [](const std::vector<WireChoice>& list, IParamBlock2* block, int sub) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].block == block && list[i].sub == sub) return i;
        return list.size();
    };
    const size_t na = named(a, blockA, subA), nb = named(b, blockB, subB);
    if (na < a.size() && nb < b.size() && WiredPair(a[na], b[nb])) {
        chosenA = na, chosenB = nb;
        return;
    }
    for (bool shownOnly : {true, false})
        for (size_t i = 0; i < a.size(); ++i)
            for (size_t j = 0; j < b.size(); ++j)
                if ((!shownOnly || (a[i].shown && b[j].shown)) && WiredPair(a[i], b[j])) {
                    chosenA = i, chosenB = j;
                    return;
                }
    auto wiredField = [](const std::vector<WireChoice>& list, size_t start, size_t n) {
        if (n < list.size() && dynamic_cast<ParamWireControl*>(ChoiceCtrl(list[n]))) return n;
        if (start < list.size() && dynamic_cast<ParamWireControl*>(ChoiceCtrl(list[start]))) return start;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].shown && dynamic_cast<ParamWireControl*>(ChoiceCtrl(list[i]))) return i;
        return start;
    };
    chosenA = wiredField(a, chosenA, na);
    chosenB = wiredField(b, chosenB, nb);
}

// Posted to the dialog after a change: read the lists again.
constexpr UINT kWireDlgRefreshLists = WM_APP + 40;

class ParamWireDialog;
std::vector<ParamWireDialog*>& OpenWireDialogList() {
    static std::vector<ParamWireDialog*> list;
    return list;
}

class ParamWireDialog : public ParamBlockWatcher {
public:
    ParamWireDialog(WireSide a, WireSide b) : a_(a), b_(b), namedA_(a), namedB_(b) {
        HoldSuspendGuard guard;
        ReplaceReference(0, a.block, FALSE);
        ReplaceReference(1, b.block, FALSE);
    }
    ~ParamWireDialog() override { DropBlocks(); }

    // Whether the dialog was opened for these two (the lists may show others now).
    bool Shows(const WireSide& a, const WireSide& b) const {
        return a.block == namedA_.block && a.sub == namedA_.sub && b.block == namedB_.block && b.sub == namedB_.sub;
    }
    HWND Window() const { return hwnd_; }
    ParamWireDialogSides Sides() const { return {a_.block, a_.sub, b_.block, b_.sub}; }

    bool Open() {
        static const DialogTemplate tmpl = WireDialogTemplate();
        hwnd_ = CreateDialogIndirectParam(nullptr, &tmpl, ui::HostMainWindow(), &ParamWireDialog::Proc,
                                          reinterpret_cast<LPARAM>(this));
        return hwnd_ != nullptr;
    }

    // Reference maker.
    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? a_.block : i == 1 ? b_.block : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0) a_.block = dynamic_cast<IParamBlock2*>(t);
        if (i == 1) b_.block = dynamic_cast<IParamBlock2*>(t);
    }
    RefResult NotifyRefChanged(Interval, RefTargetHandle, PartID&, RefMessage message) override {
        if (message == REFMSG_TARGET_DELETED) {
            // The block itself goes (its owner deleted it outright): the
            // reference system clears the slot; the dialog closes.
            closing_ = true;
            if (hwnd_) DestroyWindow(hwnd_);
            return REF_SUCCEED;
        }
        if (message == REFMSG_CHANGE && !closing_) {
            Show();
            // What the rollouts show may have changed with it.
            if (hwnd_ && !listsPending_) listsPending_ = PostMessage(hwnd_, kWireDlgRefreshLists, 0, 0) != FALSE;
        }
        return REF_SUCCEED;
    }
    void BlockOwnerGone(IParamBlock2*) override {
        // Called while the owner's release of the block is under way: the
        // references go without deleting the block (the release deletes it),
        // then the window, which deletes this object.
        closing_ = true;
        DropBlocks();
        if (hwnd_) DestroyWindow(hwnd_);
    }

private:
    void DropBlocks() {
        HoldSuspendGuard guard;
        for (int i = 0; i < 2; ++i)
            if (GetReference(i)) ReplaceReference(i, nullptr, FALSE);
        // References that the loop above did not clear (a block deleted under us).
        a_.block = b_.block = nullptr;
    }

    static INT_PTR Proc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ParamWireDialog*>(GetWindowLongPtr(dlg, DWLP_USER));
        if (msg == WM_INITDIALOG) {
            self = reinterpret_cast<ParamWireDialog*>(lParam);
            SetWindowLongPtr(dlg, DWLP_USER, lParam);
            self->hwnd_ = dlg;
            self->Init();
            return TRUE;
        }
        if (!self) return FALSE;
        switch (msg) {
            case kWireDlgRefreshLists:
                self->listsPending_ = false;
                if (!self->closing_) self->FillLists(false);
                return TRUE;
            case WM_COMMAND:
                switch (LOWORD(wParam)) {
                    case IDOK:
                        self->Connect();
                        return TRUE;
                    case kWireDlgDisconnect:
                        self->Disconnect();
                        return TRUE;
                    case IDCANCEL:
                        DestroyWindow(dlg);
                        return TRUE;
                    case kWireDlgParamA:
                    case kWireDlgParamB:
                        if (HIWORD(wParam) == CBN_SELCHANGE) self->Choose(LOWORD(wParam) == kWireDlgParamA);
                        return TRUE;
                    case kWireDlgAtoB:
                    case kWireDlgBtoA:
                    case kWireDlgBoth:
                        if (HIWORD(wParam) == BN_CLICKED) {
                            self->SetMessage(kBothWaysNote);
                            self->EnableControls();
                        }
                        return TRUE;
                    default:
                        return FALSE;
                }
            case WM_DESTROY: {
                SetWindowLongPtr(dlg, DWLP_USER, 0);
                auto& list = OpenWireDialogList();
                list.erase(std::remove(list.begin(), list.end(), self), list.end());
                self->hwnd_ = nullptr;
                delete self;
                return FALSE;
            }
            default:
                return FALSE;
        }
    }

    void Init() {
        // Each side starts on the field its rollout shows in place of the
        // named parameter when that one is hidden.
        FillLists(true);
        // A parameter wired to itself can only loop: the direction offered
        // first is the one a wire already takes, else A drives B.
        int dir = WireBetween(b_, a_) && !WireBetween(a_, b_) ? kWireDlgBtoA : kWireDlgAtoB;
        CheckRadioButton(hwnd_, kWireDlgAtoB, kWireDlgBoth, dir);
        shownExprA_.assign(1, '\x01');  // nothing shown yet
        shownExprB_ = shownExprA_;
        Show();
        if (SameParameter())
            SetMessage("A and B are the same parameter: a parameter cannot drive itself.");
        else
            SetMessage(kBothWaysNote);
    }

    bool SameParameter() const { return a_.block == b_.block && a_.sub == b_.sub; }

    // Fills both lists from the rollouts as they are now. At the start each
    // side moves to where it starts (StartChoice); afterwards each keeps the
    // parameter it has, under the words the rollout now gives it.
    void FillLists(bool start) {
        if (!hwnd_ || !a_.block || !b_.block) return;
        std::vector<WireChoice> freshA = WireChoicesOf(a_.block), freshB = WireChoicesOf(b_.block);
        size_t startA = freshA.size(), startB = freshB.size();
        if (start) StartChoices(freshA, a_.block, a_.sub, freshB, b_.block, b_.sub, startA, startB);
        for (bool sideA : {true, false}) {
            WireSide& side = sideA ? a_ : b_;
            std::vector<WireChoice>& choices = sideA ? choicesA_ : choicesB_;
            std::vector<WireChoice> fresh = std::move(sideA ? freshA : freshB);
            size_t chosen = fresh.size();
            if (start) {
                chosen = sideA ? startA : startB;
            } else {
                for (size_t i = 0; i < fresh.size(); ++i)
                    if (fresh[i].block == side.block && fresh[i].sub == side.sub) chosen = i;
            }
            HWND list = GetDlgItem(hwnd_, sideA ? kWireDlgParamA : kWireDlgParamB);
            const bool same =
                fresh.size() == choices.size() &&
                std::equal(fresh.begin(), fresh.end(), choices.begin(), [](const WireChoice& x, const WireChoice& y) {
                    return x.block == y.block && x.sub == y.sub && x.text == y.text;
                });
            choices = std::move(fresh);
            if (!same) {
                SendMessage(list, CB_RESETCONTENT, 0, 0);
                for (const WireChoice& c : choices)
                    SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.text.c_str()));
            }
            if (chosen < choices.size()) {
                SendMessage(list, CB_SETCURSEL, WPARAM(chosen), 0);
                if (start) MoveSide(sideA, choices[chosen].block, choices[chosen].sub);
            }
        }
    }

    // The side now shows parameter `sub` of `block` (a block of the same object).
    void MoveSide(bool sideA, IParamBlock2* block, int sub) {
        WireSide& side = sideA ? a_ : b_;
        if (side.block != block) {
            HoldSuspendGuard guard;
            ReplaceReference(sideA ? 0 : 1, block, FALSE);
        }
        side.block = block;
        side.sub = sub;
    }

    // The person chose another parameter in a side's list.
    void Choose(bool sideA) {
        if (closing_ || !a_.block || !b_.block) return;
        const std::vector<WireChoice>& choices = sideA ? choicesA_ : choicesB_;
        const LRESULT i = SendDlgItemMessage(hwnd_, sideA ? kWireDlgParamA : kWireDlgParamB, CB_GETCURSEL, 0, 0);
        if (i < 0 || size_t(i) >= choices.size()) return;
        MoveSide(sideA, choices[size_t(i)].block, choices[size_t(i)].sub);
        Show();
        SetMessage(SameParameter() ? std::string("A and B are the same parameter: a parameter cannot drive itself.")
                                   : WireStateWords());
    }

    // Shows names, values and wires as the blocks hold them now.
    void Show() {
        if (!hwnd_ || !a_.block || !b_.block) return;
        SetDlgItemText(hwnd_, kWireDlgNameA, ("A: " + ParameterName(a_.block, a_.sub, false)).c_str());
        SetDlgItemText(hwnd_, kWireDlgNameB, ("B: " + ParameterName(b_.block, b_.sub, false)).c_str());
        SetDlgItemText(hwnd_, kWireDlgValueA, ValueText(a_).c_str());
        SetDlgItemText(hwnd_, kWireDlgValueB, ValueText(b_).c_str());
        ParamWireControl* toB = WireBetween(a_, b_);
        ParamWireControl* toA = WireBetween(b_, a_);
        SetDlgItemText(hwnd_, kWireDlgStateA, State(a_, toA).c_str());
        SetDlgItemText(hwnd_, kWireDlgStateB, State(b_, toB).c_str());
        // Read after the values above, so it tells how those were evaluated.
        SetDlgItemText(hwnd_, kWireDlgEvalA, Evaluation(a_).c_str());
        SetDlgItemText(hwnd_, kWireDlgEvalB, Evaluation(b_).c_str());
        // An expression field shows the wire's expression, or the source's
        // name as an expression writes it (follow it as it is; a name with
        // a space or a sign is quoted); it is written only when that
        // changes, so text being typed survives unrelated changes.
        std::string exprB = toB ? toB->Expression() : WireExpression::NameText(a_.InternalName());
        std::string exprA = toA ? toA->Expression() : WireExpression::NameText(b_.InternalName());
        if (exprB != shownExprB_) SetDlgItemText(hwnd_, kWireDlgExprB, (shownExprB_ = exprB).c_str());
        if (exprA != shownExprA_) SetDlgItemText(hwnd_, kWireDlgExprA, (shownExprA_ = exprA).c_str());
        // Words about wires that a change elsewhere made or cut since they
        // were said give way to words about the wires there are now.
        if (toB != saidToB_ || toA != saidToA_) {
            const bool cut = (saidToB_ && !toB) || (saidToA_ && !toA);
            SetMessage(cut ? "A change elsewhere removed the wire: " + WireStateWords() : WireStateWords());
        }
        EnableControls();
    }

    // The wires between A and B, in words.
    std::string WireStateWords() const {
        const bool toB = WireBetween(a_, b_) != nullptr, toA = WireBetween(b_, a_) != nullptr;
        if (toB) return "B follows A.";
        if (toA) return "A follows B.";
        return "A and B are not wired to each other.";
    }

    // "Object: Label" of a parameter, the label as a side's list shows it.
    // A parameter of neither list is named from its rollout when
    // `readRollout` (not while a change is being told: that copy of the
    // rollout may not be made then), else by its own name.
    std::string ParameterName(IParamBlock2* block, int sub, bool readRollout) const {
        const std::string object = WireObjectName(block);
        for (const std::vector<WireChoice>* list : {&choicesA_, &choicesB_})
            for (const WireChoice& c : *list)
                if (c.block == block && c.sub == sub) return object + ": " + c.text;
        if (readRollout)
            for (const WireChoice& c : WireChoicesOf(block))
                if (c.block == block && c.sub == sub) return object + ": " + c.text;
        return object + ": " + ReadableName(block, sub);
    }

    // The parameter whose controller `source` is, named; "another parameter" when no block holds it.
    std::string SourceName(Control* source, bool readRollout) const {
        for (int i = 0; source && i < source->NumDependents(); ++i) {
            auto* pb = dynamic_cast<IParamBlock2*>(source->GetDependent(i));
            for (int sub = 0; pb && sub < pb->NumSubs(); ++sub) {
                const ParamID id = pb->AnimNumToParamID(sub);
                if (id >= 0 && pb->GetController(id) == source) return ParameterName(pb, sub, readRollout);
            }
        }
        return "another parameter";
    }

    std::string State(const WireSide& side, ParamWireControl* fromOther) const {
        if (fromOther) return "Wired: " + std::string(fromOther->Expression());
        if (auto* wire = dynamic_cast<ParamWireControl*>(side.Ctrl()))
            return "Follows " + SourceName(wire->Source(), false);
        return "Not wired";
    }

    // How the wire driving side (from B or from elsewhere) last evaluated:
    // empty when nothing drives it.
    static std::string Evaluation(const WireSide& side) {
        auto* wire = dynamic_cast<ParamWireControl*>(side.Ctrl());
        if (!wire) return std::string();
        if (wire->LastEvaluationOK()) return std::string("Last evaluation: good.");
        std::string text("Last evaluation failed (");
        text += wire->LastEvaluationError();
        text += "): keeps its last good value, ";
        text += NumberText(wire->LastGoodValue());
        text += ".";
        return text;
    }

    int Direction() const {
        int d = ui::FirstCheckedInGroup(hwnd_, kWireDlgAtoB);
        return d > 0 ? d : kWireDlgAtoB;
    }

    void EnableControls() {
        int dir = Direction();
        EnableWindow(GetDlgItem(hwnd_, kWireDlgExprB), dir != kWireDlgBtoA);
        EnableWindow(GetDlgItem(hwnd_, kWireDlgExprA), dir != kWireDlgAtoB);
        EnableWindow(GetDlgItem(hwnd_, kWireDlgDisconnect), WireBetween(a_, b_) || WireBetween(b_, a_));
    }

    // The message line; it remembers the wires there were when it spoke.
    void SetMessage(const std::string& text) {
        SetDlgItemText(hwnd_, kWireDlgMessage, text.c_str());
        saidToB_ = a_.block && b_.block ? WireBetween(a_, b_) : nullptr;
        saidToA_ = a_.block && b_.block ? WireBetween(b_, a_) : nullptr;
    }

    // ": " and the latest warning logged since `from` entries, or ".".
    static std::string LoggedReason(unsigned long long from) {
        const HostLog& log = GetHostLog();
        const auto& entries = log.Entries();
        const size_t fresh = size_t(std::min<unsigned long long>(log.Logged() - from, entries.size()));
        for (size_t k = 0; k < fresh; ++k)
            if (const LogRecord& e = entries[entries.size() - 1 - k]; e.type & (SYSLOG_WARN | SYSLOG_ERROR))
                return ": " + e.text;
        return ".";
    }

    // The reason source cannot drive target through expr, or "" when it can.
    std::string Refusal(const WireSide& source, const WireSide& target, const char* targetLabel,
                        const std::string& expr) const {
        if (!source.Numeric() || !target.Numeric()) return "Only number parameters can be wired.";
        if (source.block == target.block && source.sub == target.sub)
            return "A and B are the same parameter: a parameter cannot drive itself.";
        if (FollowsTarget(source, target))
            return std::string(targetLabel) + " already drives " + (targetLabel[0] == 'A' ? "B" : "A") +
                   ": wiring it back would loop. Disconnect first.";
        // Wrong at every value is refused; wrong only at some values is the
        // wire's business (it keeps its last good value there).
        std::string name = source.InternalName();
        std::string error;
        if (!WireExpression::Check(
                expr, [&](std::string_view n) { return n == name; }, &error))
            return std::string(targetLabel) + "'s expression is not valid (" + error + "). It may use numbers, " +
                   (name.empty() ? std::string("the source's name") : WireExpression::NameText(name)) +
                   ", + - * / and parentheses.";
        // An integer the wire could not carry at the source's value now
        // (past 16777216, or past an int) is refused here, with the reason,
        // as the wiring manager refuses it.
        std::string why;
        if (!WireCanCarry(source.block, source.Id(), target.block, target.Id(), expr, &why))
            return std::string(targetLabel) + " cannot follow " + (targetLabel[0] == 'A' ? "B" : "A") + ": " + why +
                   ". Nothing was wired.";
        return "";
    }

    void Connect() {
        if (closing_ || !a_.block || !b_.block) return;
        int dir = Direction();
        if (dir == kWireDlgBoth) {
            // Not offered (the button is disabled); checked from outside, still refused.
            SetMessage(kBothWaysNote);
            return;
        }
        const bool aDrives = dir == kWireDlgAtoB;
        const WireSide& source = aDrives ? a_ : b_;
        const WireSide& target = aDrives ? b_ : a_;
        std::string expr = DialogText(hwnd_, aDrives ? kWireDlgExprB : kWireDlgExprA);
        std::string refusal = Refusal(source, target, aDrives ? "B" : "A", expr);
        if (!refusal.empty()) {
            SetMessage(refusal);
            return;
        }
        // A wire the target follows now is replaced only when the person says so.
        if (auto* old = dynamic_cast<ParamWireControl*>(target.Ctrl())) {
            const std::string tl = aDrives ? "B" : "A", sl = aDrives ? "A" : "B";
            const std::string oldSource = SourceName(old->Source(), true);
            const std::string question = tl + " (" + ParameterName(target.block, target.sub, true) + ") follows " +
                                         oldSource + " now, as " + old->Expression() +
                                         ". Connect replaces that wire: " + tl + " will follow " + sl + " (" +
                                         ParameterName(source.block, source.sub, true) + ") as " + expr + " instead.";
            if (MessageBox(hwnd_, question.c_str(), "Replace Wire", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
                SetMessage("Nothing was changed: " + tl + " still follows " + oldSource + ".");
                return;
            }
            if (closing_ || !a_.block || !b_.block) return;
        }
        const unsigned long long logged = GetHostLog().Logged();
        theHold.Begin();
        bool ok = GetParamWireMgr()->Connect(source.block, source.sub, target.block, target.sub, expr.c_str());
        if (ok) {
            theHold.Accept("Wire Parameters");
        } else {
            theHold.Cancel();
        }
        // A refusal the manager or a block gave in words (a source value no
        // wire's controller holds) is told here, where the person asked.
        SetMessage(ok ? std::string(aDrives ? "B" : "A") + " now follows " + (aDrives ? "A" : "B") + "."
                      : "The wire could not be made" + LoggedReason(logged));
        Show();
    }

    void Disconnect() {
        if (closing_ || !a_.block || !b_.block) return;
        ParamWireControl* toB = WireBetween(a_, b_);
        ParamWireControl* toA = WireBetween(b_, a_);
        if (!toA && !toB) {
            SetMessage("A and B are not wired to each other.");
            return;
        }
        theHold.Begin();
        bool ok = true;
        for (ParamWireControl* w : {toB, toA})
            if (w) ok = GetParamWireMgr()->Disconnect(w) && ok;
        theHold.Accept("Unwire Parameters");
        SetMessage(ok ? "Disconnected: each parameter keeps its value." : "The wire could not be removed.");
        Show();
    }

    WireSide a_, b_;
    // The two the dialog was opened for.
    WireSide namedA_, namedB_;
    std::vector<WireChoice> choicesA_, choicesB_;
    HWND hwnd_ = nullptr;
    bool closing_ = false;
    bool listsPending_ = false;
    std::string shownExprA_, shownExprB_;
    // The wires there were when the message line last spoke.
    ParamWireControl* saidToB_ = nullptr;
    ParamWireControl* saidToA_ = nullptr;
};

bool SideOf(ReferenceTarget* t, int sub, WireSide& side) {
    side.block = dynamic_cast<IParamBlock2*>(t);
    side.sub = sub;
    return side.block && side.Id() >= 0;
}

}  // namespace

HWND OpenParamWireDialog(ReferenceTarget* a, int subA, ReferenceTarget* b, int subB) {
    WireSide sa, sb;
    if (!SideOf(a, subA, sa) || !SideOf(b, subB, sb)) return nullptr;
    for (ParamWireDialog* d : OpenWireDialogList()) {
        if (d->Shows(sa, sb) && d->Window()) {
            SetActiveWindow(d->Window());
            return d->Window();
        }
    }
    auto* dialog = new ParamWireDialog(sa, sb);
    OpenWireDialogList().push_back(dialog);
    if (!dialog->Open()) {
        auto& list = OpenWireDialogList();
        list.erase(std::remove(list.begin(), list.end(), dialog), list.end());
        delete dialog;
        return nullptr;
    }
    return dialog->Window();
}

std::vector<HWND> OpenParamWireDialogs() {
    std::vector<HWND> out;
    for (ParamWireDialog* d : OpenWireDialogList())
        if (d->Window()) out.push_back(d->Window());
    return out;
}

bool GetParamWireDialogSides(HWND dialog, ParamWireDialogSides* sides) {
    for (ParamWireDialog* d : OpenWireDialogList()) {
        if (d->Window() == dialog && dialog) {
            if (sides) *sides = d->Sides();
            return true;
        }
    }
    return false;
}
