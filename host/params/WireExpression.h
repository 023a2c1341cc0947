// The expression language of parameter wires.
//
// A wire computes its target's value from its source's value with a short
// expression such as "Float_Value+(1.000000)" or "Integer_Value*(2)". This is
// a small, safe evaluator for exactly that kind of text: numbers, parameter
// names, + - * /, unary minus and parentheses. Nothing else is accepted, the
// text is bounded in length and nesting, and numbers are read the same way
// whatever the process locale is ('.' is always the decimal separator).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class WireExpression {
public:
    // Looks a name up; answers false for an unknown name.
    using NameLookup = std::function<bool(std::string_view name, double& value)>;

    static constexpr size_t kMaxLength = 1024;
    static constexpr int kMaxDepth = 32;

    // Evaluates text; false with an error text for a malformed expression, an
    // unknown name or a division by zero.
    static bool Evaluate(std::string_view text, const NameLookup& lookup, double& result, std::string* error = nullptr);

    // The names the expression uses, in order of appearance (empty for a malformed text).
    static bool Names(std::string_view text, std::vector<std::string>& names);
};
