// The Function's result type, sockets and exposed parameters as functions of
// its settings (see FunctionLayout.h).
#include "suboperators/function/FunctionLayout.h"

#include <initializer_list>

namespace SubOperators::FunctionLayout {

namespace {
bool IsAnyOf(int v, std::initializer_list<int> list) {
    for (int x : list)
        if (x == v) return true;
    return false;
}
// A leftover interpolation code means nothing while a single operand is in use, so both settings
// have to agree.
bool IsInterpolation(const FunctionSettings& s) { return s.useSecond && s.code == kInterpolation; }
}  // namespace

// Depends on the raw type enumerators having the operand types' order, shifted up by one: operand
// type 4 becomes the enumerator with value 5. Reordering that enum would silently change the
// socket types.
CVNRawDataType OperandRawType(int operandType) {
    if (operandType < 0 || operandType > 6) return CVNRawDataType::Undef;
    return CVNRawDataType{operandType + 1};
}

// Gives -1 for operand pairs with no function list, such as a Vector X with Y type 0; ExposedParam
// then exposes nothing. Integer and Real X share their lists.
int FunctionTypeParam(const FunctionSettings& s) {
    switch (s.xType) {
        case 0: return s.useSecond ? 13 : 12;
        case 1:
        case 2: return s.useSecond ? 23 : 22;
        case 3: return s.useSecond ? 15 : 14;
        case 4:
            if (!s.useSecond) return 24;
            switch (s.yType) {
                case 1:
                case 2: return 27;
                case 3: return 28;
                case 4: return 29;
                case 5: return 25;
                case 6: return 26;
                default: return -1;
            }
        case 5:
            if (!s.useSecond) return 18;
            switch (s.yType) {
                case 1:
                case 3: return 21;
                case 2: return 20;
                case 5: return 19;
                default: return -1;
            }
        case 6: return s.useSecond ? 17 : 16;
        default: return -1;
    }
}

// Time, Vector and Quaternion operands also come through here from ExposedParam and get the
// ordinary factor.
int FirstFactorParamForReal(const FunctionSettings& s) {
    return (s.xType == 2 && !s.useSecond && s.code == kIdentity) ? kOffsetForFirstOperand : kFactorForFirstOperand;
}

int FirstFactorParamForInteger(const FunctionSettings& s) {
    return (s.xType == 1 && !s.useSecond && s.code == kIdentity) ? kIntegerOffsetForFirstOperand
                                                                  : kIntegerFactorForFirstOperand;
}

CVNRawDataType OutputType(const FunctionSettings& s) {
    switch (s.xType) {
        // The two counts turn Boolean input into an Integer; the other codes stay Boolean.
        case 0: return (!s.useSecond && (s.code == 23 || s.code == 54)) ? CVNRawDataType::Int : CVNRawDataType::Bool;
        case 1:
            if (!s.useSecond)
                return IsAnyOf(s.code, {0, 14, 26, 32, 34, 45, 50, 58, 61}) ? CVNRawDataType::Int : CVNRawDataType::Real;
            if (s.yType == 1) return IsAnyOf(s.code, {6, 24, 27, 30, 43}) ? CVNRawDataType::Real : CVNRawDataType::Int;
            return CVNRawDataType::Real;
        case 2: return CVNRawDataType::Real;
        case 3: return CVNRawDataType::Time;
        case 4:
            if (!s.useSecond) return s.code == 29 ? CVNRawDataType::Real : CVNRawDataType::Vector;
            if (s.yType == 4 && IsAnyOf(s.code, {5, 19, 47})) return CVNRawDataType::Real;
            return CVNRawDataType::Vector;
        case 5: return CVNRawDataType::Quat;
        case 6: return CVNRawDataType::Matrix;
        default: return CVNRawDataType::Undef;
    }
}

// Sockets have fixed positions, so the count is the highest position in use plus one, and
// InputType reports unused positions below it as Undef.
int NumInputs(const FunctionSettings& s) {
    // The last socket sits at index 4, so using it forces a count of 5 however few operands there
    // are.
    if (s.useE5 || s.syncType == kSyncTimeDataInput) return 5;
    const int p1 = s.firstFactorSocket ? 1 : 0;
    switch (s.xType) {
        case 0: return s.useSecond ? 2 : 1;
        case 6:
            if (!s.useSecond) return 1;
            return s.code == kInterpolation ? 2 + p1 : 2;
        default: break;
    }
    if (!s.useSecond) return 1 + p1;
    if (s.code == kInterpolation || (s.xType == 4 && s.yType == 6)) return 2 + p1;
    // A second factor alone still gives 4: it stays at index 3 and index 2 is Undef.
    return s.secondFactorSocket ? 4 : 2 + p1;
}

CVNRawDataType InputType(const FunctionSettings& s, int socket) {
    if (socket < 0 || socket >= NumInputs(s)) return CVNRawDataType::Undef;
    const CVNRawDataType x = OperandRawType(s.xType);
    if (x == CVNRawDataType::Undef) return CVNRawDataType::Undef;
    auto factorFor = [](int operandType) {
        return operandType == 1 ? CVNRawDataType::Int : CVNRawDataType::Real;
    };
    switch (socket) {
        case 0: return x;
        case 1:
            // These X types take a Y of their own type, so the Y type setting is ignored for them.
            if (s.useSecond) return OperandRawType(s.xType == 0 || s.xType == 3 || s.xType == 6 ? s.xType : s.yType);
            return s.firstFactorSocket && s.xType != 0 && s.xType != 6 ? factorFor(s.xType) : CVNRawDataType::Undef;
        case 2:
            if (!s.useSecond || !s.firstFactorSocket) return CVNRawDataType::Undef;
            // The mix factor is Real even when X is Integer.
            return s.code == kInterpolation ? CVNRawDataType::Real : factorFor(s.xType);
        case 3:
            if (!s.useSecond || !s.secondFactorSocket) return CVNRawDataType::Undef;
            return factorFor(s.yType);
        // Index 4 passes the range check only when one of its two uses is on, so without useE5 it
        // must be the time input; useE5 wins if both are set.
        case 4: return s.useE5 ? CVNRawDataType::EqualSync : CVNRawDataType::Time;
        default: return CVNRawDataType::Undef;
    }
}

// Must stay the exact opposite of the five-socket condition in NumInputs.
bool ExposesSyncType(const FunctionSettings& s) { return !s.useE5 && s.syncType != kSyncTimeDataInput; }

// A factor fed by a socket loses its parameter. For numbers, one operand has a factor and a post
// factor (2), two operands add a second factor (3), and interpolation has just the mix and post
// factors (2).
int NumExposedParams(const FunctionSettings& s) {
    const int p1 = s.firstFactorSocket ? 1 : 0;
    const int p9 = s.secondFactorSocket ? 1 : 0;
    int n = 0;
    switch (s.xType) {
        case 0: n = 0; break;
        case 1:
        case 2:
        case 3:
            n = !s.useSecond ? 2 - p1 : (s.code == kInterpolation ? 2 - p1 : 3 - p1 - p9);
            break;
        case 4:
            if (!s.useSecond) n = 2 - p1;
            else if ((s.code == kInterpolation && s.yType == 4) || s.yType == 6) n = 2 - p1;
            else n = 3 - p1 - p9;
            break;
        case 5:
            if (!s.useSecond) n = 2 - p1;
            else if (s.code == kInterpolation && s.yType == 5) n = 2 - p1;
            else n = 3 - p1 - p9;
            break;
        case 6: n = (s.useSecond && s.code == kInterpolation) ? 1 - p1 : 0; break;
        default: return 0;
    }
    return n + (ExposesSyncType(s) ? 1 : 0);
}

// Parameters run first factor, second factor, post factor, sync type, with absent ones closed up.
// Two Integers with no factor sockets and sync exposed give n = 4, indices 0 to 3 in that order; a
// first factor socket makes n = 3 and moves the second factor to index 0.
int ExposedParam(const FunctionSettings& s, int index) {
    const int n = NumExposedParams(s);
    if (index < 0 || index >= n || FunctionTypeParam(s) < 0) return -1;
    const bool sync = ExposesSyncType(s);
    if (sync && index == n - 1) return kSyncType;
    // Matrices have no post factor, so this must come before the post factor test, which would
    // otherwise claim the mix factor's index.
    if (s.xType == 6) return kFactorForFirstOperand;
    // The type follows the result, not X: an Integer average is Real and takes the Real post
    // factor.
    if (index == (sync ? n - 2 : n - 1))
        return OutputType(s) == CVNRawDataType::Int ? kIntegerPostFactor : kPostFactor;
    if (IsInterpolation(s)) return kFactorForFirstOperand;
    // With one operand, a first factor socket leaves just the post factor, already returned above,
    // so getting here with that socket means two operands.
    if (s.firstFactorSocket || index == 1)
        return s.yType == 1 ? kIntegerFactorForSecondOperand : kFactorForSecondOperand;
    return s.xType == 1 ? FirstFactorParamForInteger(s) : FirstFactorParamForReal(s);
}

}  // namespace SubOperators::FunctionLayout
