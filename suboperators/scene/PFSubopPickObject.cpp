// Select Object: class descriptor, blocks, the node list and the exposure
// operations, the select-by-name dialog, the stored system handles and names,
// the reference messages and the rollout.
#include "suboperators/scene/PFSubopPickObject.h"

#include <string>

#include "core/CVNMessages.h"
#include "host/base/Resources.h"
#include "host/object/Hold.h"
#include "host/params/IParamBlock2.h"
#include "host/params/ParamBlockDesc2.h"
#include "host/scene/INode.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Window.h"
#include "suboperators/module/PFSubopClassDesc.h"
#include "suboperators/module/RolloutControls.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"
#include "suboperators/scene/RefObjectValidator.h"

namespace SubOperators {
namespace {

// Holds a choice of scene nodes in one parameter block and hands it out as a node list. The choice
// is stored either as node references or as system handles with a parallel list of names;
// SystemHandleMode and Multiple pick which of the stored parameters counts. Rollout buttons arrive
// as messages in NotifyRefChanged, which prepares the validator, opens the name dialog or removes
// a system. The dialog calls back filter and proc, and what proc writes to the block comes back to
// NotifyRefChanged as parameter changes, which refresh validity, box and dependents. The validator
// is one shared object, so it must be prepared for this item before it judges a node.
const ResourceEntry kPickObjectStrings[] = {
    StringResource(560, "Pick object to acquire properties from"),
    StringResource(737, "Select Object "),
    StringResource(740, "Objects"),
    StringResource(741, "Single Or Multiple"),
    StringResource(742, "All"),
    StringResource(743, "Geometry"),
    StringResource(751, "Select Object / Particle System"),
    StringResource(815, "Zava Systems"),
    StringResource(818, "<deleted>"),
    StringResource(819, "Zava System"),
    StringResource(820, "Independent Zava System"),
    StringResource(821, "Single System"),
    StringResource(822, "Single Object"),
    StringResource(823, "Multiple Objects"),
    StringResource(824, "Multiple Systems"),
};
const ModuleResources kPickObjectResources(kPickObjectStrings, std::size(kPickObjectStrings));

// Turns a missing string into an empty one, because callers build std::string from the result and
// a null pointer would be undefined behaviour there.
const char* Text(int id) {
    const char* text = GetString(id);
    return text ? text : "";
}

// Dialog 383, the rollout (positions in dialog units; the layout is ours).
// The object and system controls lie on top of each other: each mode shows
// its own set.
const DialogTemplate& RolloutTemplate() {
    // Built once, on the first call, and kept as a static, so the resource table below can hold a
    // pointer to it.
    static const DialogTemplate tmpl = [] {
        DialogTemplate t = RolloutDialog(132);
        t.items = {
            RolloutControl(WC_STATIC, -1, SS_RIGHT, "Type:", 4, 6, 22, 8),
            RolloutControl(WC_COMBOBOX, 1460, kDropDownList | WS_TABSTOP, "", 30, 4, 74, 60),
            RolloutControl(WC_BUTTON, 1474, BS_AUTOCHECKBOX | WS_TABSTOP, "Independent Zava System", 4, 20, 100, 10),
            RolloutControl(WC_BUTTON, 1461, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, "Single Object", 4, 32, 100,
                           10),
            RolloutControl(WC_BUTTON, 1462, BS_AUTORADIOBUTTON, "Multiple Objects", 4, 43, 100, 10),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1187, WS_TABSTOP, "None", 4, 56, 100, 12),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1190, WS_TABSTOP, "None", 4, 56, 100, 12, false),
            RolloutControl(WC_LISTBOX, 1186, WS_BORDER | WS_VSCROLL | LBS_NOTIFY, "", 4, 72, 100, 42),
            RolloutControl(WC_LISTBOX, 1191, WS_BORDER | WS_VSCROLL | LBS_NOTIFY, "", 4, 72, 100, 42, false),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1188, WS_TABSTOP, "Add", 4, 116, 30, 12),
            RolloutControl(CUSTBUTTONWINDOWCLASS, 1189, WS_TABSTOP, "Remove", 36, 116, 34, 12),
            RolloutControl(WC_BUTTON, 1301, BS_PUSHBUTTON | WS_TABSTOP, "By List", 72, 116, 32, 12),
            RolloutControl(WC_BUTTON, 1302, BS_PUSHBUTTON | WS_TABSTOP, "Add By List", 4, 116, 60, 12, false),
            RolloutControl(WC_BUTTON, 1192, BS_PUSHBUTTON | WS_TABSTOP, "Remove", 66, 116, 38, 12, false),
        };
        return t;
    }();
    return tmpl;
}

