// The Function's formula text (see FunctionFormula.h): operand symbols and
// factor prefixes, the templates of the single and two-operand functions,
// the mix-factor form of Interpolation and the post-factor wrap.
#include "suboperators/function/FunctionFormula.h"

#include <string>

#include "host/base/Resources.h"
#include "suboperators/module/SubOperators_GlobalFunctions.h"

namespace SubOperators::FunctionFormula {

namespace {

// Turns the settings of one function into readable formula text such as "3*(2*I1 + I2)" and
// reports whether an animated number went into it. The operand types select a group of templates
// and the function code selects one template within the group; each template joins operand symbols
// with their factor prefixes. The entry point at the end clears the flag, runs either the
// one-operand or the two-operand builder, then puts the post factor around the result. Symbols and
// most words come from a string table by numeric id, and operand symbols are found by adding the
// type number to a base id, so the order of those ids is part of the logic.
enum FormulaString : int {
    IDS_NOT = 345,
    IDS_LENGTH_WORD = 394,
    IDS_REVERSE = 410,
    IDS_FIRST_SYMBOL = 413,   // B1 I1 R1 T1 V1 Q1 M1 at 413 + type
    IDS_SECOND_SYMBOL = 421,  // I2 R2 T2 V2 Q2 M2 at 421 + type (type 1..6)
    IDS_I3 = 938,
    IDS_R3 = 939,
    IDS_I4 = 940,
    IDS_R4 = 941,
    IDS_ANIMATED = 972,
    IDS_AND_ALL = 973,
    IDS_AVERAGE_ALL = 974,
    IDS_COUNT_FALSE = 975,
    IDS_COUNT_TRUE = 976,
    IDS_GEOMETRIC_MEAN_ALL = 977,
    IDS_MAX_ALL = 978,
    IDS_MIN_ALL = 979,
    IDS_OR_ALL = 980,
    IDS_MAX = 981,
    IDS_MIN = 982,
    IDS_LOG2 = 999,
    IDS_LOG10 = 1000,
    IDS_BASE = 1001,
    IDS_LOG = 1002,
    IDS_INVERSE = 1059,
    IDS_SUM_ALL = 1084,
};

// Operand symbols are looked up by arithmetic, so their ids must stay consecutive and in type
// order: 413 + 4 gives "V1" and 421 + 4 gives "V2". There is no entry at 421 itself, since the
// second Boolean operand is written as a literal in Pair.
const ResourceEntry kFormulaStrings[] = {
    StringResource(IDS_NOT, "NOT"),
    StringResource(IDS_LENGTH_WORD, "Length"),
    StringResource(IDS_REVERSE, "Reverse"),
    StringResource(413, "B1"),
    StringResource(414, "I1"),
    StringResource(415, "R1"),
    StringResource(416, "T1"),
    StringResource(417, "V1"),
    StringResource(418, "Q1"),
    StringResource(419, "M1"),
    StringResource(422, "I2"),
    StringResource(423, "R2"),
    StringResource(424, "T2"),
    StringResource(425, "V2"),
    StringResource(426, "Q2"),
    StringResource(427, "M2"),
    StringResource(IDS_I3, "I3"),
    StringResource(IDS_R3, "R3"),
    StringResource(IDS_I4, "I4"),
    StringResource(IDS_R4, "R4"),
    StringResource(IDS_ANIMATED, "A"),
    StringResource(IDS_AND_ALL, "AND All"),
    StringResource(IDS_AVERAGE_ALL, "Average All"),
    StringResource(IDS_COUNT_FALSE, "Count False"),
    StringResource(IDS_COUNT_TRUE, "Count True"),
    StringResource(IDS_GEOMETRIC_MEAN_ALL, "Geometric Mean All"),
    StringResource(IDS_MAX_ALL, "MAX All"),
    StringResource(IDS_MIN_ALL, "MIN All"),
    StringResource(IDS_OR_ALL, "OR All"),
    StringResource(IDS_MAX, "max"),
    StringResource(IDS_MIN, "min"),
    StringResource(IDS_LOG2, "log2"),
    StringResource(IDS_LOG10, "log10"),
    StringResource(IDS_BASE, "base"),
    StringResource(IDS_LOG, "log"),
    StringResource(IDS_INVERSE, "Inverse"),
    StringResource(IDS_SUM_ALL, "Sum / All Particles"),
};
// Declared after the table because objects in one source file are initialized in order of
// declaration, so the entries are ready when this constructor receives them.
const ModuleResources g_formulaStrings(kFormulaStrings, std::size(kFormulaStrings));

// The same ids as the table above, in the same order, for callers of StringIds. Nothing ties the
// two arrays together, so a text added to or removed from one needs the same change in the other.
const int kStringIds[] = {IDS_NOT,
                          IDS_LENGTH_WORD,
                          IDS_REVERSE,
                          413,
                          414,
                          415,
                          416,
                          417,
                          418,
                          419,
                          422,
                          423,
                          424,
                          425,
                          426,
                          427,
                          IDS_I3,
                          IDS_R3,
                          IDS_I4,
                          IDS_R4,
                          IDS_ANIMATED,
                          IDS_AND_ALL,
                          IDS_AVERAGE_ALL,
                          IDS_COUNT_FALSE,
                          IDS_COUNT_TRUE,
                          IDS_GEOMETRIC_MEAN_ALL,
                          IDS_MAX_ALL,
                          IDS_MIN_ALL,
                          IDS_OR_ALL,
                          IDS_MAX,
                          IDS_MIN,
                          IDS_LOG2,
                          IDS_LOG10,
                          IDS_BASE,
                          IDS_LOG,
                          IDS_INVERSE,
                          IDS_SUM_ALL};

// A text of the table, copied at once (the loader's buffers are reused); a
// missing text reads empty rather than failing.
std::string Str(int id) {
    const char* text = GetString(id);
    // Building a std::string from a null pointer is undefined behavior, hence the explicit empty
    // text.
    return text ? text : "";
}

// Builds one formula; `td` collects the time-dependent flag.
class Builder {
public:
    // Both arguments are kept by reference, so the inputs and the flag must outlive the builder.
    // The constructor does not reset the flag; Build does that beforehand.
    Builder(const Inputs& in, bool& td) : in_(in), td_(td) {}

