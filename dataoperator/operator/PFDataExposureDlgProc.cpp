// The exposed-parameters rollout (see PFDataExposureDlgProc.h).
#include "dataoperator/operator/PFDataExposureDlgProc.h"

#include <algorithm>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "core/ICVNDataExposure.h"
#include "core/IPDViewItem.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/operator/ExposureControls.h"
#include "dataoperator/operator/ExposureRules.h"
#include "dataoperator/operator/PFDataOperator.h"
#include "dataoperator/operator/RolloutLayout.h"
#include "host/base/Resources.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamWire.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"

namespace RADudeda {

namespace EC = ExposureControls;

namespace {

// Runs the rollout of exposed parameters from one shared pool of controls, which thirty dialog
// templates repeat at growing heights. Command 101 measures the fresh controls once, computes
// where each entry's controls go, then moves, fills and shows them and hides the rest. Command 102
// computes the same layout again, but only to learn which control belongs to which entry, and then
// sets enabling, spinner limits and string button texts. Button clicks leave as reference messages
// of the parameter block. The measures and the count of open rollouts are shared by all rollouts,
// and measuring has to come before the first move, since moving changes the sizes being read.
constexpr RefMessage kExposeRolloutOpened = 80815;
// The message ranges touch each other: six node buttons take 80825 to 80830, so the next base is
// 80831, and each later base leaves room for two. A seventh node button would collide with the
// first node list's message.
constexpr RefMessage kPickNodeSlot = 80825;      // + k, node button k
constexpr RefMessage kAddToNodeList = 80831;     // + k
constexpr RefMessage kNodeListByList = 80833;    // + k
constexpr RefMessage kPickString = 80835;        // + k
constexpr RefMessage kStringListByList = 80837;  // + k
constexpr RefMessage kRemoveListedRow = 80839;   // + k, the row as part
// These two arrive as the id of a WM_COMMAND and are compared before the control ids, so no
// control of the rollout may use 101 or 102.
constexpr WPARAM kExposeRebuild = 101;
constexpr WPARAM kExposeRefresh = 102;
// A list slot (109 to 116) holds the values 0 to 7, one per item of its list.
constexpr int kListSlotChoices = 8;

// Raised in WM_INITDIALOG and lowered in WM_DESTROY, so the two cases must stay paired.
int g_openExposureRollouts = 0;
// All zero until MeasureTemplate has run; a layout computed before that works with zero sizes.
ExposureMeasures g_exposureMeasures;
bool g_exposureMeasured = false;

// ---- the thirty templates ----

DialogItemTemplate ExposeCtl(const char* cls, const char* text, int id, DWORD style, short x, short y, short cx,
                             short cy) {
    // WS_CHILD is added here for all controls. WS_VISIBLE is not, as ApplyLayout does the showing.
    return DialogItemTemplate{cls, text, id, style | WS_CHILD, 0, x, y, cx, cy};
}

// Every control of the rollout once; the layout places and shows them.
DialogTemplate ExposureTemplate(int index) {
    DialogTemplate d;
    d.style = WS_CHILD | DS_SETFONT;
    d.cx = 108;
    // The height grows by 15 units per template: index 0 gives 32 and index 29 gives 467.
    d.cy = short(32 + 15 * index);
    auto& items = d.items;
    // The reference box sits at the left edge and spans the full width of 108, so MeasureTemplate
    // can take it as the origin for horizontal offsets. RebuildLayout hides it afterwards.
    items.push_back(ExposeCtl(WC_BUTTON, "Multiple Choice:", EC::kReferenceBox, BS_GROUPBOX, 0, 0, 108, 30));
    // The y of 0 here and below is a placeholder, since ApplyLayout moves each control it uses.
    // The sizes do matter, because the first control of a pool is measured for the layout.
    for (int id : EC::kGroupBoxes) items.push_back(ExposeCtl(WC_BUTTON, "", id, BS_GROUPBOX, 2, 0, 104, 30));
    for (int id : EC::kLabels) items.push_back(ExposeCtl(WC_STATIC, "", id, 0, 2, 0, 50, 8));
    // Each pair is the edit field (part 0) followed by its spinner (part 1); RefreshControls
    // relies on this order when it looks up part 1 to set limits.
    auto spinners = [&](std::span<const int[2]> pool) {
        for (const int(&pair)[2] : pool) {
            items.push_back(ExposeCtl(CUSTEDITWINDOWCLASS, "", pair[0], WS_TABSTOP, 50, 0, 40, 10));
            items.push_back(ExposeCtl(SPINNERWINDOWCLASS, "", pair[1], 0, 91, 0, 7, 10));
        }
    };
    spinners(EC::kIntSlots);
    spinners(EC::kFloatSlots);
    spinners(EC::kTimeSlots);
    spinners(EC::kWorldSlots);
    spinners(EC::kPercentSlots);
    spinners(EC::kAngleSlots);
    // Check boxes and lists have no id table: their ids run on from the first one, and
    // ExposurePoolControl counts them the same way.
    for (int k = 0; k < 16; ++k)
        items.push_back(ExposeCtl(WC_BUTTON, "", EC::kFirstCheckBox + k, WS_TABSTOP | BS_AUTOCHECKBOX, 4, 0, 100, 8));
    for (int k = 0; k < 8; ++k)
        items.push_back(
            ExposeCtl(WC_COMBOBOX, "", EC::kFirstList + k, WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 50, 0, 54, 12));
    for (int id : EC::kNodeButtons)
        items.push_back(ExposeCtl(CUSTBUTTONWINDOWCLASS, "None", id, WS_TABSTOP, 50, 0, 54, 12));
    // The order within a set is list box, add, by list, remove. MeasureTemplate and DlgProc use
    // the same positions 0 to 3.
    for (const int(&set)[4] : EC::kNodeLists) {
        items.push_back(
            ExposeCtl(WC_LISTBOX, "", set[0], WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 6, 0, 96, 40));
        items.push_back(ExposeCtl(CUSTBUTTONWINDOWCLASS, "Add", set[1], WS_TABSTOP, 6, 0, 28, 12));
        items.push_back(ExposeCtl(WC_BUTTON, "By List", set[2], WS_TABSTOP | BS_PUSHBUTTON, 37, 0, 36, 12));
        items.push_back(ExposeCtl(CUSTBUTTONWINDOWCLASS, "Remove", set[3], WS_TABSTOP, 74, 0, 28, 12));
    }
    for (int id : EC::kStringButtons)
        items.push_back(ExposeCtl(CUSTBUTTONWINDOWCLASS, "None", id, WS_TABSTOP, 50, 0, 54, 12));
    // String lists have three parts, with no separate add button, so remove is part 2 here and not
    // part 3 as in a node list.
    for (const int(&set)[3] : EC::kStringLists) {
        items.push_back(
            ExposeCtl(WC_LISTBOX, "", set[0], WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 6, 0, 96, 40));
        items.push_back(ExposeCtl(WC_BUTTON, "Add By List", set[1], WS_TABSTOP | BS_PUSHBUTTON, 6, 0, 50, 12));
        items.push_back(ExposeCtl(WC_BUTTON, "Remove", set[2], WS_TABSTOP | BS_PUSHBUTTON, 74, 0, 28, 12));
    }
    return d;
}

// Built on the first call and never changed afterwards, so the addresses of its elements stay
// valid for the resource entries that point at them.
const DialogTemplate* ExposureTemplates() {
    static const std::vector<DialogTemplate> templates = [] {
        std::vector<DialogTemplate> t;
        for (int k = 0; k < 30; ++k) t.push_back(ExposureTemplate(k));
        return t;
    }();
    return templates.data();
}

// Calls ExposureTemplates while it is being built, so the templates exist before an entry takes
// their address, whatever the order of static initialisation between files.
const std::vector<ResourceEntry>& ExposureTemplateEntries() {
    static const std::vector<ResourceEntry> entries = [] {
        std::vector<ResourceEntry> e;
        // Template k is listed under name k, so the name table must follow the same order of
        // heights.
        for (int k = 0; k < 30; ++k) e.push_back({RT_DIALOG, kParametersTemplates[k], &ExposureTemplates()[k], 1});
        return e;
    }();
    return entries;
}
const ModuleResources kExposureTemplateResources(ExposureTemplateEntries().data(), ExposureTemplateEntries().size());

// ---- reading the block ----

std::vector<ExposureLayoutEntry> LayoutEntries(IParamBlock2* pb) {
    // The count of kinds decides the number of entries, and the other columns are read at the same
    // index. RebuildLayout and RefreshControls check the block's consistency before they get here.
    std::vector<ExposureLayoutEntry> entries(size_t(pb->Count(kExpKind)));
    for (int i = 0; i < int(entries.size()); ++i) {
        ExposureLayoutEntry& e = entries[size_t(i)];
        e.kind = pb->GetInt(kExpKind, 0, i);
        e.width = pb->GetInt(kExpWidth, 0, i);
        e.offset = pb->GetInt(kExpOffset, 0, i);
        e.height = pb->GetInt(kExpHeight, 0, i);
        if (ICVNDataExposure* x = GetDataExposureInterface(pb->GetReferenceTarget(kExpSource, 0, i)))
            e.choices = std::min(x->NumChoices(), kListSlotChoices);
    }
    return entries;
}

// The rectangle is in screen coordinates, so positions are only usable as differences between two
// controls. A missing control gives an empty rectangle at 0, 0.
RECT WindowRectIn(HWND parent, int id) {
    RECT r{0, 0, 0, 0};
    if (HWND c = GetDlgItem(parent, id)) GetWindowRect(c, &r);
    return r;
}

// Without a map or a block nothing is sent. The part carries either the map's address or a list
// row, depending on the message.
void SendBlockMessage(IParamMap2* map, RefMessage message, PartID part) {
    if (IParamBlock2* pb = map ? map->GetParamBlock() : nullptr) pb->NotifyDependents(FOREVER, part, message);
}

void EnableId(HWND hWnd, int id, bool on) {
    if (HWND c = GetDlgItem(hWnd, id)) EnableWindow(c, on ? TRUE : FALSE);
}

}  // namespace

// Pools of single controls ignore the part. The index is not checked, so callers keep it below
// ExposurePoolSize; an unknown pool gives 0.
int ExposurePoolControl(int pool, int index, int part) {
    switch (pool) {
        case kPoolGroupBox:
            return EC::kGroupBoxes[index];
        case kPoolLabel:
            return EC::kLabels[index];
        case kPoolInt:
            return EC::kIntSlots[index][part];
        case kPoolFloat:
            return EC::kFloatSlots[index][part];
        case kPoolTime:
            return EC::kTimeSlots[index][part];
        case kPoolWorld:
            return EC::kWorldSlots[index][part];
        case kPoolPercent:
            return EC::kPercentSlots[index][part];
        case kPoolAngle:
            return EC::kAngleSlots[index][part];
        case kPoolCheckBox:
            return EC::kFirstCheckBox + index;
        case kPoolList:
            return EC::kFirstList + index;
        case kPoolNodeButton:
            return EC::kNodeButtons[index];
        case kPoolNodeList:
            return EC::kNodeLists[index][part];
        case kPoolStringButton:
            return EC::kStringButtons[index];
        case kPoolStringList:
            return EC::kStringLists[index][part];
        default:
            return 0;
    }
}

namespace {

// Must agree with the width of the id tables, since it sizes and indexes the flag arrays. The
// first test also needs the six spinner pools to be consecutive in the enumeration, from int to
// angle.
int PoolParts(int pool) {
    if (pool >= kPoolInt && pool <= kPoolAngle) return 2;
    if (pool == kPoolNodeList) return 4;
    if (pool == kPoolStringList) return 3;
    return 1;
}

}  // namespace

bool IsFedThroughSwitch(ReferenceTarget* start, ReferenceTarget* target, TimeValue t) {
    if (!start || !target) return false;
    // Relays are followed in a loop; other items branch over their inputs. A
    // graph is acyclic, but a damaged one is walked at most this deep.
    for (int depth = 0; depth < 4096; ++depth) {
        if (start == target) return true;
        ICVNDataExposure* exposure = GetDataExposureInterface(start);
        // The relayed input replaces the item, and the item's other inputs are not looked at. With
        // a Switch that relays A while B is also connected, A is found and B is not, which is what
        // greys B's control. Testing the plain inputs first would find both.
        if (ReferenceTarget* relayed = exposure ? exposure->GetRelayedInputNode(t) : nullptr) {
            start = relayed;
            continue;
        }
        IPDViewItem* item = GetPDViewItemInterface(start);
        if (!item) return false;
        // An unconnected input comes back as null and ends at once in the null test at the top.
        for (int i = 0; i < item->NumInputs(); ++i)
            if (IsFedThroughSwitch(item->GetInputNode(i), target, t)) return true;
        return false;
    }
    return false;
}

// The procedure object has no fields, so one static instance can serve all rollouts; callers must
// not delete it.
PFDataExposureDlgProc* ExposureRolloutProc() {
    static PFDataExposureDlgProc proc;
    return &proc;
}

int PFDataExposureDlgProc::OpenRollouts() { return g_openExposureRollouts; }
const ExposureMeasures& PFDataExposureDlgProc::Measures() { return g_exposureMeasures; }
bool PFDataExposureDlgProc::Measured() { return g_exposureMeasured; }

// Reads the sizes from the first window it is given and does nothing later. That window must still
// have its template layout, which is why RebuildLayout calls this before ApplyLayout.
void PFDataExposureDlgProc::MeasureTemplate(HWND hWnd) {
    if (g_exposureMeasured || !hWnd) return;
    ExposureMeasures& m = g_exposureMeasures;
    const RECT ref = WindowRectIn(hWnd, EC::kReferenceBox);
    // Sizes are the difference of the edges plus 1, so edges at 20 and 100 give 81. Gw alone is
    // the plain difference.
    m.Wref = ref.right - ref.left + 1;
    m.Href = ref.bottom - ref.top + 1;
    const RECT edit = WindowRectIn(hWnd, EC::kIntSlots[0][0]);
    m.Eh = edit.bottom - edit.top + 1;
    const RECT spin = WindowRectIn(hWnd, EC::kIntSlots[0][1]);
    m.Sw = spin.right - spin.left + 1;
    m.Sh = spin.bottom - spin.top + 1;
    const RECT group = WindowRectIn(hWnd, EC::kGroupBoxes[0]);
    m.Gw = group.right - group.left;
    m.Gh = group.bottom - group.top + 1;
    const RECT check = WindowRectIn(hWnd, EC::kFirstCheckBox);
    m.Ch = check.bottom - check.top + 1;
    const RECT list = WindowRectIn(hWnd, EC::kFirstList);
    m.Cw = list.right - list.left + 1;
    m.Ci = list.bottom - list.top + 1;
    const RECT button = WindowRectIn(hWnd, EC::kNodeButtons[0]);
    m.Bw = button.right - button.left + 1;
    m.Bh = button.bottom - button.top + 1;
    const RECT box = WindowRectIn(hWnd, EC::kNodeLists[0][0]);
    // Subtracting the reference box's left edge turns a screen position into an offset within the
    // rollout, independent of where the window stands.
    m.Lx = box.left - ref.left;
    m.Lw = box.right - box.left + 1;
    const RECT add = WindowRectIn(hWnd, EC::kNodeLists[0][1]);
    m.Ax = add.left - ref.left;
    m.Ah = add.bottom - add.top + 1;
    m.Aw = add.right - add.left + 1;
    const RECT byList = WindowRectIn(hWnd, EC::kNodeLists[0][2]);
    m.Yx = byList.left - ref.left - 1;
    m.Yw = byList.right - byList.left + 1;
    const RECT remove = WindowRectIn(hWnd, EC::kNodeLists[0][3]);
    m.Rx = remove.left - ref.left;
    m.Rw = remove.right - remove.left + 1;
    const RECT addByList = WindowRectIn(hWnd, EC::kStringLists[0][1]);
    m.Dw = addByList.right - addByList.left + 1;
    g_exposureMeasured = true;
}

// Gives an empty layout for a null block. It changes neither block nor windows, so RefreshControls
// can call it just to match controls with entries.
std::vector<PlacedControl> PFDataExposureDlgProc::ComputeLayout(IParamBlock2* pb) {
    if (!pb) return {};
    const std::vector<ExposureLayoutEntry> entries = LayoutEntries(pb);
    return ComputeExposureRolloutLayout(g_exposureMeasures, entries);
}

void PFDataExposureDlgProc::ApplyLayout(HWND hWnd, IParamBlock2* pb, const std::vector<PlacedControl>& layout) {
    // One flag per control part, flattened as index times parts plus part: part 2 of node list 1
    // has flag 1 * 4 + 2 = 6.
    std::vector<bool> shown[kPoolCount];
    for (int pool = 0; pool < kPoolCount; ++pool)
        shown[pool].assign(size_t(ExposurePoolSize(pool) * PoolParts(pool)), false);
    const TimeValue now = GetCOREInterface() ? GetCOREInterface()->GetTime() : 0;
    for (const PlacedControl& c : layout) {
        const int id = ExposurePoolControl(c.pool, c.index, c.part);
        HWND control = GetDlgItem(hWnd, id);
        if (!control) continue;
        shown[c.pool][size_t(c.index * PoolParts(c.pool) + c.part)] = true;
        int height = c.rect.h;
        const char* label = pb->GetStr(kExpLabel, 0, c.entry);
        switch (c.pool) {
            case kPoolGroupBox:
            case kPoolLabel:
            case kPoolCheckBox:
                SetWindowText(control, label);
                break;
            case kPoolList: {
                ICVNDataExposure* x = GetDataExposureInterface(pb->GetReferenceTarget(kExpSource, 0, c.entry));
                if (!x) {
                    // Without a source there are no choices to size the list by, so the measured
                    // height of a plain list is used.
                    height = g_exposureMeasures.Ci;  // the list keeps what it holds
                    break;
                }
                // The list is filled again on each rebuild; without the reset the choices would be
                // appended to the old ones.
                SendMessage(control, CB_RESETCONTENT, 0, 0);
                // The slot holds 0 to 7: a ninth choice would set no value of its own.
                for (int k = 0; k < std::min(x->NumChoices(), kListSlotChoices); ++k) {
                    const char* name = x->GetChoiceName(k);
                    // A choice without a name still gets an empty row, so that row numbers stay
                    // equal to choice numbers.
                    SendMessage(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name ? name : ""));
                }
                // Comes after the filling, as a row can only be selected once it exists. List k is
                // bound to parameter 109 + k, so list 3 shows the value of 112.
                SendMessage(control, CB_SETCURSEL, WPARAM(pb->GetInt(ParamID(109 + c.index), now)), 0);
                break;
            }
            default:
                break;
        }
        // Moves without repainting; the single InvalidateRect at the end redraws the whole rollout
        // once.
        MoveWindow(control, c.rect.x, c.rect.y, c.rect.w, height, FALSE);
        ShowWindow(control, SW_SHOW);
    }
    // Hides what this layout did not use, including controls that an earlier layout had shown for
    // entries since removed.
    for (int pool = 0; pool < kPoolCount; ++pool)
        for (int k = 0; k < ExposurePoolSize(pool); ++k)
            for (int part = 0; part < PoolParts(pool); ++part)
                if (!shown[pool][size_t(k * PoolParts(pool) + part)])
                    if (HWND control = GetDlgItem(hWnd, ExposurePoolControl(pool, k, part)))
                        ShowWindow(control, SW_HIDE);
    InvalidateRect(hWnd, nullptr, TRUE);
}

