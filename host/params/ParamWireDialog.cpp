// The parameter-wiring dialog (see ParamWireDialog.h).
//
// One ParamWireDialog object per open dialog, kept in a process-wide list and
// deleted when its window is destroyed. The object references the two blocks
// as a ParamBlockWatcher (outside any hold, so undo never touches the
// dialog): every change of a block, of a controller in it or of a wire's
// source reaches it as a change message and the dialog shows the state again.
// Which wires connect A and B is read from the blocks each time, never kept:
// a wire drives B from A when B's controller is a ParamWireControl whose
// source is A's controller.
#include "host/params/ParamWireDialog.h"

#include "host/base/Log.h"
#include "host/params/IParamMap2.h"
#include "host/params/ParamWire.h"
#include "host/params/WireExpression.h"
#include "host/ui/Dialog.h"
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
    t.cy = 208;
    auto& it = t.items;
    it.push_back(WireItem(WC_BUTTON, "Parameter A", -1, BS_GROUPBOX, 6, 4, 141, 80));
    it.push_back(WireItem(WC_STATIC, "", kWireDlgNameA, SS_LEFT, 12, 16, 130, 9));
    it.push_back(WireItem(WC_STATIC, "", kWireDlgValueA, SS_LEFT, 12, 28, 130, 9));
    it.push_back(WireItem(WC_STATIC, "", kWireDlgStateA, SS_LEFT, 12, 40, 130, 9));
    it.push_back(WireItem(WC_STATIC, "", kWireDlgEvalA, SS_LEFT, 12, 51, 130, 27));
    it.push_back(WireItem(WC_BUTTON, "Parameter B", -1, BS_GROUPBOX, 153, 4, 141, 80));
    it.push_back(WireItem(WC_STATIC, "", kWireDlgNameB, SS_LEFT, 159, 16, 130, 9));
    it.push_back(WireItem(WC_STATIC, "", kWireDlgValueB, SS_LEFT, 159, 28, 130, 9));
    it.push_back(WireItem(WC_STATIC, "", kWireDlgStateB, SS_LEFT, 159, 40, 130, 9));
    it.push_back(WireItem(WC_STATIC, "", kWireDlgEvalB, SS_LEFT, 159, 51, 130, 27));
    it.push_back(WireItem(WC_BUTTON, "Direction", -1, BS_GROUPBOX, 6, 88, 288, 26));
    it.push_back(
        WireItem(WC_BUTTON, "A drives B", kWireDlgAtoB, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14, 99, 80, 10));
    it.push_back(WireItem(WC_BUTTON, "B drives A", kWireDlgBtoA, BS_AUTORADIOBUTTON, 110, 99, 80, 10));
    // Offered for what it would mean, never enabled: see kBothWaysNote.
    it.push_back(WireItem(WC_BUTTON, "Both ways", kWireDlgBoth, BS_AUTORADIOBUTTON | WS_DISABLED, 206, 99, 80, 10));
    it.push_back(WireItem(WC_STATIC, "B's expression (of A):", -1, SS_LEFT, 6, 122, 84, 9));
    it.push_back(
        WireItem(WC_EDIT, "", kWireDlgExprB, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 92, 120, 202, 12));
    it.push_back(WireItem(WC_STATIC, "A's expression (of B):", -1, SS_LEFT, 6, 138, 84, 9));
    it.push_back(WireItem(WC_EDIT, "", kWireDlgExprA, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 92, 136, 202, 12));
    it.push_back(WireItem(WC_STATIC, "", kWireDlgMessage, SS_LEFT, 6, 154, 288, 28));
    it.push_back(WireItem(WC_BUTTON, "Connect", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 120, 188, 54, 14));
    it.push_back(WireItem(WC_BUTTON, "Disconnect", kWireDlgDisconnect, BS_PUSHBUTTON | WS_TABSTOP, 180, 188, 54, 14));
    it.push_back(WireItem(WC_BUTTON, "Close", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 240, 188, 54, 14));
    return t;
}

class ParamWireDialog;
std::vector<ParamWireDialog*>& OpenWireDialogList() {
    static std::vector<ParamWireDialog*> list;
    return list;
}

class ParamWireDialog : public ParamBlockWatcher {
public:
    ParamWireDialog(WireSide a, WireSide b) : a_(a), b_(b) {
        HoldSuspendGuard guard;
        ReplaceReference(0, a.block, FALSE);
        ReplaceReference(1, b.block, FALSE);
    }
    ~ParamWireDialog() override { DropBlocks(); }

    bool Shows(const WireSide& a, const WireSide& b) const {
        return a.block == a_.block && a.sub == a_.sub && b.block == b_.block && b.sub == b_.sub;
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
        if (message == REFMSG_CHANGE && !closing_) Show();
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
        // A parameter wired to itself can only loop: the direction offered
        // first is the one a wire already takes, else A drives B.
        int dir = WireBetween(b_, a_) && !WireBetween(a_, b_) ? kWireDlgBtoA : kWireDlgAtoB;
        CheckRadioButton(hwnd_, kWireDlgAtoB, kWireDlgBoth, dir);
        shownExprA_.assign(1, '\x01');  // nothing shown yet
        shownExprB_ = shownExprA_;
        Show();
        if (a_.block == b_.block && a_.sub == b_.sub)
            SetMessage("A and B are the same parameter: a parameter cannot drive itself.");
        else
            SetMessage(kBothWaysNote);
    }

    // Shows names, values and wires as the blocks hold them now.
    void Show() {
        if (!hwnd_ || !a_.block || !b_.block) return;
        SetDlgItemText(hwnd_, kWireDlgNameA, ("A: " + Name(a_)).c_str());
        SetDlgItemText(hwnd_, kWireDlgNameB, ("B: " + Name(b_)).c_str());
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
        // plain name (follow it as it is); it is written only when that
        // changes, so text being typed survives unrelated changes.
        std::string exprB = toB ? toB->Expression() : a_.InternalName();
        std::string exprA = toA ? toA->Expression() : b_.InternalName();
        if (exprB != shownExprB_) SetDlgItemText(hwnd_, kWireDlgExprB, (shownExprB_ = exprB).c_str());
        if (exprA != shownExprA_) SetDlgItemText(hwnd_, kWireDlgExprA, (shownExprA_ = exprA).c_str());
        EnableControls();
    }

    static std::string Name(const WireSide& side) {
        std::string object = ParamMapObjectName(dynamic_cast<ReferenceTarget*>(side.block->GetOwner()));
        if (object.empty() || object == "None") object = "(no object)";
        return object + ": " + side.block->SubAnimName(side.sub).data();
    }

    static std::string State(const WireSide& side, ParamWireControl* fromOther) {
        if (fromOther) return "Wired: " + std::string(fromOther->Expression());
        if (dynamic_cast<ParamWireControl*>(side.Ctrl())) return "Wired to another parameter";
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

    void SetMessage(const std::string& text) { SetDlgItemText(hwnd_, kWireDlgMessage, text.c_str()); }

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
        if (!WireExpression::Check(expr, [&](std::string_view n) { return n == name; }, &error))
            return std::string(targetLabel) + "'s expression is not valid (" + error + "). It may use numbers, " +
                   (name.empty() ? std::string("the source's name") : name) + ", + - * / and parentheses.";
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
    HWND hwnd_ = nullptr;
    bool closing_ = false;
    std::string shownExprA_, shownExprB_;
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
