// The item pieces Input Standard and Input Proxy share (see the header).
#include "suboperators/inputs/InputItemRules.h"

#include "core/CVNMessages.h"
#include "core/CVNRawDataType.h"
#include "core/IPDViewItem.h"
#include "host/object/Hold.h"
#include "host/params/IParamMap2.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "host/ui/CustomControls.h"
#include "host/ui/Dialog.h"
#include "suboperators/module/RolloutControls.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators {

// A missing string becomes "", so callers can build a CStr or set a window text from the result
// without testing it for null.
const char* InputText(int id) {
    const char* text = GetString(id);
    return text ? text : "";
}

INode* NodeParam(IParamBlock2* block, ParamID id, TimeValue t) {
    // The block holds only nodes in a node slot; anything else reads as no node.
    return block->GetINode(id, t);
}

// The block must not be null here, unlike in the list functions below, which test it. The node is
// read at time 0, the default of NodeParam, and an empty slot gives text 104.
CStr NodeParamName(IParamBlock2* block, ParamID id) {
    INode* node = NodeParam(block, id);
    return node ? CStr(node->GetName()) : CStr(InputText(104));
}

// At most one setting is exposed. The Mapping type exposes its map channel unless a socket
// supplies it, and the Selected By Group type exposes its operator. Other types, and a missing
// block, give 0.
int InputExposedParamCount(IParamBlock2* block, const InputExposure& ids) {
    if (!block) return 0;
    const int dataType = block->GetInt(ids.dataType, 0);
    if (dataType == ids.mappingCode) return block->GetInt(ids.useSocketForMap, 0) ? 0 : 1;
    return dataType == ids.selectedByGroupCode ? 1 : 0;
}

// Ask InputExposedParamCount first. This function checks neither an index nor the count, so a type
// that exposes nothing would still be answered with the group-selection parameter.
const char* InputExposedParam(IParamBlock2* block, const InputExposure& ids, BlockID& blockID, ParamID& id) {
    if (!block) return nullptr;
    blockID = 0;
    if (block->GetInt(ids.dataType, 0) == ids.mappingCode && !block->GetInt(ids.useSocketForMap, 0)) {
        id = ids.mapChannel;
        return GetString(152);
    }
    id = ids.groupSelection;
    return GetString(248);
}

void ClearNodeParam(IParamBlock2* block, ParamID id) {
    // The write is skipped when the slot is already empty. The cast gives the null a definite
    // pointer type for the SetValue call.
    if (block && NodeParam(block, id)) block->SetValue(id, 0, static_cast<ReferenceTarget*>(nullptr));
}

// The result tells whether there was a block, not whether a node was found: an empty slot gives
// true with an empty list. With no block the list keeps its old contents.
bool ListNodeParam(IParamBlock2* block, ParamID id, Tab<INode*>& nodes, TimeValue t) {
    if (!block) return false;
    nodes.ZeroCount();
    if (INode* node = NodeParam(block, id, t)) nodes.Append(1, &node);
    return true;
}

// The first node of the list is stored and later ones are ignored. An empty list clears the slot,
// and a node that is already stored causes no write.
bool SetNodeParamFromList(IParamBlock2* block, ParamID id, Tab<INode*>& nodes) {
    if (!block) return false;
    INode* first = nodes.Count() > 0 ? nodes[0] : nullptr;
    if (first != NodeParam(block, id)) block->SetValue(id, 0, static_cast<ReferenceTarget*>(first));
    return true;
}

void SetPickedNode(IParamBlock2* block, ParamID id, INodeTab& chosen) {
    if (chosen.Count() != 1 || !block) return;
    theHold.Begin();
    block->SetValue(id, 0, static_cast<ReferenceTarget*>(chosen[0]));
    theHold.Accept(InputText(167));
}

// The pickable marks must surround the dialog call: they are set over the whole scene tree before
// it and taken back when it returns.
void PickAmongGroupSelections(HitByNameDlgCallback* callback) {
    INode* root = GetCOREInterface()->GetRootNode();
    MarkGroupSelectionNodesPickable(root, true);
    GetCOREInterface()->DoHitByNameDialog(callback);
    MarkGroupSelectionNodesPickable(root, false);
}

const char* OutputTypeText(int code) {
    static const int ids[] = {250, 159, 141, 162, 220, 119, 161, 160};
    // Code 0 has the same text as a code outside the table, 250. For example, code 4 gives text
    // 220, while code 8 falls back to 250.
    return InputText(code >= 1 && code <= 7 ? ids[code] : 250);
}

INT_PTR InputRolloutProc(IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                         void (*applyEnabling)(HWND, IParamBlock2*), std::initializer_list<int> pickButtons) {
    IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
    switch (msg) {
        case WM_INITDIALOG:
            // A button obtained through GetICustButton has to be released again, so the release
            // stays inside the branch that got one.
            if (ICustButton* button = GetICustButton(GetDlgItem(hWnd, 1500))) {
                button->SetHighlightColor(CVNRawDataType::EqualInt.FillColor());
                ReleaseICustButton(button);
            }
            // The map's address travels in the PartID, so a receiver can tell which rollout has
            // just opened.
            if (block) block->NotifyDependents(FOREVER, reinterpret_cast<PartID>(map), kMsgSubOperatorRolloutBase);
            break;
        case WM_COMMAND: {
            const int command = LOWORD(wParam);
            if (command == kRolloutCommandLayout) {
                if (block) applyEnabling(hWnd, block);
            } else if (command == kRolloutCommandLabels) {
                // For this command lParam carries the output type code that OutputTypeText turns
                // into words.
                if (HWND text = GetDlgItem(hWnd, 1136)) SetWindowText(text, OutputTypeText(int(lParam)));
            } else {
                RefMessage pick = kMsgSubOperatorRolloutBase;
                // The counter rises before the comparison, so the first button sends the base
                // message plus 1 and the second the base plus 2. The base itself is kept for the
                // opening of the rollout, which makes the order of pickButtons part of the
                // protocol.
                for (int button : pickButtons) {
                    ++pick;
                    if (command == button && block) block->NotifyDependents(FOREVER, 3, pick);
                }
            }
            break;
        }
        default:
            break;
    }
    return FALSE;
}

}  // namespace SubOperators