void PFDataExposureDlgProc::RebuildLayout(HWND hWnd, IParamBlock2* pb) {
    // An inconsistent block leaves the rollout as it is, so a rebuild in the middle of a change to
    // the entries does not read columns of unequal state.
    if (!hWnd || !IsExposureBlockConsistent(pb)) return;
    MeasureTemplate(hWnd);
    if (HWND ref = GetDlgItem(hWnd, EC::kReferenceBox)) ShowWindow(ref, SW_HIDE);
    ApplyLayout(hWnd, pb, ComputeLayout(pb));
}

void PFDataExposureDlgProc::RefreshControls(HWND hWnd, IParamBlock2* pb) {
    if (!hWnd || !IsExposureBlockConsistent(pb)) return;
    const TimeValue now = GetCOREInterface() ? GetCOREInterface()->GetTime() : 0;
    // The operator whose "Parameters" block this is: an entry's source that
    // left its graph (deleted, cut; undo keeps it for its return) is not
    // edited here out of sight.
    auto* op = dynamic_cast<PFDataOperator*>(pb->GetOwner());
    const std::vector<PlacedControl> layout = ComputeLayout(pb);
    std::vector<bool> enabled[kPoolCount];
    for (int pool = 0; pool < kPoolCount; ++pool) enabled[pool].assign(size_t(ExposurePoolSize(pool)), false);
    std::vector<bool> inUse[kPoolCount];
    for (int pool = 0; pool < kPoolCount; ++pool) inUse[pool].assign(size_t(ExposurePoolSize(pool)), false);
    for (const PlacedControl& c : layout) {
        // Each placed control leads back to its entry through c.entry; the master and source of
        // that entry decide whether it can be edited.
        const int kind = pb->GetInt(kExpKind, 0, c.entry);
        ReferenceTarget* master = pb->GetReferenceTarget(kExpMaster, 0, c.entry);
        ReferenceTarget* source = pb->GetReferenceTarget(kExpSource, 0, c.entry);
        // Group boxes, labels and other kinds up to kExposeLabel are always on here, and so is an
        // entry without a master. Otherwise the master must currently pass on what the source
        // computes.
        bool on = kind <= kExposeLabel || !master || IsFedThroughSwitch(master, source, now);
        // Skipped when the block's owner is not a PFDataOperator, since there is then no graph to
        // ask.
        if (kind > kExposeLabel && op && !op->HasSubOperator(source)) on = false;
        // A slot that shares a wired value (a Parameter used as a modifier)
        // is read-only here, as the Parameter's own rollout shows it: the
        // value follows its source, and a set on it is refused.
        if (kind >= kExposeInt && kind <= kExposeAngle) {
            // A negative first slot means the kind has none. The index test keeps the parameter id
            // within the kind's own run of slots.
            const ExposureSlots slots = SlotsOfKind(kind);
            if (slots.first >= 0 && c.index < slots.count &&
                dynamic_cast<ParamWireControl*>(pb->GetController(ParamID(slots.first + c.index))))
                on = false;
        }
        inUse[c.pool][size_t(c.index)] = true;
        // The state is kept per control, not per part, so an edit field and its spinner are greyed
        // together.
        enabled[c.pool][size_t(c.index)] = on;
        // From here on only spinners count: part 1 of the six numeric pools.
        if (c.part != 1 || c.pool < kPoolInt || c.pool > kPoolAngle) continue;
        // The spinner's limits: the entry's range, or all values.
        ISpinnerControl* spin = GetISpinner(GetDlgItem(hWnd, ExposurePoolControl(c.pool, c.index, 1)));
        if (!spin) continue;
        const bool ranged = pb->GetInt(kExpRangeType, 0, c.entry) != 0;
        const float low = ranged ? pb->GetFloat(kExpRangeMin, 0, c.entry) : -1e9f;
        const float high = ranged ? pb->GetFloat(kExpRangeMax, 0, c.entry) : 1e9f;
        // Whole-number pools get integer limits, with the range cut towards zero: 2.7 becomes 2
        // and -2.7 becomes -2.
        if (c.pool == kPoolInt || c.pool == kPoolTime)
            spin->SetLimits(ranged ? int(low) : -1000000000, ranged ? int(high) : 1000000000, FALSE);
        else
            spin->SetLimits(low, high, FALSE);
        // Gives back the interface taken by GetISpinner, so nothing between the two may leave the
        // loop early.
        ReleaseISpinner(spin);
    }
    // Goes over the full pools, so controls without an entry are disabled as well as hidden.
    for (int pool = 0; pool < kPoolCount; ++pool)
        for (int k = 0; k < ExposurePoolSize(pool); ++k)
            for (int part = 0; part < PoolParts(pool); ++part)
                EnableId(hWnd, ExposurePoolControl(pool, k, part), inUse[pool][size_t(k)] && enabled[pool][size_t(k)]);
    // String button k shows the text of parameter 125 + k. This is done for both buttons, used or
    // not.
    for (int k = 0; k < 2; ++k)
        if (ICustButton* b = GetICustButton(GetDlgItem(hWnd, EC::kStringButtons[k]))) {
            b->SetText(pb->GetStr(ParamID(125 + k)));
            ReleaseICustButton(b);
        }
}

