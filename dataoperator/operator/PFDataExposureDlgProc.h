// The exposed-parameters rollout: the "Parameters" block's rollout of every
// Data Operator variant, showing the exposure entries top to bottom (group
// boxes, labels, spacers and a control bound to each exposed parameter's
// slot). Its thirty templates hold the same controls in growing heights;
// the operator picks one by the layout word before the rollouts open. The
// host's parameter map binds the slots to their controls; this procedure
// places the controls, shows and greys them, fills the lists with their
// sources' choice names and passes the buttons that need the operator on as
// reference messages of the block (80815, 80825 to 80840).
#pragma once

#include "dataoperator/operator/ExposureRolloutLayout.h"
#include "host/params/IParamMap2.h"

class IParamBlock2;
class ReferenceTarget;

namespace RADudeda {

// Whether the item passes what `target` computes at time t: true when start
// is the target, when the item relays an input (a Switch) and that input
// does, or when any input of the item does.
bool IsFedThroughSwitch(ReferenceTarget* start, ReferenceTarget* target, TimeValue t);

class PFDataExposureDlgProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override;

    // The template's control sizes, taken once per module from the first rollout.
    static void MeasureTemplate(HWND hWnd);
    static const ExposureMeasures& Measures();
    static bool Measured();
    // The controls of the block's entries (pure, on the kept measures).
    static std::vector<PlacedControl> ComputeLayout(IParamBlock2* pb);
    // Shows and moves the used controls, hides the others, fills the lists.
    static void ApplyLayout(HWND hWnd, IParamBlock2* pb, const std::vector<PlacedControl>& layout);
    static void RebuildLayout(HWND hWnd, IParamBlock2* pb);
    // Enables the entries' controls (greyed while a master Switch routes
    // around their source), sets the spinner limits and the string buttons' texts.
    static void RefreshControls(HWND hWnd, IParamBlock2* pb);
    // How many exposed-parameters rollouts are open.
    static int OpenRollouts();
};

// The one procedure of the "Parameters" block of every variant (the preset
// operator classes take it from here too).
PFDataExposureDlgProc* ExposureRolloutProc();

// The control id of part `part` of control `index` of a pool (ExposureControls.h).
int ExposurePoolControl(int pool, int index, int part);

}  // namespace RADudeda