// The call builds the template while the module loads; the entry keeps the address of the
// function's static, not of a temporary.
const ResourceEntry kPickObjectDialogs[] = {{RT_DIALOG, 383, &RolloutTemplate(), 1}};
const ModuleResources kPickObjectDialogResources(kPickObjectDialogs, std::size(kPickObjectDialogs));

// The rollout procedure: the item lays the rollout out and handles the
// buttons; the systems' Remove names the selected row.
class PFSubopPickObjectDlgProc : public SubopRolloutProc {
public:
    // Ties button ids to messages that NotifyRefChanged answers. 1187 and 1188 only prepare the
    // validator, since the parameter map's own pick button and node list do the picking; the other
    // three open the name dialog. 1192 is left out because its message has to carry a row, which
    // DlgProc reads from the list.
    PFSubopPickObjectDlgProc()
        : SubopRolloutProc(UpdatePickObjectControls, {},
                           {{1187, kMsgPickPrepareValidator},
                            {1188, kMsgPickPrepareValidator},
                            {1301, kMsgPickByList},
                            {1190, kMsgPickSystem},
                            {1302, kMsgPickAddSystemsByList}}) {}
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
        if (block && msg == WM_COMMAND && LOWORD(wParam) == 1192) {
            // LB_GETCURSEL gives LB_ERR (-1) when no row is selected, so the test below makes the
            // button do nothing then.
            const LRESULT row = SendDlgItemMessage(hWnd, 1191, LB_GETCURSEL, 0, 0);
            if (row >= 0) {
                // The row travels in the PartID argument; the kMsgPickRemoveSystem case casts it
                // back to an int. Both casts have to change together.
                block->NotifyDependents(FOREVER, static_cast<PartID>(row), kMsgPickRemoveSystem);
                // Clears the selection, so another press needs a new choice instead of taking
                // whichever system has moved into that row.
                SendDlgItemMessage(hWnd, 1191, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            }
            return 0;
        }
        SubopRolloutProc::DlgProc(t, map, hWnd, msg, wParam, lParam);
        return 0;
    }
};
// Must be defined above theBlocks: globals in one source file are constructed in order, and
// building the block description takes this object's address.
PFSubopPickObjectDlgProc thePickObjectDlgProc;

const SubopClassInfo kPFSubopPickObjectInfo = {kPFSubopPickObjectClassID, "PickObject", 736, 739, 738, 844};

// The box bitmaps: active, invalid, inactive.
constexpr SubopIcons kIcons{843, 862, 845};

// A function-local static, so the descriptor exists as soon as anything asks for it, including
// ParametersDesc while the module is still loading.
PFSubopClassDescFor<PFSubopPickObject>& TheDesc() {
    static PFSubopClassDescFor<PFSubopPickObject> desc(kPFSubopPickObjectInfo);
    return desc;
}