INT_PTR PFDataExposureDlgProc::DlgProc(TimeValue, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
    IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
    switch (msg) {
        case WM_INITDIALOG:
            ++g_openExposureRollouts;
            // Sent after the count was raised, so a receiver that asks OpenRollouts already finds
            // this rollout included. The map's address tells it which rollout opened.
            SendBlockMessage(map, kExposeRolloutOpened, reinterpret_cast<PartID>(map));
            return TRUE;
        case WM_DESTROY:
            --g_openExposureRollouts;
            return FALSE;
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == int(kExposeRebuild)) {
                RebuildLayout(hWnd, pb);
                return TRUE;
            }
            if (id == int(kExposeRefresh)) {
                RefreshControls(hWnd, pb);
                return TRUE;
            }
            for (int k = 0; k < 6; ++k)
                if (id == EC::kNodeButtons[k]) {
                    SendBlockMessage(map, kPickNodeSlot + RefMessage(k), reinterpret_cast<PartID>(map));
                    return FALSE;  // the map's pick goes on
                }
            for (int k = 0; k < 2; ++k) {
                if (id == EC::kNodeLists[k][1]) {
                    SendBlockMessage(map, kAddToNodeList + RefMessage(k), reinterpret_cast<PartID>(map));
                    return FALSE;
                }
                if (id == EC::kNodeLists[k][2]) {
                    // The message goes first, so that the refresh reads the block as the receivers
                    // have left it.
                    SendBlockMessage(map, kNodeListByList + RefMessage(k), reinterpret_cast<PartID>(map));
                    RefreshControls(hWnd, pb);
                    return TRUE;
                }
                if (id == EC::kStringButtons[k]) {
                    SendBlockMessage(map, kPickString + RefMessage(k), reinterpret_cast<PartID>(map));
                    RefreshControls(hWnd, pb);
                    return TRUE;
                }
                if (id == EC::kStringLists[k][1]) {
                    SendBlockMessage(map, kStringListByList + RefMessage(k), reinterpret_cast<PartID>(map));
                    RefreshControls(hWnd, pb);
                    return TRUE;
                }
                if (id == EC::kStringLists[k][2]) {
                    HWND list = GetDlgItem(hWnd, EC::kStringLists[k][0]);
                    // LB_GETCURSEL answers -1 when no row is selected, the same value as for a
                    // missing list, and then no message is sent.
                    const LRESULT row = list ? SendMessage(list, LB_GETCURSEL, 0, 0) : -1;
                    if (row >= 0) {
                        SendBlockMessage(map, kRemoveListedRow + RefMessage(k), PartID(row));
                        // Clears the selection, so a second click does not remove whichever row
                        // has moved up into this place.
                        SendMessage(list, LB_SETCURSEL, WPARAM(-1), 0);
                    }
                    RefreshControls(hWnd, pb);
                    return TRUE;
                }
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace RADudeda
