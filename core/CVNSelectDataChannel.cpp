// The Select Data Channel dialog (see CVNSelectDataChannel.h): gathering the
// Output New items of the scene's data operators, filling the tree of dialog
// 825 with them, and reading the user's choice.
//
// The tree's item values point into the list of gathered items (position + 1;
// operator nodes carry 0), which lives only while the dialog runs. One dialog
// runs at a time; its state is module-wide.
#include "core/CVNSelectDataChannel.h"

#include <algorithm>
#include <cstring>

#include "core/CVNCoreModule.h"
#include "core/CVNCoreResources.h"
#include "core/CVNMessages.h"
#include "core/ICVNDataExposure.h"
#include "core/ICVNDataOperator.h"
#include "core/IPDViewItem.h"
#include "host/object/ReferenceTarget.h"
#include "host/particles/PFInterfaces.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/scene/Object.h"
#include "host/ui/CommonControls.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"

// Turns the scene's node tree into a filtered list of data channels and lets the user pick one of
// them in a modal tree. SelectOutputNewSubop resets g_state, stores its arguments there and runs
// the dialog. WM_INITDIALOG leads to FillTree, which calls GatherDataChannels and shows the
// result; OK or a double click leads to ReadChoice, which leaves the answer in g_state.result.
// FillTree must build the item list and the tree values together, because ReadChoice maps a value
// back to an item by position alone.
bool DataChannelTypePasses(CVNRawDataType type, int typeFilter) {
    switch (typeFilter) {
        case 1:
            return type == CVNRawDataType::Bool;
        case 2:
            return type == CVNRawDataType::Real;
        case 3:
            return type == CVNRawDataType::Real || type == CVNRawDataType::Vector;
        case 4:
            return type == CVNRawDataType::Int;
        case 5:
            return true;
        default:
            return type != CVNRawDataType::Object;
    }
}

