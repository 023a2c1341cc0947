// ICVNProfileTools: measured calculation time of a data operator per frame,
// split by phase (pre-proceed, normal, post-proceed), for the script user
// ("profileTools"). Nothing is measured and every getter answers 0 while the
// switch is off; the totals measured before stay and come back when it is
// switched on again.
#pragma once

#include "host/base/ClassID.h"
#include "host/base/Time.h"
#include "host/object/FPInterface.h"

namespace RADudeda {

constexpr Interface_ID CVNPROFILETOOLS_INTERFACE(0x12892d0d, 0x1eb34500);

// Function ids of the published interface.
enum ProfileToolsFunction : FunctionID {
    kProfileGetUse = 0,
    kProfileSetUse = 1,
    kProfileGetPreCalcTime = 2,
    kProfileGetNormalCalcTime = 3,
    kProfileGetPostCalcTime = 4,
    kProfileGetCalcTime = 5,
    kProfileGetCalcTimeForInterval = 6,
};

class ICVNProfileTools : public FPMixinInterface {
public:
    Interface_ID GetID() override { return CVNPROFILETOOLS_INTERFACE; }
    FPInterfaceDesc* GetDesc() override { return GetDescByID(CVNPROFILETOOLS_INTERFACE); }

    virtual bool GetUseProfileTools() = 0;
    virtual void SetUseProfileTools(bool on) = 0;
    // Seconds of one phase at the frame tick t.
    virtual float GetPreCalcTime(TimeValue t) = 0;
    virtual float GetNormalCalcTime(TimeValue t) = 0;
    virtual float GetPostCalcTime(TimeValue t) = 0;
    // The three phases together at t.
    virtual float GetCalcTime(TimeValue t) = 0;
    // Every entry of the three phases whose tick lies in [start, end].
    virtual float GetCalcTimeForInterval(TimeValue start, TimeValue end) = 0;

protected:
    FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

}  // namespace RADudeda
