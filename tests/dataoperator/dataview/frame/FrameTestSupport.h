// What the frame tests share: an operator that counts the calls the frame
// makes into it (delete catcher, action table, saving preferences).
#pragma once

#include <memory>

#include "tests/dataoperator/dataview/support/DataViewTestSupport.h"

namespace dataview_test {

class CountingOperator : public PFDataOperator {
public:
    CountingOperator() : PFDataOperator(false, false, false) {}
    int ensureCatcher = 0, enableCatcher = 0, disableCatcher = 0, autoUpdateOnClose = 0;
    int activateActions = 0, deactivateActions = 0;
    int savePreferences = 0;
    bool saveSucceeds = true;

    void EnsureDeleteCatcher() override { ++ensureCatcher; }
    void EnableDeleteCatcher() override { ++enableCatcher; }
    void DisableDeleteCatcher() override { ++disableCatcher; }
    void AutoUpdateOnDataViewClose() override { ++autoUpdateOnClose; }
    void ActivateActionTable() override { ++activateActions; }
    void DeactivateActionTable() override { ++deactivateActions; }
    bool SaveDataViewPreferences() override {
        ++savePreferences;
        return saveSucceeds;
    }
};
using CountingOperatorPtr = std::unique_ptr<CountingOperator, OperatorDeleter>;
inline CountingOperatorPtr MakeCountingOperator() { return CountingOperatorPtr(new CountingOperator); }

// The live top-level windows of the frame's class.
inline int CountFrameWindows() {
    HWND windows[64];
    const int n = ui::TopLevelWindows(windows, 64);
    int frames = 0;
    for (int i = 0; i < n; ++i) {
        char name[64] = {0};
        GetClassName(windows[i], name, 64);
        if (std::string(name) == kFrameClassName) ++frames;
    }
    return frames;
}

}  // namespace dataview_test