    // An animated 5 gives "5A" and also raises the time-dependent flag through Mark; a plain 5
    // gives "5" and leaves the flag alone.
    std::string Number(int v, bool animated) {
        std::string s = std::to_string(v);
        return Mark(s, animated);
    }
    // The number of decimals comes from the inputs, so the text may be a rounded form of the
    // value. A null result turns into empty text before the animation mark is added.
    std::string Number(float v, bool animated) {
        const char* text = FloatToText(v, in_.decimals);
        return Mark(text ? text : "", animated);
    }
    // The one place where the builder raises the flag. It only sets it and never clears it, so a
    // single animated number anywhere in the formula is enough, whatever is added afterwards.
    std::string Mark(std::string s, bool animated) {
        if (animated) {
            s += Str(IDS_ANIMATED);
            td_ = true;
        }
        return s;
    }

    // The factor prefix of an operand of the given type: empty for a plain
    // factor of 1, the socket form, or the number with "*".
    std::string Prefix(int type, bool socket, const char* intSocket, const char* realSocket, int intValue,
                       float realValue, bool animated) {
        // Booleans (0) and matrices (6) take no factor, so their socket, value and animation
        // settings are ignored here.
        if (type == 0 || type == 6) return "";
        // A socket wins over the stored number. The number's animation is then not looked at, so
        // this path leaves the time-dependent flag as it was.
        if (socket) return std::string(type == 1 ? intSocket : realSocket) + "*";
        // Only type 1 reads the integer value; the types that reach the next line use the real
        // one. An animated 1 is still shown, as "1A*", because its value can differ at another
        // time, while a constant 1 would add nothing to the formula.
        if (type == 1) return intValue == 1 && !animated ? "" : Number(intValue, animated) + "*";
        // The test is on the stored value and not on its text, so a value just off 1 keeps its
        // factor even if rounding to the chosen decimals makes it look like 1.
        return realValue == 1.0f && !animated ? "" : Number(realValue, animated) + "*";
    }

    // Used where the operand stands next to a division, power or similar operator, so that the
    // factor stays with its symbol: "2*" and "I1" give "(2*I1)". Without a factor the bare symbol
    // needs no brackets.
    static std::string Bracketed(const std::string& prefix, const std::string& symbol) {
        return prefix.empty() ? symbol : "(" + prefix + symbol + ")";
    }