// The argument list is variadic and has no type checks: each parameter must close with its own
// p_end, and one more p_end closes the block. p_vals pairs the three Type entries with 0, 1 and 2,
// so string 815 stands for value 2. The handle's default of -1 is the "no system" value that
// IsValid and NodeByHandle test for. Handles and names are parallel lists: entry i of one belongs
// to entry i of the other.
ParamBlockDesc2& ParametersDesc() {
    static ParamBlockDesc2 desc(
        0, "Parameters", 103, &TheDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 383, 103, 0, &thePickObjectDlgProc,
        // Type
        kPickType, "Type", TYPE_INT, P_RESET_DEFAULT, 249, p_default, 0, p_ui, TYPE_INTLISTBOX, 1460, 3, 742, 743,
        815, p_vals, 0, 1, 2, p_end,
        // Single_Or_Multiple
        kPickSingleOrMultiple, "Single_Or_Multiple", TYPE_RADIOBTN_INDEX, P_RESET_DEFAULT, 741, p_default, 0, p_range,
        0, 1, p_ui, TYPE_RADIO, 2, 1461, 1462, p_end,
        // Object, Objects
        kPickObject, "Object", TYPE_INODE, 0, 543, p_ui, TYPE_PICKNODEBUTTON, 1187, p_prompt, 560, p_end,
        kPickObjects, "Objects", TYPE_INODE_TAB, 0, P_VARIABLE_SIZE, 740, p_ui, TYPE_NODELISTBOX, 1186, 1188, 0, 1189,
        p_prompt, 560, p_end,
        // Independent_Zava_System
        kPickIndependentSystem, "Independent_Zava_System", TYPE_BOOL, P_RESET_DEFAULT, 820, p_default, FALSE, p_ui,
        TYPE_SINGLECHECKBOX, 1474, p_end,
        // The systems held by handle, with their names.
        kPickSystemHandle, "", TYPE_INT, P_RESET_DEFAULT, 0, p_default, -1, p_end,
        kPickSystemHandles, "", TYPE_INT_TAB, 0, P_VARIABLE_SIZE, 0, p_end,
        kPickSystemName, "", TYPE_STRING, P_RESET_DEFAULT, 0, p_default, "None", p_end,
        kPickSystemNames, "", TYPE_STRING_TAB, 0, P_VARIABLE_SIZE, 0, p_ui, TYPE_STRINGLISTBOX, 1191, 0, 0, 0, p_end,
        p_end);
    return desc;
}

// Builds the descriptor and its blocks in their order when the module loads.
const SubopBlockDescs theBlocks(ParametersDesc, &TheDesc(), 0);

// Set while the change handling of Object puts a group head in place of a
// member, so the set it makes is not handled again.
bool g_replacingGroupMember = false;

// Negative handles mean "none" and must be caught before the cast, which would turn -1 into
// 4294967295 and look that up as a real handle.
INode* NodeByHandle(int handle) {
    return handle < 0 ? nullptr : GetCOREInterface()->GetINodeByHandle(static_cast<ULONG>(handle));
}

std::string NodeName(INode* node) { return node ? node->GetName() : Text(104); }

// "First + n" for a list of n + 1 entries, the first alone for one.
std::string ListName(const std::string& first, int count) {
    return count > 1 ? first + " + " + std::to_string(count - 1) : first;
}

}  // namespace

ClassDesc2* GetPFSubopPickObjectDesc() { return &TheDesc(); }

// ---- the item ----

PFSubopPickObject::PFSubopPickObject() : PFSubopBase(kIcons) {
    // The shared validator joins both node parameters once, when the first
    // Select Object is made.
    static bool attached = false;
    // The parameter definitions are shared by all items of this class, so setting their validator
    // once is enough; later constructors skip this.
    if (!attached) {
        attached = true;
        ParametersDesc().GetParamDef(kPickObject)->validator = &TheRefObjectValidator();
        ParametersDesc().GetParamDef(kPickObjects)->validator = &TheRefObjectValidator();
    }
    TheDesc().MakeAutoParamBlocks(this);
}

// The shared validator keeps a plain pointer to the item that used it last. It is cleared only if
// it still points here, since another item may have taken the validator over in the meantime.
PFSubopPickObject::~PFSubopPickObject() {
    if (TheRefObjectValidator().owner == this) TheRefObjectValidator().owner = nullptr;
}

ClassDesc* PFSubopPickObject::GetClassDesc() { return &TheDesc(); }

RefTargetHandle PFSubopPickObject::Clone(RemapDir& remap) { return CloneInto(new PFSubopPickObject, remap); }

// There is nothing to compute per particle; consumers fetch the nodes through GetNodeList.
bool PFSubopPickObject::CalculateData(IObject*, ICVNGlobalData*) { return true; }

// True when the choice is kept as handles and names instead of node references: the Type is
// systems and Independent is off. An independent system is stored as a node in Object or Objects,
// like ordinary geometry. Without a block the answer is false.
bool PFSubopPickObject::SystemHandleMode(TimeValue t) {
    return m_pblock && m_pblock->GetInt(kPickType, t) == kSelectSystems &&
           m_pblock->GetInt(kPickIndependentSystem, t) == 0;
}

