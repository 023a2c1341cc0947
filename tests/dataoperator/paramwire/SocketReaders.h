// The sub-operator classes whose E socket reads a Parameter's value by
// sharing its controller, one row per class and socket, with the kind of
// Parameter the socket takes and how the class is set up to read it. The
// wiring tables walk these rows as their readers.
#pragma once

#include <functional>
#include <vector>

#include "host/params/IParamBlock2.h"
#include "suboperators/function/PFSubopFunction.h"
#include "suboperators/icon/PFSubopIcon.h"
#include "suboperators/inputs/PFSubopInputProxy.h"
#include "suboperators/inputs/PFSubopInputStandard.h"
#include "suboperators/logic/PFSubopCondition.h"
#include "suboperators/outputs/PFSubopOutputStandard.h"
#include "suboperators/scene/PFSubopGeometry.h"
#include "suboperators/values/PFSubopParameter.h"
#include "suboperators/values/PFSubopRandom.h"
#include "suboperators/values/PFSubopValue.h"
#include "suboperators/values/PFSubopVector.h"

namespace paramwire_test {

struct SocketReader {
    const char* name;
    Class_ID cid;
    int socket;
    ParamID useE, own;  // the socket's Use_E switch and the value it drives
    int kind;           // the kind of Parameter the socket takes
    // Sets the class up to read the socket (no undo; Use_E is switched on apart).
    std::function<void(IParamBlock2*)> setup;
};

// The Parameter's value of a kind.
inline ParamID KindValue(int kind) {
    namespace so = SubOperators;
    switch (kind) {
        case so::kKindInteger:
            return so::kParamIntegerValue;
        case so::kKindWorld:
            return so::kParamWorldValue;
        case so::kKindSync:
            return so::kParamSyncType;
        case so::kKindSeed:
            return so::kParamRandomSeed;
        default:
            return -1;
    }
}

inline const std::vector<SocketReader>& SocketReaders() {
    namespace so = SubOperators;
    static const std::vector<SocketReader> rows = {
        {"Scalar E1", so::kPFSubopValueClassID, 0, so::kValueUseE1, so::kValueWorldValue, so::kKindWorld,
         [](IParamBlock2* b) { b->SetValue(so::kValueOutputType, 0, so::kScalarWorld); }},
        {"Scalar E1 of an Integer", so::kPFSubopValueClassID, 0, so::kValueUseE1, so::kValueIntegerValue,
         so::kKindInteger, [](IParamBlock2* b) { b->SetValue(so::kValueOutputType, 0, so::kScalarInteger); }},
        {"Scalar E4", so::kPFSubopValueClassID, 3, so::kValueUseE4, so::kValueRandomSeed, so::kKindSeed,
         [](IParamBlock2* b) { b->SetValue(so::kValueOutputType, 0, so::kScalarWorld); }},
        {"Vector E1", so::kPFSubopVectorClassID, 0, so::kVectorUseE1, so::kVectorCoordX, so::kKindWorld,
         [](IParamBlock2* b) { b->SetValue(0, 0, 1); }},
        {"Vector E7", so::kPFSubopVectorClassID, 6, ParamID(so::kVectorUseE1 + 6), so::kVectorRandomSeed,
         so::kKindSeed, [](IParamBlock2* b) { b->SetValue(so::kVectorUseLengthVariation, 0, 1); }},
        {"Random E7", so::kPFSubopRandomClassID, 6, ParamID(so::kRandomUseE3 + 4), so::kRandomSeed, so::kKindSeed,
         [](IParamBlock2*) {}},
        {"Function E5", so::kPFSubopFunctionClassID, 4, so::kFunctionUseE5, so::kFunctionSyncType, so::kKindSync,
         [](IParamBlock2*) {}},
        {"Geometry E7", so::kPFSubopGeometryClassID, 6, so::kGeomUseE7, so::kGeomRandomSeed, so::kKindSeed,
         [](IParamBlock2* b) { b->SetValue(so::kGeomType, 0, so::kGeomRandomSurfacePoint); }},
        {"Icon E4", so::kPFSubopIconClassID, 3, so::kIconUseE4, so::kIconRandomSeed, so::kKindSeed,
         [](IParamBlock2* b) { b->SetValue(so::kIconType, 0, so::kIconRandomSurface); }},
        {"Input Standard E1", so::kPFSubopInputStandardClassID, 0, so::kStdUseE1, so::kStdMapChannel,
         so::kKindInteger, [](IParamBlock2* b) { b->SetValue(so::kStdDataType, 0, so::kStdMapping); }},
        {"Input Proxy E4", so::kPFSubopInputProxyClassID, 3, so::kProxyUseE4, so::kProxyMapChannel, so::kKindInteger,
         [](IParamBlock2* b) { b->SetValue(so::kProxyDataType, 0, so::kProxyMapping); }},
        {"Output Standard E2", so::kOutputStandardClassID, 1, so::kOSParamUseE2, so::kOSParamMapChannel,
         so::kKindInteger, [](IParamBlock2* b) { b->SetValue(so::kOSParamDataType, 0, so::kOSMapping); }},
        {"Condition E4", so::kPFSubopConditionClassID, 3, so::PFSubopCondition::kUseE4,
         so::PFSubopCondition::kSyncType, so::kKindSync, [](IParamBlock2*) {}},
    };
    return rows;
}

// A value read as a number, whatever the parameter's type.
inline double NumberOf(IParamBlock2* b, ParamID id) {
    return IsIntParamType(b->GetParameterType(id)) ? double(b->GetInt(id, 0)) : double(b->GetFloat(id, 0));
}

}  // namespace paramwire_test
