// The preset chooser's template, procedure and tree (see the header).
#include "dataoperator/presets/SelectPresetDialog.h"

#include <iterator>
#include <string>

#include "dataoperator/module/DataOperatorStrings.h"
#include "dataoperator/module/PFDataOperatorDesc.h"
#include "dataoperator/module/RADudeda_GlobalFunctions.h"
#include "dataoperator/presets/PFPresetCustomDesc.h"
#include "host/base/Resources.h"
#include "host/scene/Interface.h"
#include "host/ui/CommonControls.h"
#include "dataoperator/presets/PresetDialogItems.h"
#include "host/ui/Dialog.h"
#include "host/ui/Gdi.h"
#include "host/ui/Window.h"

namespace RADudeda {

namespace {

// Builds the preset chooser's dialog template in code, registers it as a module resource and runs
// the dialog modally. ChoosePreset stores the filters and resets the choice, then the dialog
// procedure has FillPresetTree rebuild the load registry and turn it into tree items. Each item
// carries a code in its lParam, and that code is the link back to the registry for both the
// description box and the final result. Filters, choice and image list are process-wide, so they
// describe one chooser at a time.
constexpr auto Ctl = PresetDialogItem;

constexpr int kDescriptionGroup = 1376;
constexpr int IDS_NONE = 114;
constexpr int kCategoryBitmap = 458, kCategoryMask = 457;
constexpr int kOpenCategoryBitmap = 460, kOpenCategoryMask = 459;
constexpr COLORREF kTreeBackground = 0xE1E1E1;

// Built on first call and kept for the life of the process. The function-local static matters
// because kResources takes the template's address during static initialization, when a
// namespace-scope object in another file might not exist yet.
const DialogTemplate& SelectPresetTemplate() {
    static const DialogTemplate t = [] {
        DialogTemplate d = PresetDialogFrame("Select Data Preset To Load", 200, 236);
        d.items.push_back(
            Ctl(WC_TREEVIEW, "", kPresetTree,
                WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 6, 6, 188,
                140));
        d.items.push_back(Ctl(WC_BUTTON, "Preset Description:", kDescriptionGroup, BS_GROUPBOX, 6, 150, 188, 62));
        d.items.push_back(Ctl(WC_EDIT, "", kPresetDescription,
                              WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 12, 162, 176, 44));
        d.items.push_back(Ctl(WC_BUTTON, "OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 86, 216, 50, 14));
        d.items.push_back(Ctl(WC_BUTTON, "Cancel", IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, 144, 216, 50, 14));
        return d;
    }();
    return t;
}

const ResourceEntry kResources[] = {
    {RT_DIALOG, kSelectPresetDialog, &SelectPresetTemplate(), 1},
    StringResource(IDS_NONE, "None"),
};
// Must stay below kResources: objects in one file are initialized in order of definition, and this
// one is handed that array.
const ModuleResources kSelectPresetResources(kResources, std::size(kResources));

HWND Tree(HWND dialog) { return GetDlgItem(dialog, kPresetTree); }

// The code of a tree item: its lParam, -1 for none.
int CodeOf(HWND tree, HTREEITEM item) {
    // With nothing selected TreeView_GetSelection gives null, which ends here as -1, the same code
    // category nodes carry.
    if (!item) return -1;
    TVITEM data;
    data.mask = TVIF_PARAM | TVIF_HANDLE;
    data.hItem = item;
    if (!TreeView_GetItem(tree, &data)) return -1;
    return static_cast<int>(data.lParam);
}

HTREEITEM Insert(HWND tree, HTREEITEM parent, const char* text, int image, int selectedImage, int code) {
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    // Appending at the end keeps the tree in the order the registry was sorted in.
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
    insert.item.pszText = const_cast<char*>(text);
    insert.item.iImage = image;
    insert.item.iSelectedImage = selectedImage;
    insert.item.lParam = code;
    return TreeView_InsertItem(tree, &insert);
}

void AddBitmapPair(HIMAGELIST list, int bitmap, int mask) {
    HBITMAP image = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(bitmap));
    HBITMAP imageMask = LoadBitmap(ModuleHandle(), MAKEINTRESOURCE(mask));
    ImageList_Add(list, image, imageMask);
    // ImageList_Add copies the pixels into the list, so the loaded bitmaps are still ours to
    // delete.
    for (HBITMAP b : {image, imageMask})
        if (b) DeleteObject(b);
}

// Falls back to "None" in three cases: the code finds no descriptor, Execute returns 0, or it
// leaves the text pointer null.
void ShowDescription(HWND dialog) {
    PFPresetCustomDesc* desc = thePresetLoadRegistry().Find(CodeOf(Tree(dialog), TreeView_GetSelection(Tree(dialog))));
    const char* text = nullptr;
    if (!desc || desc->Execute(kDepotDescription, reinterpret_cast<ULONG_PTR>(&text)) == 0 || !text)
        text = GetStringOrEmpty(IDS_NONE);
    SetDlgItemText(dialog, kPresetDescription, text);
}

}  // namespace

PresetFilters& ThePresetFilters() {
    static PresetFilters filters;
    return filters;
}

int& ThePresetChoice() {
    static int choice = -1;
    return choice;
}

HIMAGELIST& ThePresetImageList() {
    static HIMAGELIST list = nullptr;
    return list;
}

// The order matters: old items go before the registry they index is cleared, and sorting comes
// before any code is handed out, since a code is a position in the sorted groups.
void FillPresetTree(HWND dialog) {
    HWND tree = Tree(dialog);
    if (!tree) return;
    TreeView_DeleteAllItems(tree);
    PFPresetRegistry& registry = thePresetLoadRegistry();
    registry.Clear();
    registry.RebuildFromFolders(ThePresetFilters());
    registry.SortAll();

    HIMAGELIST& list = ThePresetImageList();
    // Frees the list left by an earlier fill, if there is one, before its handle is overwritten.
    if (list) ImageList_Destroy(list);
    list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 32);
    // These two pairs must be added first: category nodes use image 0 normally and 1 when
    // selected, and preset images are counted from 2.
    AddBitmapPair(list, kCategoryBitmap, kCategoryMask);
    AddBitmapPair(list, kOpenCategoryBitmap, kOpenCategoryMask);
    // Image of each preset: 2 plus its running number over all categories.
    for (int c = 0; c < registry.NumCategories(); ++c) {
        PFPresetGroup* group = registry.Group(c);
        for (int i = 0; i < group->Count(); ++i) {
            HBITMAP image = nullptr, mask = nullptr;
            (*group)[i]->Execute(kDepotIcon, reinterpret_cast<ULONG_PTR>(&image), reinterpret_cast<ULONG_PTR>(&mask));
            ImageList_Add(list, image, mask);
        }
    }
    TreeView_SetImageList(tree, list, TVSIL_NORMAL);
    SendMessage(tree, WM_SETFONT, reinterpret_cast<WPARAM>(GetCOREInterface()->GetAppHFont()), FALSE);