// 1 is the second radio button (1462) and 0 the first (1461). False without a block.
bool PFSubopPickObject::Multiple(TimeValue t) { return m_pblock && m_pblock->GetInt(kPickSingleOrMultiple, t) == 1; }

// Looks for a selection only while the validity is undetermined. Finding none makes the item
// invalid; finding one leaves the state undetermined, so the base class call at the end settles
// it. An empty or all-null Objects list counts as no selection.
bool PFSubopPickObject::IsValid() {
    if (m_validity == kValidityUndetermined) {
        bool selected = false;
        if (m_pblock) {
            if (!SystemHandleMode()) {
                if (!Multiple()) {
                    selected = m_pblock->GetINode(kPickObject) != nullptr;
                } else {
                    for (int i = 0; i < m_pblock->Count(kPickObjects) && !selected; ++i)
                        selected = m_pblock->GetINode(kPickObjects, 0, i) != nullptr;
                }
            } else if (!Multiple()) {
                // Only the stored number is tested. A handle whose node has since been deleted
                // still counts as a selection here, although GetNodeList gives no node for it.
                selected = m_pblock->GetInt(kPickSystemHandle) != -1;
            } else {
                for (int i = 0; i < m_pblock->Count(kPickSystemHandles) && !selected; ++i)
                    selected = m_pblock->GetInt(kPickSystemHandles, 0, i) != -1;
            }
        }
        if (!selected) m_validity = kValidityInvalid;
    }
    return CVNSimpleSubOperator::IsValid();
}

// ---- box text ----

bool PFSubopPickObject::GetDynamicName(CStr& name, bool& animated) {
    // The shown name depends on the mode. The count covers all entries, also null ones: three
    // Objects with the first named Box01 read "Box01 + 2", and if that first node is gone, string
    // 104 takes its place and the "+ 2" stays.
    animated = false;
    if (!m_pblock) return false;
    std::string text;
    if (SystemHandleMode()) {
        if (!Multiple()) {
            text = m_pblock->GetStr(kPickSystemName);
        } else {
            const int n = m_pblock->Count(kPickSystemNames);
            text = n == 0 ? std::string(Text(104)) : ListName(m_pblock->GetStr(kPickSystemNames, 0, 0), n);
        }
    } else if (!Multiple()) {
        text = NodeName(m_pblock->GetINode(kPickObject));
    } else {
        const int n = m_pblock->Count(kPickObjects);
        text = n == 0 ? std::string(Text(104)) : ListName(NodeName(m_pblock->GetINode(kPickObjects, 0, 0)), n);
    }
    name = text.c_str();
    return true;
}

const char* PFSubopPickObject::GetDefaultName() { return Text(737); }

// ---- exposure ----

int PFSubopPickObject::NumExposedParams() { return m_pblock ? 1 : 0; }

// The index is ignored because at most one parameter is exposed. Which one follows the current
// mode, so the id can change when Type, Independent or Single/Multiple changes. Without a block
// the id is left unset and null is returned.
const char* PFSubopPickObject::GetExposedParam(int, BlockID& block, ParamID& id) {
    block = 0;
    if (!m_pblock) return nullptr;
    const bool systems = SystemHandleMode();
    if (Multiple()) {
        id = systems ? kPickSystemNames : kPickObjects;
        return Text(systems ? 815 : 740);
    }
    id = systems ? kPickSystemName : kPickObject;
    return Text(systems ? 819 : 543);
}

// Empties both kinds of storage, not just the one in use, so that switching the mode afterwards
// brings back no old pick. The handle and name lists are cleared together to keep their lengths
// equal.
void PFSubopPickObject::ClearExternalLinks() {
    if (!m_pblock) return;
    m_pblock->SetValue(kPickObject, 0, static_cast<ReferenceTarget*>(nullptr));
    m_pblock->ZeroCount(kPickObjects);
    m_pblock->SetValue(kPickSystemHandle, 0, -1);
    m_pblock->ZeroCount(kPickSystemHandles);
    m_pblock->SetValue(kPickSystemName, 0, Text(104));
    m_pblock->ZeroCount(kPickSystemNames);
}

