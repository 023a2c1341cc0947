// The module-wide state of the Data View.
#include "dataoperator/dataview/DataViewState.h"

#include "dataoperator/dataview/DataMap.h"

namespace RADudeda {

DataViewState& GetDataViewState() {
    // Created on the first call and never deleted, so code that runs during static destruction can
    // still reach it.
    static DataViewState* state = new DataViewState;  // lives as long as the module
    return *state;
}

void ResetDataViewStateForTests() {
    DataViewState& s = GetDataViewState();
    s.groupCacheEnabled = true;
    s.nameGenerator = RandGenerator();
    // Drops only the pointers; the graph windows themselves are not destroyed.
    s.windows.clear();
    s.frame = DataViewFrameState();
    s.lastPressWindow = nullptr;
    s.captureOwner = nullptr;
    s.cloneChoice = 0;
    s.link.Clear();
}

DataMap* FindDataMap(ICVNDataOperator* op) {
    if (!op) return nullptr;
    auto& windows = GetDataViewState().windows;
    auto it = windows.find(op);
    return it == windows.end() ? nullptr : it->second;
}

void RegisterDataMap(ICVNDataOperator* op, DataMap* map) {
    // A later window registered for the same operator replaces the earlier one.
    if (op && map) GetDataViewState().windows[op] = map;
}

void UnregisterDataMap(ICVNDataOperator* op, DataMap* map) {
    auto& windows = GetDataViewState().windows;
    auto it = windows.find(op);
    // If A registered, then B for the same operator, A's late call finds B and leaves it in place.
    if (it != windows.end() && it->second == map) windows.erase(it);
}

LRESULT SendToDataMap(ICVNDataOperator* op, UINT message, WPARAM wParam, LPARAM lParam) {
    DataMap* map = FindDataMap(op);
    // A registered map may have no window handle; the 0 returned then looks the same as a
    // handler's own 0.
    if (!map || !map->m_hWnd) return 0;
    // Runs the handler before returning, yet a rebuild sent while the map is inside another
    // handler is only marked pending.
    return map->SendMessage(message, wParam, lParam);
}

}  // namespace RADudeda