    // Single and Pair return false when no template fits the types and code, and in that case
    // leave the text untouched. Build relies on this result to decide whether to replace the
    // caller's text.
    bool Single(std::string& text);
    bool Pair(std::string& text);
    std::string Mix(const std::string& s1, const std::string& s2, bool bracketNegativeWeight);
    void PostWrap(std::string& text);

private:
    // References and not copies: writing through td_ changes the caller's flag directly.
    const Inputs& in_;
    bool& td_;
};

bool Builder::Single(std::string& text) {
    const int code = in_.code;
    // An out-of-range type gets an empty symbol here and is then turned down by the default branch
    // of the switch on the type.
    const std::string S = in_.xType >= 0 && in_.xType <= 6 ? Str(IDS_FIRST_SYMBOL + in_.xType) : "";
    // With one operand the second-operand symbols are free, so they name the factor's socket: "I2"
    // for an integer operand, "R2" for the other types. Pair needs those symbols for its own
    // second operand and uses I3, R3, I4 and R4 for the sockets.
    const std::string socketSymbol = Str(in_.xType == 1 ? IDS_SECOND_SYMBOL + 1 : IDS_SECOND_SYMBOL + 2);
    // The socket case is settled here, so Prefix is called with its socket argument false and
    // empty socket names. Building the prefix already raises the flag for an animated first value,
    // before the function code is examined.
    const std::string P =
        in_.xType == 0 || in_.xType == 6
            ? ""
            : (in_.firstSocket ? socketSymbol + "*"
                               : Prefix(in_.xType, false, "", "", in_.firstInt, in_.firstReal, in_.firstAnimated));
    // Q is the operand with its factor in brackets, for templates using power or division; P + S
    // is the same without brackets, for places already enclosed by a call or following a word.
    const std::string Q = Bracketed(P, S);
    // The head must bring its own opening bracket, since only the closing one is added: "abs("
    // with an integer factor of 2 gives "abs(2*I1)".
    auto call = [&](const std::string& head) { return head + P + S + ")"; };
    auto word = [&](int id) { return Str(id) + " " + P + S; };
    // The codes are read per type, so one code can have different templates: 26 adds an offset for
    // types 1 and 2 but multiplies by a factor for types 3 and 4.
    switch (in_.xType) {
        case 0:
            switch (code) {
                case 4:
                    text = Str(IDS_AND_ALL) + " " + S;
                    return true;
                case 23:
                    text = Str(IDS_COUNT_FALSE) + " " + S;
                    return true;
                case 40:
                    text = Str(IDS_NOT) + " " + S;
                    return true;
                case 42:
                    text = Str(IDS_OR_ALL) + " " + S;
                    return true;
                case 54:
                    text = Str(IDS_COUNT_TRUE) + " " + S;
                    return true;
                default:
                    return false;
            }
        case 1:
        case 2:
            switch (code) {
                case 0:
                    text = call("abs(");
                    return true;
                case 7:
                    text = word(IDS_AVERAGE_ALL);
                    return true;
                case 8:
                    // Q keeps the whole product in the exponent: a factor of 3 on I1 gives
                    // "2**(3*I1)", whereas without the brackets the power would apply to the 3
                    // alone.
                    text = "2**" + Q;
                    return true;
                case 9:
                    text = call(Str(IDS_LOG2) + "(");
                    return true;
                case 12:
                    text = call("cos(");
                    return true;
                case 13:
                    text = call("ctg(");
                    return true;
                case 14:
                    text = Q + "**3";
                    return true;
                case 15:
                    text = Q + "**1/3";
                    return true;
                case 16:
                    text = "10**" + Q;
                    return true;
                case 17:
                    text = call(Str(IDS_LOG10) + "(");
                    return true;
                case 25:
                    text = word(IDS_GEOMETRIC_MEAN_ALL);
                    return true;
                case 26: {
                    // The offset form: X plus the offset or the socket's value.
                    if (in_.firstSocket) {
                        text = S + " + " + socketSymbol;
                        return true;
                    }
                    // Here the first value is an addend, so the neutral value that can be left out
                    // is 0 and not 1. An integer 5 gives "I1 + 5" and a constant 0 gives just
                    // "I1"; an animated 0 stays visible as "I1 + 0A".
                    const bool zero = in_.xType == 1 ? in_.firstInt == 0 : in_.firstReal == 0.0f;
                    if (zero && !in_.firstAnimated) {
                        text = S;
                        return true;
                    }
                    text = S + " + " +
                           (in_.xType == 1 ? Number(in_.firstInt, in_.firstAnimated)
                                           : Number(in_.firstReal, in_.firstAnimated));
                    return true;
                }
                case 28:
                    text = "1/" + Q;
                    return true;
                case 32:
                    text = word(IDS_MAX_ALL);
                    return true;
                case 34:
                    text = word(IDS_MIN_ALL);
                    return true;
                case 36:
                    text = "e**" + Q;
                    return true;
                case 37:
                    text = call("ln(");
                    return true;
                case 45:
                    text = "Reverse Indexing " + S;
                    return true;
                case 49:
                    text = call("sin(");
                    return true;
                case 50:
                    text = Q + "*" + Q;
                    return true;
                case 51:
                    text = Q + "**1/2";
                    return true;
                case 53:
                    text = call("tg(");
                    return true;
                case 58:
                    text = call("sign(");
                    return true;
                case 59:
                    text = call("asin(");
                    return true;
                case 60:
                    text = call("acos(");
                    return true;
                case 61:
                    text = Str(IDS_SUM_ALL) + " " + P + S;
                    return true;
                case 62:
                    text = call("atan(");
                    return true;
                default:
                    return false;
            }
        case 3:
            switch (code) {
                case 7:
                    text = word(IDS_AVERAGE_ALL);
                    return true;
                case 26:
                    // Unlike types 1 and 2, this code treats the first value as a factor here, so
                    // a constant 1 leaves the bare symbol.
                    text = P + S;
                    return true;
                case 32:
                    text = word(IDS_MAX_ALL);
                    return true;
                case 34:
                    text = word(IDS_MIN_ALL);
                    return true;
                default:
                    return false;
            }
        case 4:
            switch (code) {
                case 7:
                    text = word(IDS_AVERAGE_ALL);
                    return true;
                case 26:
                    text = P + S;
                    return true;
                case 29:
                    text = call("Length(");
                    return true;
                case 39:
                    text = call("Normalize(");
                    return true;
                case 58:
                    // The sign is taken per component, so the factor and symbol are repeated for
                    // x, y and z. Each part with a socket on the factor reads like
                    // "sign(R2*V1.x)".
                    text = "{sign(" + P + S + ".x)," + "sign(" + P + S + ".y)," + "sign(" + P + S + ".z)}";
                    return true;
                default:
                    return false;
            }
        // Types 5 and 6 have one template each and do not check the code, so any code gives this
        // text.
        case 5:
            text = Str(IDS_REVERSE) + " " + P + S;
            return true;
        case 6:
            text = Str(IDS_INVERSE) + " " + S;
            return true;
        default:
            return false;
    }
}

// Writes s1 and s2 with weights t and 1 - t, where t is the first real value even if the operands
// are integers. For t = 0.25 the weights are 0.25 and 0.75. With a socket the weight is unknown
// here, so the second one is spelled out as "(1.0 - R3)" and the flag is not raised.
std::string Builder::Mix(const std::string& s1, const std::string& s2, bool bracketWeight) {
    std::string w1, w2;
    if (in_.firstSocket) {
        w1 = Str(IDS_R3);
        w2 = "(1.0 - " + w1 + ")";
    } else {
        const float t = in_.firstReal;
        const float rest = 1.0f - t;
        w1 = Number(t, in_.firstAnimated);
        // The second weight is derived from the first, so it carries the same animation mark.
        w2 = Number(rest, in_.firstAnimated);
        // The second weight is negative exactly when t is above 1. With t = 1.5 it is -0.5, and
        // the brackets keep the minus sign from running into the plus before it. Any animation
        // mark ends up inside the brackets.
        if (bracketWeight && t > 1.0f) w2 = "(" + w2 + ")";
    }
    return w1 + "*" + s1 + " + " + w2 + "*" + s2;
}

// Works in three steps: check the type pair and find the symbols, handle interpolation, then build
// both prefixes and choose a template. Types 0, 3 and 6 always pair with their own type and ignore
// yType; the others check it before it is used to form a string id.
bool Builder::Pair(std::string& text) {
    const int x = in_.xType, y = in_.yType, code = in_.code;
    if (x < 0 || x > 6) return false;
    const std::string S1 = x == 0 ? "B1" : Str(IDS_FIRST_SYMBOL + x);
    std::string S2;
    switch (x) {
        case 0:
            // Written out because the table has no text for a second Boolean operand.
            S2 = "B2";
            break;
        case 3:
            S2 = Str(IDS_SECOND_SYMBOL + 3);
            break;
        case 6:
            S2 = Str(IDS_SECOND_SYMBOL + 6);
            break;
        case 1:
        case 2:
            if (y != 1 && y != 2) return false;
            S2 = Str(IDS_SECOND_SYMBOL + y);
            break;
        case 4:
            if (y < 1 || y > 6) return false;
            // The matrix symbol is left empty because the templates for a vector with a matrix
            // contain "M2" themselves.
            S2 = y == 6 ? "" : Str(IDS_SECOND_SYMBOL + y);
            break;
        case 5:
            if (y != 1 && y != 2 && y != 3 && y != 5) return false;
            S2 = Str(IDS_SECOND_SYMBOL + y);
            break;
        default:
            return false;
    }
    // The type that counts for the second factor. Where yType was ignored above it must be ignored
    // here too, or the prefix could follow a type unrelated to the symbol.
    const int yEff = x == 0 || x == 3 || x == 6 ? x : y;
    // Interpolation shows the two weights in place of the operands' factors.
    if (code == 27 &&
        (((x == 1 || x == 2) && (y == 1 || y == 2)) || x == 3 || (x == 4 && y == 4) || (x == 5 && y == 5) || x == 6)) {
        // The first value is a weight here, so this must come before the prefixes are built, or it
        // would be shown as a factor as well. Returning early also keeps an animated second value,
        // which the text does not show, from raising the flag. Only a real with a real leaves a
        // negative second weight without brackets.
        text = Mix(S1, S2, !(x == 2 && y == 2));
        return true;
    }
    // Named strings keep the characters alive while Prefix reads them through c_str(). The first
    // operand's socket is shown as I3 or R3, the second's as I4 or R4, depending on that operand's
    // type.
    const std::string i3 = Str(IDS_I3), r3 = Str(IDS_R3), i4 = Str(IDS_I4), r4 = Str(IDS_R4);
    const std::string P1 =
        Prefix(x, in_.firstSocket, i3.c_str(), r3.c_str(), in_.firstInt, in_.firstReal, in_.firstAnimated);
    const std::string P2 = x == 4 && y == 6 ? ""
                                            : Prefix(yEff, in_.secondSocket, i4.c_str(), r4.c_str(), in_.secondInt,
                                                     in_.secondReal, in_.secondAnimated);
    // X and Y are for sums and call arguments, XQ and YQ for quotients, products and the like.
    // With integer factors 2 and 3, addition gives "2*I1 + 3*I2" and division gives
    // "(2*I1)/(3*I2)".
    const std::string X = P1 + S1, Y = P2 + S2;
    const std::string XQ = Bracketed(P1, S1), YQ = Bracketed(P2, S2);
    switch (x) {
        case 0:
            switch (code) {
                case 3:
                    text = S1 + " AND " + S2;
                    return true;
                case 41:
                    text = S1 + " OR " + S2;
                    return true;
                case 57:
                    text = S1 + " XOR " + S2;
                    return true;
                default:
                    return false;
            }
        case 1:
        case 2:
            switch (code) {
                case 2:
                    text = X + " + " + Y;
                    return true;
                case 6:
                    text = "(" + X + " + " + Y + ")/2";
                    return true;
                case 20:
                    text = XQ + "/" + YQ;
                    return true;
                case 21:
                    text = XQ + "%" + YQ;
                    return true;
                case 24:
                    text = "(" + X + "*" + Y + ")**1/2";
                    return true;
                case 30:
                    // The first operand is the argument and the second the base, giving
                    // "log(R1)base(R2)" when both factors are 1.
                    text = Str(IDS_LOG) + "(" + X + ")" + Str(IDS_BASE) + "(" + Y + ")";
                    return true;
                case 31:
                    text = Str(IDS_MAX) + "(" + X + ", " + Y + ")";
                    return true;
                case 33:
                    text = Str(IDS_MIN) + "(" + X + ", " + Y + ")";
                    return true;
                case 35:
                    text = XQ + "*" + YQ;
                    return true;
                case 43:
                    text = XQ + "**" + YQ;
                    return true;
                case 52:
                    text = X + " - " + Y;
                    return true;
                default:
                    return false;
            }
        case 3:
            switch (code) {
                case 2:
                    text = X + " + " + Y;
                    return true;
                case 52:
                    text = X + " - " + Y;
                    return true;
                default:
                    return false;
            }
        case 4:
            switch (y) {
                case 1:
                case 2:
                case 3:
                    // A vector with a number or a time. The length template is limited to integer
                    // and real second operands; for example, it gives "Length(V1) = R2".
                    if (code == 20)
                        text = XQ + "/" + YQ;
                    else if (code == 35)
                        text = XQ + "*" + YQ;
                    else if (code == 22 && y != 3)
                        text = Str(IDS_LENGTH_WORD) + "(" + X + ") = " + Y;
                    else
                        return false;
                    return true;
                case 4:
                    switch (code) {
                        case 2:
                            text = X + " + " + Y;
                            return true;
                        case 5:
                            text = "Angle(" + X + ", " + Y + ")";
                            return true;
                        case 6:
                            text = "(" + X + " + " + Y + ")/2";
                            return true;
                        case 18:
                            text = "Deflection(" + X + ", " + Y + ")";
                            return true;
                        case 19:
                            text = "Length(" + XQ + " - " + YQ + ")";
                            return true;
                        case 38:
                            text = "Orthogonalization(" + X + ", " + Y + ")";
                            return true;
                        case 47:
                            text = "ScalarProd(" + X + ", " + Y + ")";
                            return true;
                        case 48:
                            text = "ScaleProd(" + X + ", " + Y + ")";
                            return true;
                        case 52:
                            text = X + " - " + Y;
                            return true;
                        case 55:
                            text = "VectorProd(" + X + ", " + Y + ")";
                            return true;
                        default:
                            return false;
                    }
                case 5:
                    // A vector with a rotation has this single template, whatever the code.
                    text = X + " Rotate By " + Y;
                    return true;
                case 6:
                    // Both operands are settled by now: X carries the vector's factor, and the
                    // matrix has none, so Y is not used.
                    if (code == 10)
                        text = X + " Transform By M2";
                    else if (code == 56)
                        text = X + " VectorTransform By M2";
                    else
                        return false;
                    return true;
                default:
                    return false;
            }
        case 5:
            if (y == 5) {
                if (code == 2)
                    text = X + " + " + Y;
                else if (code == 52)
                    text = X + " - " + Y;
                else
                    return false;
                return true;
            }
            // The checks at the top leave only types 1, 2 and 3 for the second operand here, so it
            // is a scaling value and not another rotation.
            if (code == 20)
                text = XQ + "/" + YQ;
            else if (code == 35)
                text = XQ + "*" + YQ;
            else
                return false;
            return true;
        case 6:
            // Composition is the only matrix pair function. The bare symbols are enough because
            // matrices take no factor.
            if (code != 11) return false;
            text = S1 + "*" + S2;
            return true;
        default:
            return false;
    }
}

// Runs after the template is chosen, because the post factor multiplies the whole result and so
// needs the full text inside the brackets. It may raise the flag too, which means the flag is
// final only after this call.
void Builder::PostWrap(std::string& text) {
    // The test is on the operand type and not on the result, so even a count of Booleans gets no
    // post factor.
    if (in_.xType == 0 || in_.xType == 6) return;
    std::string factor;
    // The result type picks which stored factor applies; anything but an integer uses the real
    // one. As with the operand factors, a constant 1 adds nothing and an animated 1 is shown.
    if (in_.resultType == CVNRawDataType::Int) {
        if (in_.postInt == 1 && !in_.postIntAnimated) return;
        factor = Number(in_.postInt, in_.postIntAnimated);
    } else {
        if (in_.postReal == 1.0f && !in_.postRealAnimated) return;
        factor = Number(in_.postReal, in_.postRealAnimated);
    }
    // An integer post factor of 3 turns "2*I1 + I2" into "3*(2*I1 + I2)".
    text = factor + "*(" + text + ")";
}

}  // namespace

// The text is both input and output: if no template fits, the caller's text stays and is what the
// post factor is applied to. The flag is cleared first, so it describes this call alone.
void Build(const Inputs& in, std::string& text, bool& timeDependent) {
    timeDependent = false;
    Builder builder(in, timeDependent);
    std::string formula;
    // The second operand's settings matter only when useSecond is set. The formula is built in a
    // local string and copied over only on success.
    if (in.useSecond ? builder.Pair(formula) : builder.Single(formula)) text = formula;
    builder.PostWrap(text);
}

// The span refers to a static array, so it stays valid for as long as the module is loaded and the
// caller has nothing to free.
std::span<const int> StringIds() { return kStringIds; }

}  // namespace SubOperators::FunctionFormula