// Prepares the shared validator right before asking it, because another item may have left its own
// settings there. Without a block only the owner can be set.
bool PFSubopPickObject::IsAcceptableNode(INode* node) {
    RefObjectValidatorClass& validator = TheRefObjectValidator();
    if (!m_pblock) {
        validator.owner = this;
    } else {
        validator.Prepare(this, m_pblock->GetInt(kPickType), !SystemHandleMode());
    }
    PB2Value candidate;
    candidate.r = node;
    return validator.Validate(candidate) != FALSE;
}

// The node list every consumer of O1 reads. The list is always replaced:
// single node mode gives the Object (0 or 1 entry); multiple node mode the
// Objects in order, each non-null entry once per occurrence (entries of
// deleted nodes are skipped, duplicates stay); system-handle mode the nodes
// the scene finds for the stored handles, skipping negative handles and those
// of deleted nodes. The Type does not filter: what was accepted when it was
// picked is handed out.
bool PFSubopPickObject::GetNodeList(Tab<INode*>& nodes, TimeValue t) {
    // Without a block the caller's list is left as it was; it is emptied only from here on.
    if (!m_pblock) return false;
    nodes.ZeroCount();
    auto add = [&nodes](INode* node) {
        if (node) nodes.Append(1, &node);
    };
    if (!SystemHandleMode(t)) {
        if (!Multiple(t)) {
            add(m_pblock->GetINode(kPickObject, t));
        } else {
            // Objects holding A, null, A gives the list A, A: the null is dropped by add and the
            // repeat is kept.
            for (int i = 0; i < m_pblock->Count(kPickObjects); ++i) add(m_pblock->GetINode(kPickObjects, t, i));
        }
    } else if (!Multiple(t)) {
        // A handle the scene no longer knows gives null, which add drops, so the list comes out
        // empty.
        add(NodeByHandle(m_pblock->GetInt(kPickSystemHandle, t)));
    } else {
        for (int i = 0; i < m_pblock->Count(kPickSystemHandles); ++i)
            add(NodeByHandle(m_pblock->GetInt(kPickSystemHandles, t, i)));
    }
    return true;
}

// Takes the given nodes without judging them: a caller that sets a list
// checked each node itself (IsAcceptableNode). A reference the host refuses
// (it would close a loop) stays an empty entry, which the node list skips.
// The single Object goes through the block's set, which runs the validator:
// it is prepared as IsAcceptableNode prepares it, so it gives the verdict
// the caller already had.
bool PFSubopPickObject::SetNodeList(Tab<INode*>& nodes) {
    // Refused in system-handle mode, where the choice lives in handles and names that a node list
    // does not fill.
    if (!m_pblock || SystemHandleMode()) return false;
    if (Multiple()) {
        // An identical list returns early, so setting the same nodes again does not rewrite the
        // block and set off the change handling in NotifyRefChanged.
        bool same = m_pblock->Count(kPickObjects) == nodes.Count();
        for (int i = 0; same && i < nodes.Count(); ++i) same = m_pblock->GetINode(kPickObjects, 0, i) == nodes[i];
        if (same) return true;
        m_pblock->ZeroCount(kPickObjects);
        // The count is tested because Addr(0) needs at least one entry; an empty input list just
        // leaves Objects cleared.
        if (nodes.Count() > 0) m_pblock->Append(kPickObjects, nodes.Count(), nodes.Addr(0));
        return true;
    }
    // Single mode takes the first node and ignores the rest; an empty list clears the Object.
    INode* first = nodes.Count() > 0 ? nodes[0] : nullptr;
    if (m_pblock->GetINode(kPickObject) != first) {
        TheRefObjectValidator().Prepare(this, m_pblock->GetInt(kPickType), true);
        m_pblock->SetValue(kPickObject, 0, static_cast<ReferenceTarget*>(first));
    }
    return true;
}

// Returns true whatever is done in the dialog; the choice itself arrives through proc.
bool PFSubopPickObject::PickNodesByName() {
    OpenSelectByName();
    return true;
}

bool PFSubopPickObject::RemoveListedSystem(int index) { return SystemHandleMode() && DeleteSystemEntry(index); }

// Despite the name this does not ask for Multiple: it is also true when a single system is held by
// handle.
bool PFSubopPickObject::IsSystemListMode() { return m_pblock && SystemHandleMode(); }