    // This pass must visit groups and presets in the same order as the icon pass above. With 3
    // presets in category 0, the first preset of category 1 gets image 2 + 3 = 5.
    int image = 2;
    for (int c = 0; c < registry.NumCategories(); ++c) {
        PFPresetGroup* group = registry.Group(c);
        HTREEITEM parent = TVI_ROOT;
        // Category 0 gets no node of its own; its presets hang directly off the root.
        if (c > 0) {
            const std::string name = registry.GetCategoryName(c);
            parent = Insert(tree, TVI_ROOT, name.c_str(), 0, 1, -1);
        }
        // For example, preset 3 of category 2 gets (2 << 16) + 3 = 131075. The first preset of
        // category 0 gets 0, so 0 is a valid code and only negative values mean no preset.
        for (int i = 0; i < group->Count(); ++i, ++image)
            Insert(tree, parent, (*group)[i]->ClassName(), image, image, (c << 16) + i);
        // Expanding has to wait until the children are in, because a node without children cannot
        // be expanded.
        if (c > 0) TreeView_Expand(tree, parent, TVE_EXPAND);
    }
    if (HTREEITEM first = TreeView_GetRoot(tree)) TreeView_EnsureVisible(tree, first);
    TreeView_SetBkColor(tree, kTreeBackground);
    TreeView_SetTextColor(tree, RGB(0, 0, 0));
}

// Overwrites the stored choice even when the selection is no preset, so an earlier choice cannot
// linger.
bool ReadPresetTreeSelection(HWND dialog) {
    HWND tree = Tree(dialog);
    ThePresetChoice() = tree ? CodeOf(tree, TreeView_GetSelection(tree)) : -1;
    return ThePresetChoice() >= 0;
}

INT_PTR SelectPresetDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            FillPresetTree(dialog);
            // Starts the box at "None"; later selection changes replace it through
            // ShowDescription.
            SetDlgItemText(dialog, kPresetDescription, GetStringOrEmpty(IDS_NONE));
            return TRUE;
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            if (!header || header->idFrom != static_cast<UINT_PTR>(kPresetTree)) break;
            if (header->code == TVN_SELCHANGED) {
                ShowDescription(dialog);
                return TRUE;
            }
            if (header->code == NM_DBLCLK) {
                // A double click on a category stores -1 and leaves the dialog open; only a preset
                // closes it.
                if (ReadPresetTreeSelection(dialog)) EndDialog(dialog, 1);
                return TRUE;
            }
            break;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    // The result is ignored here: OK closes the dialog even on a category, and
                    // ChoosePreset turns the resulting -1 into null.
                    ReadPresetTreeSelection(dialog);
                    EndDialog(dialog, 1);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

PFPresetCustomDesc* ChoosePreset(HWND owner, const PresetFilters& filters) {
    // Must be set before the dialog is created, because WM_INITDIALOG already reads the filters
    // while filling the tree.
    ThePresetFilters() = filters;
    ThePresetChoice() = -1;
    INT_PTR result =
        DialogBoxParam(ModuleHandle(), MAKEINTRESOURCE(kSelectPresetDialog), owner, SelectPresetDlgProc, 0);
    // A tree view does not destroy its image list, so that is done here once the dialog is gone.
    // Clearing the handle keeps the next FillPresetTree from destroying it a second time.
    if (HIMAGELIST& list = ThePresetImageList()) {
        ImageList_Destroy(list);
        list = nullptr;
    }
    // Also covers a dialog that failed to open, since DialogBoxParam then returns a value other
    // than 1.
    if (result != 1 || ThePresetChoice() < 0) return nullptr;
    return thePresetLoadRegistry().Find(ThePresetChoice());
}

}  // namespace RADudeda
