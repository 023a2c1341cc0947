// What the Input Standard and Input Proxy items share around their
// computations: the picked group-selection operator (exposed, listed, set
// from a list or from the select-by-name dialog in one undo step), the map
// channel exposed beside it, the rollout procedure (the E-socket button's
// colour, layout and output type label, the pick buttons) and the output
// type label sent to every open rollout. Each item names its own parameter
// ids and codes; the behaviour is one, so a mend reaches both.
#pragma once

#include <initializer_list>

#include "host/base/Strings.h"
#include "host/base/Tab.h"
#include "host/base/Time.h"
#include "host/params/IParamBlock2.h"
#include "host/ui/Window.h"
#include "suboperators/module/RolloutControls.h"

class HitByNameDlgCallback;
class INode;
typedef Tab<INode*> INodeTab;
class IParamMap2;
class IPDViewItem;
class ReferenceTarget;
class CVNRawDataType;

namespace SubOperators {

// A text of the module's string table, "" when it is missing.
const char* InputText(int id);

// The node stored in a reference parameter.
INode* NodeParam(IParamBlock2* block, ParamID id, TimeValue t = 0);
// The stored node's name, or the "none" text.
CStr NodeParamName(IParamBlock2* block, ParamID id);

// Where an item keeps its exposed settings: the Type (data type) and its
// Mapping and Selected By Group codes, the switch that takes the map channel
// from a socket, the map channel and the group-selection operator.
struct InputExposure {
    ParamID dataType;
    int mappingCode;
    int selectedByGroupCode;
    ParamID useSocketForMap;
    ParamID mapChannel;
    ParamID groupSelection;
};
int InputExposedParamCount(IParamBlock2* block, const InputExposure& ids);
const char* InputExposedParam(IParamBlock2* block, const InputExposure& ids, BlockID& blockID, ParamID& id);

// The node list of an item is its one group-selection operator.
void ClearNodeParam(IParamBlock2* block, ParamID id);
bool ListNodeParam(IParamBlock2* block, ParamID id, Tab<INode*>& nodes, TimeValue t);
bool SetNodeParamFromList(IParamBlock2* block, ParamID id, Tab<INode*>& nodes);
// The node chosen in the select-by-name dialog, set in one undo step; a
// choice of other than one node changes nothing.
void SetPickedNode(IParamBlock2* block, ParamID id, INodeTab& chosen);
// Opens the select-by-name dialog over the group-selection operators.
void PickAmongGroupSelections(HitByNameDlgCallback* callback);

// The output type's text on the rollout.
const char* OutputTypeText(int code);

// The rollout procedure of both items: layout and label commands, and the
// pick buttons, button i asking its item for pick i + 1.
INT_PTR InputRolloutProc(IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                         void (*applyEnabling)(HWND, IParamBlock2*), std::initializer_list<int> pickButtons);

}  // namespace SubOperators