// Removes one system from both parallel lists. It refuses, changing nothing, if the lists differ
// in length or the row is out of range, since otherwise a handle could end up beside another
// system's name. Removing row 1 of three leaves the old rows 0 and 2 in both lists.
bool PFSubopPickObject::DeleteSystemEntry(int row) {
    if (!m_pblock) return false;
    const int n = m_pblock->Count(kPickSystemHandles);
    if (n != m_pblock->Count(kPickSystemNames) || row < 0 || row >= n) return false;
    m_pblock->Delete(kPickSystemHandles, row, 1);
    m_pblock->Delete(kPickSystemNames, row, 1);
    return true;
}

// ---- select by name ----

void PFSubopPickObject::PrepareValidator() {
    if (!m_pblock) {
        TheRefObjectValidator().owner = this;
        return;
    }
    const int type = m_pblock->GetInt(kPickType);
    TheRefObjectValidator().Prepare(this, type,
                                    type == kSelectSystems && m_pblock->GetInt(kPickIndependentSystem) != 0);
}

// The item passes itself as the dialog's callback: the dialog takes its title, button text and
// selection mode from the methods below, offers the nodes filter accepts and gives the choice to
// proc.
void PFSubopPickObject::OpenSelectByName() {
    TheRefObjectValidator().owner = this;
    GetCOREInterface()->DoHitByNameDialog(this);
}

const char* PFSubopPickObject::dialogTitle() { return Text(751); }
const char* PFSubopPickObject::buttonText() { return Text(237); }
BOOL PFSubopPickObject::singleSelect() { return m_pblock && !Multiple() ? TRUE : FALSE; }

// Prepares the validator anew for each node, so the answer follows this item's current parameters
// whatever the shared object was last used for.
int PFSubopPickObject::filter(INode* node) {
    PrepareValidator();
    PB2Value candidate;
    candidate.r = node;
    return TheRefObjectValidator().Validate(candidate) ? TRUE : FALSE;
}

// The dialog's choice: node mode appends to Objects; system-handle mode
// replaces the systems (multiple) or sets the one system (single).
void PFSubopPickObject::proc(INodeTab& nodeTab) {
    // Leaves before the hold begins, so an empty choice adds no undo entry. From there to Accept
    // all changes form one undo step.
    if (!m_pblock || nodeTab.Count() == 0) return;
    theHold.Begin();
    if (IParamMap2* map = m_pblock->GetMap(0)) map->Invalidate();
    if (!SystemHandleMode()) {
        m_pblock->Append(kPickObjects, nodeTab.Count(), nodeTab.Addr(0));
    } else if (Multiple()) {
        m_pblock->ZeroCount(kPickSystemHandles);
        m_pblock->ZeroCount(kPickSystemNames);
        for (int i = 0; i < nodeTab.Count(); ++i) {
            // A null node still gets a handle (-1) and an empty name, so both lists grow together;
            // DeleteSystemEntry refuses to work on lists of unequal length.
            const int handle = nodeTab[i] ? static_cast<int>(nodeTab[i]->GetHandle()) : -1;
            const char* name = nodeTab[i] ? nodeTab[i]->GetName() : "";
            m_pblock->Append(kPickSystemHandles, 1, &handle);
            m_pblock->Append(kPickSystemNames, 1, &name);
        }
    } else if (INode* node = nodeTab[0]) {
        // The handle is stored before the name because the name's change message triggers the
        // validity check, and IsValid reads the handle.
        m_pblock->SetValue(kPickSystemHandle, 0, static_cast<int>(node->GetHandle()));
        m_pblock->SetValue(kPickSystemName, 0, node->GetName());
    }
    theHold.Accept(Text(167));
}

// ---- stored systems ----

void PFSubopPickObject::UpdateSystemNames() {
    if (!m_pblock) return;
    // Names are only a cached display of the handles, so refreshing them must not be recorded for
    // undo.
    HoldSuspendGuard guard;
    INode* single = NodeByHandle(m_pblock->GetInt(kPickSystemHandle));
    const std::string singleName = single ? single->GetName() : Text(104);
    // Written only when different, which spares the change messages when nothing was renamed. A
    // missing single system shows string 104, whereas a missing list entry below shows "<deleted>"
    // and keeps its row.
    if (singleName != m_pblock->GetStr(kPickSystemName)) m_pblock->SetValue(kPickSystemName, 0, singleName.c_str());
    const int n = m_pblock->Count(kPickSystemHandles);
    for (int i = 0; i < n; ++i) {
        INode* node = NodeByHandle(m_pblock->GetInt(kPickSystemHandles, 0, i));
        const std::string name = node ? node->GetName() : Text(818);
        if (i >= m_pblock->Count(kPickSystemNames) || name != m_pblock->GetStr(kPickSystemNames, 0, i))
            m_pblock->SetValue(kPickSystemNames, 0, name.c_str(), i);
    }
}

