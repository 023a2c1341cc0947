// The formula a Function shows on its Data View box, built from its settings
// alone: "sin(2*R1)", "Average All V1", "0.5*(Length(V1))", "(I1 + R2)/2".
//
// The text depends on parameter values at the current time and on whether
// their controllers are animated, never on wires or particle data. Operand
// symbols and words come from the module's string table; numbers are the
// integers in decimal digits and the reals as FloatToText writes them at
// the spinner precision, followed by the mark "A" when animated (which makes
// the text time-dependent).
#pragma once

#include <span>
#include <string>

#include "core/CVNRawDataType.h"

namespace SubOperators::FunctionFormula {

// What the text is built from; the factor values are those of the parameters
// the computation uses (for Identity of a single Real or Integer X, the
// offsets; for Interpolation, firstReal is the mix factor t).
struct Inputs {
    int xType = 4;
    int yType = 4;
    bool useSecond = true;
    int code = 2;
    bool firstSocket = false;   // the first factor (or t) comes from a socket
    bool secondSocket = false;  // the second factor comes from a socket
    int firstInt = 1;
    float firstReal = 1.0f;
    bool firstAnimated = false;
    int secondInt = 1;
    float secondReal = 1.0f;
    bool secondAnimated = false;
    int postInt = 1;
    float postReal = 1.0f;
    bool postIntAnimated = false;
    bool postRealAnimated = false;
    CVNRawDataType resultType = CVNRawDataType::Vector;
    int decimals = 3;
};

// Replaces text with the formula; when the code has no template for the
// operand types, text keeps what it held. The post-factor wrap applies in
// both cases (never for Boolean or Matrix first operands). timeDependent is
// set when an animated mark was written.
void Build(const Inputs& in, std::string& text, bool& timeDependent);

// The ids of every string the formula loads from the module's table.
std::span<const int> StringIds();

}  // namespace SubOperators::FunctionFormula