namespace {

// A null node, a node that yields no object and an object without the operator interface all give
// null, so callers need one test only.
ICVNDataOperator* OperatorOfNode(INode* node) {
    Object* object = node ? GetPFObject(node->GetObjectRef()) : nullptr;
    return object ? static_cast<ICVNDataOperator*>(object->GetInterface(CVNDATAOPERATOR_INTERFACE)) : nullptr;
}

// Walks depth first, a parent before its children. The owner is left out by pointer comparison,
// but the walk still goes on into its child nodes; a null owner excludes nothing.
void CollectOperators(INode* node, ICVNDataOperator* owner, std::vector<DataChannelOperator>& out) {
    if (!node) return;
    ICVNDataOperator* op = OperatorOfNode(node);
    if (op && op != owner) out.push_back(DataChannelOperator{node, op, {}});
    for (int i = 0; i < node->NumberOfChildren(); ++i) CollectOperators(node->GetChildNode(i), owner, out);
}

// Names ascending; equal names keep their order.
void SortByName(std::vector<DataChannelItem>& items) {
    // The comparison is by byte value, so capitals come before small letters: "Zeta" sorts ahead
    // of "alpha".
    std::stable_sort(items.begin(), items.end(), [](const DataChannelItem& a, const DataChannelItem& b) {
        return std::strcmp(a.name.data(), b.name.data()) < 0;
    });
}

// The operator's items that pass the tests; `scoped` adds the scope rule of
// other operators' items.
std::vector<DataChannelItem> Passing(ICVNDataOperator* op, int typeFilter, bool scoped, bool includeLocal) {
    std::vector<DataChannelItem> items;
    // The test of op sits in the loop condition, so a caller without an owning operator gets an
    // empty list instead of a null access.
    for (int i = 0; op && i < op->NumSubOperators(); ++i) {
        ReferenceTarget* target = op->GetSubOperator(i);
        auto* item = target ? static_cast<IPDViewItem*>(target->GetInterface(PDVIEWITEM_INTERFACE)) : nullptr;
        if (!item) continue;
        CVNRawDataType type = item->GetInputType(0);
        if (!DataChannelTypePasses(type, typeFilter)) continue;
        auto* exposure = static_cast<ICVNDataExposure*>(target->GetInterface(CVNDATAEXPOSURE_INTERFACE));
        if (!exposure || exposure->GetDataHandle() == 0) continue;
        // Applies to other operators' items only. With includeLocal off, a non-global Real item is
        // dropped even under filter 5, while a non-global Object item passes under that filter.
        if (scoped && !exposure->IsGlobalScope() && !includeLocal &&
            !(typeFilter == 5 && type == CVNRawDataType::Object))
            continue;
        items.push_back(DataChannelItem{target, item->GetName()});
    }
    SortByName(items);
    return items;
}

// ---- the dialog's module-wide state ----

struct DialogState {
    ReferenceTarget* caller = nullptr;
    int typeFilter = 0;
    bool includeLocalItems = false;
    std::vector<ReferenceTarget*> items;  // tree value k names items[k - 1]
    // Owned here: the tree only borrows the list, so FillTree frees a previous one and
    // SelectOutputNewSubop frees the last.
    HIMAGELIST images = nullptr;
    ReferenceTarget* result = nullptr;
};
DialogState g_state;

HTREEITEM InsertTreeItem(HWND tree, HTREEITEM parent, bool first, const char* text, int image, LPARAM value) {
    TVINSERTSTRUCT ins;
    ins.hParent = parent;
    ins.hInsertAfter = first ? TVI_FIRST : TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    ins.item.pszText = const_cast<char*>(text);
    // The same picture serves both states, so a node's icon does not change when it is selected.
    ins.item.iImage = ins.item.iSelectedImage = image;
    ins.item.lParam = value;
    return TreeView_InsertItem(tree, &ins);
}

// Adds a picture with one of the core's masks; an operator without a picture
// gets the item picture, so the image numbers stay aligned with the nodes.
void AddImage(HIMAGELIST images, HBITMAP picture, int maskId) {
    HINSTANCE module = CoreModuleHandle();
    HBITMAP mask = LoadBitmap(module, MAKEINTRESOURCE(maskId));
    // ImageList_Add answers -1 on failure, so a picture the list rejects is replaced just like a
    // missing one. The list copies the bits, which is why the masks can be deleted at once;
    // `picture` itself stays with the caller.
    if (!picture || ImageList_Add(images, picture, mask) < 0) {
        HBITMAP item = LoadBitmap(module, MAKEINTRESOURCE(kBmpItem));
        HBITMAP itemMask = LoadBitmap(module, MAKEINTRESOURCE(kBmpItemMask));
        ImageList_Add(images, item, itemMask);
        DeleteObject(item);
        DeleteObject(itemMask);
    }
    DeleteObject(mask);
}

void FillTree(HWND dialog) {
    HWND tree = GetDlgItem(dialog, kIdcChannelTree);
    if (!tree) return;
    TreeView_DeleteAllItems(tree);
    g_state.items.clear();
    DataChannelChoices choices = GatherDataChannels(g_state.caller, g_state.typeFilter, g_state.includeLocalItems);

    if (g_state.images) ImageList_Destroy(g_state.images);
    g_state.images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 32);
    HINSTANCE module = CoreModuleHandle();
    HBITMAP item = LoadBitmap(module, MAKEINTRESOURCE(kBmpItem));
    // Image 0 is the item picture. The operators follow in the order of choices.others, including
    // those without items, so operator n (from 0) has image n + 1.
    AddImage(g_state.images, item, kBmpItemMask);
    DeleteObject(item);
    for (const DataChannelOperator& other : choices.others)
        AddImage(g_state.images, other.op->GetDepotBitmap(),
                 other.op->IsTest() ? kBmpTestOperatorMask : kBmpOperatorMask);
    TreeView_SetImageList(tree, g_state.images, TVSIL_NORMAL);
    SendMessage(tree, WM_SETFONT, reinterpret_cast<WPARAM>(GetCOREInterface()->GetAppHFont()), FALSE);

    HTREEITEM firstInserted = nullptr;
    // The first insertion of the whole fill goes to the front and is remembered for scrolling;
    // later ones are appended under their parent, which keeps the sorted order.
    auto insert = [&](HTREEITEM parent, const char* text, int image, LPARAM value) {
        HTREEITEM h = InsertTreeItem(tree, parent, firstInserted == nullptr, text, image, value);
        if (!firstInserted) firstInserted = h;
        return h;
    };
    HTREEITEM single = nullptr;
    for (const DataChannelItem& own : choices.own) {
        g_state.items.push_back(own.item);
        // The size is taken after the push, so the first item gets the value 1 and 0 stays free
        // for operator nodes.
        single = insert(TVI_ROOT, own.name.data(), 0, LPARAM(g_state.items.size()));
    }
    int image = 0;
    for (const DataChannelOperator& other : choices.others) {
        // Counted before the skip, because operators without items also have a picture. If the
        // first operator is empty and the second is not, the second gets image 2, matching its
        // place in the image list.
        ++image;
        if (other.items.empty()) continue;
        HTREEITEM node = insert(TVI_ROOT, other.node->GetName(), image, 0);
        for (const DataChannelItem& it : other.items) {
            g_state.items.push_back(it.item);
            insert(node, it.name.data(), 0, LPARAM(g_state.items.size()));
        }
        // Expanding has to wait for the children, since a node without any cannot be expanded.
        TreeView_Expand(tree, node, TVE_EXPAND);
    }
    // Expanding nodes can scroll the tree, so the view is brought back to the top entry last.
    if (firstInserted) TreeView_EnsureVisible(tree, firstInserted);
    // When the caller's own operator offers exactly one item, it is preselected and OK accepts it
    // at once.
    if (choices.own.size() == 1) TreeView_SelectItem(tree, single);
    TreeView_SetBkColor(tree, RGB(225, 225, 225));
    TreeView_SetTextColor(tree, RGB(0, 0, 0));
}