// After a merge nodes may have new handles, so the stored ones are translated through the merge
// manager. The names follow last, because they are looked up from the new handles.
void PFSubopPickObject::RemapSystemHandles(IMergeManager* map) {
    if (!m_pblock || !map) return;
    {
        HoldSuspendGuard guard;
        const int single = m_pblock->GetInt(kPickSystemHandle);
        // A negative value means no system is stored, so there is nothing to translate.
        if (single >= 0)
            m_pblock->SetValue(kPickSystemHandle, 0, static_cast<int>(map->GetNewHandle(static_cast<ULONG>(single))));
        for (int i = 0; i < m_pblock->Count(kPickSystemHandles); ++i) {
            const int handle = m_pblock->GetInt(kPickSystemHandles, 0, i);
            m_pblock->SetValue(kPickSystemHandles, 0, static_cast<int>(map->GetNewHandle(static_cast<ULONG>(handle))),
                               i);
        }
    }
    UpdateSystemNames();
}

// ---- rollout ----

void UpdatePickObjectControls(HWND dialog, IParamBlock2* block) {
    if (!block) return;
    // m is system-handle mode and s is single. They are worked out from the block because this
    // free function has no item to ask, so m must stay in step with SystemHandleMode.
    const bool m = block->GetInt(kPickType) == kSelectSystems && block->GetInt(kPickIndependentSystem) == 0;
    const bool s = block->GetInt(kPickSingleOrMultiple) == 0;
    EnableControl(dialog, 1474, block->GetInt(kPickType) == kSelectSystems);
    SetControlText(dialog, 1461, Text(m ? 821 : 822));
    SetControlText(dialog, 1462, Text(m ? 824 : 823));
    struct Row {
        int control;
        bool enabled;
        bool shown;
    };
    // Visibility depends on m alone, since the two sets of controls overlap; enabling also depends
    // on s. With several systems held by handle, 1191 and 1302 are shown and enabled, 1190 is
    // shown but disabled, and the node controls are hidden. The Remove buttons also need a
    // non-empty list.
    const Row rows[] = {
        {1187, s && !m, !m},
        {1190, s && m, m},
        {1186, !s && !m, !m},
        {1188, !s && !m, !m},
        {1301, !s && !m, !m},
        {1189, !s && !m && block->Count(kPickObjects) > 0, !m},
        {1191, !s && m, m},
        {1302, !s && m, m},
        {1192, !s && m && block->Count(kPickSystemNames) > 0, m},
    };
    for (const Row& row : rows) {
        EnableControl(dialog, row.control, row.enabled);
        ShowControl(dialog, row.control, row.shown);
    }
    // The system name parameter has no control of its own in the block description, so the
    // button's text is set by hand.
    SetControlText(dialog, 1190, block->GetStr(kPickSystemName));
}

// ---- reference messages ----

