// The expression language of parameter wires.
//
// A wire computes its target's value from its source's value with a short
// expression such as "Float_Value+(1.000000)" or "Integer_Value*(2)". This is
// a small, safe evaluator for exactly that kind of text: numbers, parameter
// names, + - * /, unary minus and parentheses. Nothing else is accepted, the
// text is bounded in length and nesting, and numbers are read the same way
// whatever the process locale is ('.' is always the decimal separator).
//
// A name is written as it stands when it is made of letters, digits and
// underscores and does not start with a digit ("Float_Value"); any other
// name (one holding a space, a slash, a hyphen or another sign, such as
// "Positive Parameter 1" or "Update/Clear_Start_Time") is written between
// double quotes, a double quote inside it doubled, as SQL writes a delimited
// identifier: "Positive Parameter 1"*2. NameText gives that form. A plain
// name may be quoted too ("Float_Value" and Float_Value name the same), so
// every expression written before quoted names were read keeps its meaning.
//
// A wire is judged before it is made by Check, which needs no value: it
// refuses what is wrong whatever the source's value (bad syntax, a name that
// is not the source's, a division by something that is zero for every value,
// such as "/(0)" or "/(2-2)"), and accepts the rest. An accepted expression
// can still fail at some values ("10/(Float_Value-1)" at 1); Evaluate says
// so, and the wire keeps its last good value there.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class WireExpression {
public:
    // Looks a name up; answers false for an unknown name.
    using NameLookup = std::function<bool(std::string_view name, double& value)>;
    // Tells whether a name is known (no value needed).
    using NameCheck = std::function<bool(std::string_view name)>;

    static constexpr size_t kMaxLength = 1024;
    static constexpr int kMaxDepth = 32;

    // Evaluates text; false with an error text for a malformed expression, an
    // unknown name or a division by zero.
    static bool Evaluate(std::string_view text, const NameLookup& lookup, double& result, std::string* error = nullptr);

    // Whether text can be a wire's expression at all: false with an error
    // text for a malformed expression, a name `known` refuses or a division
    // by a part that is zero whatever the names' values are. True does not
    // promise that every value evaluates (a divisor may be zero at some).
    static bool Check(std::string_view text, const NameCheck& known, std::string* error = nullptr);

    // The names the expression uses, in order of appearance (empty for a malformed text).
    static bool Names(std::string_view text, std::vector<std::string>& names);

    // The text with every use of the name `from` spelled `to` (numbers and
    // other names as they were; `to` written as NameText writes it): how a
    // wire follows its source parameter when that parameter's name changes.
    static std::string RenameName(std::string_view text, std::string_view from, std::string_view to);

    // A parameter's name as an expression writes it: as it stands when it
    // is a plain name, else between double quotes (see the file comment).
    static std::string NameText(std::string_view name);
};
