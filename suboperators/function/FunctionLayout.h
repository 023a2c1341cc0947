// The shape of a Function sub-operator as its settings make it, apart from
// any host object: which parameter holds the function code, the result type,
// how many sockets it has and of which type each is, and which parameters it
// exposes to the Data Operator. The class reads its parameter block into
// FunctionSettings and asks these functions, so the rules live in one place.
//
// Operand type codes are 0 Boolean, 1 Integer, 2 Real, 3 Time, 4 Vector,
// 5 Quaternion, 6 Matrix (the raw data type code minus one).
#pragma once

#include "core/CVNRawDataType.h"

namespace SubOperators::FunctionLayout {

// Parameter ids of the Function's "Parameters" block.
enum ParamId {
    kFirstOperandType = 0,
    kUseRAsFactorForFirstOperand = 1,
    kFactorForFirstOperand = 2,
    kIntegerFactorForFirstOperand = 3,
    kUseSecondOperand = 4,
    kSecondOperandType = 5,
    kFactorForSecondOperand = 10,
    kIntegerFactorForSecondOperand = 11,
    kPostFactor = 30,
    kIntegerPostFactor = 31,
    kSyncType = 32,
    kOffsetForFirstOperand = 34,
    kIntegerOffsetForFirstOperand = 35,
};

constexpr int kInterpolation = 27;
constexpr int kIdentity = 26;
constexpr int kSyncTimeDataInput = 4;

struct FunctionSettings {
    int xType = 4;              // "First_Operand_Type"
    bool useSecond = true;      // "Use_Second_Operand"
    int yType = 4;              // the second operand's effective type (parameter 5)
    bool firstFactorSocket = false;   // "Use_R_As_Factor_For_First_Operand"
    bool secondFactorSocket = false;  // "Use_R_As_Factor_For_Second_Operand"
    bool useE5 = false;
    int syncType = 0;
    int code = 2;  // the value of the FunctionTypeParam parameter
};

// The raw type of an operand type code; Undef outside 0..6.
CVNRawDataType OperandRawType(int operandType);

// The parameter that holds the function code of the current combination,
// or -1 for operand types outside their lists.
int FunctionTypeParam(const FunctionSettings& s);
// The parameters of the first real and integer pre-factors: the offsets for
// Identity of a single Real or Integer operand.
int FirstFactorParamForReal(const FunctionSettings& s);
int FirstFactorParamForInteger(const FunctionSettings& s);

CVNRawDataType OutputType(const FunctionSettings& s);
int NumInputs(const FunctionSettings& s);
CVNRawDataType InputType(const FunctionSettings& s, int socket);

// "Sync By Type" is exposed while the sync type is chosen on the rollout.
bool ExposesSyncType(const FunctionSettings& s);
int NumExposedParams(const FunctionSettings& s);
// The parameter id exposed at index i, or -1.
int ExposedParam(const FunctionSettings& s, int index);

}  // namespace SubOperators::FunctionLayout