RefResult PFSubopPickObject::NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                              RefMessage message) {
    // Cast to ReferenceTarget first, so the number holds the address of that base; with several
    // bases it can differ from the address in this.
    const PartID self = reinterpret_cast<PartID>(static_cast<ReferenceTarget*>(this));
    auto base = [&] { return CVNSimpleSubOperator::NotifyRefChanged(changeInt, hTarget, partID, message); };
    if (m_pblock && hTarget == m_pblock && message == REFMSG_CHANGE) {
        const ParamID id = m_pblock->LastNotifyParamID();
        const TimeValue now = GetCOREInterface()->GetTime();
        auto exposedValueChanged = [&] { NotifyDependents(FOREVER, self, kMsgExposedValueChanged); };
        // A node held both as the Object and among the Objects changed for
        // both, whichever entry's reference slot the block names: each
        // parameter's handling runs (asked before a swap below changes what
        // the block names).
        ParamID also = -1;
        if (id == kPickObject && m_pblock->LastNotifyThrough(kPickObjects)) also = kPickObjects;
        if (id == kPickObjects && m_pblock->LastNotifyThrough(kPickObject)) also = kPickObject;
        // Handles one changed parameter. False means the message stops here, without the box
        // message and the base class call below; that happens while a preset is being saved. Type
        // is handled even then, and Objects still announces its new value first.
        auto handle = [&](ParamID about) -> bool {
            switch (about) {
                case kPickType:
                    UpdateShowData(now);
                    RefreshUI(kRolloutCommandLayout);
                    break;
                case kPickSingleOrMultiple:
                case kPickIndependentSystem:
                case kPickSystemName:
                case kPickSystemNames:
                    if (m_presetSaveMode) return false;
                    VerifyValidity();
                    UpdateShowData(now);
                    RefreshUI(kRolloutCommandLayout);
                    break;
                case kPickObject:
                    if (m_presetSaveMode) return false;
                    UpdateShowData(now);
                    // Runs only while an undo hold is open. Setting the head below re-enters this
                    // method, and the flag makes that inner call skip this block, so the swap is
                    // not repeated and dependents are told once.
                    if (theHold.Holding() && !g_replacingGroupMember) {
                        g_replacingGroupMember = true;
                        INode* node = m_pblock->GetINode(kPickObject);
                        // A picked member of a closed group is replaced by the outermost closed
                        // head. If the function returns the node itself, nothing is set.
                        if (node && node->IsGroupMember()) {
                            INode* head = GetOutermostClosedGroupHead(node);
                            if (head != node) m_pblock->SetValue(kPickObject, 0, static_cast<ReferenceTarget*>(head));
                        }
                        // Sent after the swap, so dependents that read the Object now get the
                        // group head and not the member.
                        exposedValueChanged();
                        g_replacingGroupMember = false;
                    }
                    VerifyValidity();
                    break;
                case kPickObjects:
                    exposedValueChanged();
                    if (m_presetSaveMode) return false;
                    VerifyValidity();
                    UpdateShowData(now);
                    RefreshUI(kRolloutCommandLayout);
                    break;
                // A handle change only announces the new value; the validity check, box and
                // rollout are refreshed by the message of the matching name.
                case kPickSystemHandle:
                case kPickSystemHandles:
                    if (m_presetSaveMode) return false;
                    exposedValueChanged();
                    break;
                default:
                    break;
            }
            return true;
        };
        if (!handle(id)) return REF_STOP;
        if (also >= 0 && !handle(also)) return REF_STOP;
        NotifyDependents(FOREVER, self, kMsgItemBoxChanged);
        UpdatePViewUI(id);
        return base();
    }
    switch (message) {
        case REFMSG_NODE_HANDLE_CHANGED:
            // Here partID carries the merge manager, and only a message without a target is taken
            // as a remap request.
            if (!hTarget) RemapSystemHandles(reinterpret_cast<IMergeManager*>(partID));
            return REF_STOP;
        case 70419:
        case 70464:
        case 70469:
            return REF_STOP;
        case kMsgSubOperatorRolloutBase:
            // The nodes may have been renamed or deleted since their names were stored, so the
            // names are refreshed before the controls show them.
            UpdateSystemNames();
            RefreshUI(kRolloutCommandLayout, reinterpret_cast<IParamMap2*>(partID));
            return REF_STOP;
        case kMsgPickPrepareValidator:
            PrepareValidator();
            return REF_STOP;
        // All three buttons open the same dialog; proc decides from the mode in force when the
        // choice arrives where the nodes are stored.
        case kMsgPickByList:
        case kMsgPickSystem:
        case kMsgPickAddSystemsByList:
            OpenSelectByName();
            return REF_STOP;
        case kMsgPickRemoveSystem: {
            // A refused deletion cancels the hold, so no empty step is left in the undo list.
            theHold.Begin();
            if (DeleteSystemEntry(static_cast<int>(partID)))
                theHold.Accept(Text(167));
            else
                theHold.Cancel();
            return REF_STOP;
        }
        default:
            return base();
    }
}

}  // namespace SubOperators