// The selected tree item's Output New, or null (also for operator nodes).
ReferenceTarget* ReadChoice(HWND dialog) {
    // Cleared first, so that an early return cannot leave the answer of a previous read.
    g_state.result = nullptr;
    HWND tree = GetDlgItem(dialog, kIdcChannelTree);
    HTREEITEM selected = tree ? TreeView_GetSelection(tree) : nullptr;
    if (!selected) return nullptr;
    TVITEM it;
    it.mask = TVIF_HANDLE | TVIF_PARAM;
    it.hItem = selected;
    if (!TreeView_GetItem(tree, &it)) return nullptr;
    LPARAM k = it.lParam;
    // An operator node's 0 fails the first test. With three items, the values 1 to 3 map to
    // items[0] to items[2].
    if (k > 0 && size_t(k) <= g_state.items.size()) g_state.result = g_state.items[size_t(k) - 1];
    return g_state.result;
}

INT_PTR SelectProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            FillTree(dialog);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                // OK without a usable selection still closes the dialog with 1; the null result
                // then tells the caller that nothing was chosen.
                ReadChoice(dialog);
                EndDialog(dialog, 1);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        case WM_NOTIFY: {
            auto* hdr = reinterpret_cast<NMHDR*>(lParam);
            // A double click on an operator node reads as null, so the dialog stays open.
            if (hdr && hdr->idFrom == UINT_PTR(kIdcChannelTree) && hdr->code == NM_DBLCLK && ReadChoice(dialog)) {
                EndDialog(dialog, 1);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

DataChannelChoices GatherDataChannels(ReferenceTarget* caller, int typeFilter, bool includeLocalItems) {
    DataChannelChoices choices;
    // The address of choices.owner travels as the part ID, for a dependent to fill in. If none
    // does, the owner stays null, `own` comes out empty and no operator is excluded below. This
    // has to precede CollectOperators, which needs the owner.
    if (caller) caller->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&choices.owner), kMsgQueryOwnerOperator);
    CollectOperators(GetCOREInterface()->GetRootNode(), choices.owner, choices.others);
    // Operators whose nodes share a name keep the order of the scene walk.
    std::stable_sort(choices.others.begin(), choices.others.end(),
                     [](const DataChannelOperator& a, const DataChannelOperator& b) {
                         return std::strcmp(a.node->GetName(), b.node->GetName()) < 0;
                     });
    choices.own = Passing(choices.owner, typeFilter, false, includeLocalItems);
    for (DataChannelOperator& other : choices.others)
        other.items = Passing(other.op, typeFilter, true, includeLocalItems);
    return choices;
}

ReferenceTarget* SelectOutputNewSubop(ReferenceTarget* caller, int typeFilter, bool includeLocalItems) {
    // A fresh state drops the result and items of an earlier run.
    g_state = DialogState{};
    g_state.caller = caller;
    g_state.typeFilter = typeFilter;
    g_state.includeLocalItems = includeLocalItems;
    INT_PTR ended = DialogBoxParam(CoreModuleHandle(), MAKEINTRESOURCE(kDlgSelectDataChannel),
                                   GetCOREInterface()->GetMAXHWnd(), SelectProc, 0);
    // The dialog and its tree are gone once DialogBoxParam returns, so nothing uses the image list
    // any more.
    if (g_state.images) ImageList_Destroy(g_state.images);
    g_state.images = nullptr;
    // Only OK and an accepted double click end with 1; Cancel gives 0 and a dialog that could not
    // be created gives -1, both answered as null.
    ReferenceTarget* result = ended == 1 ? g_state.result : nullptr;
    g_state.items.clear();
    g_state.caller = nullptr;
    return result;
}
