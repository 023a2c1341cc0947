// Recursive-descent evaluation of wire expressions (see WireExpression.h).
#include "host/params/WireExpression.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Reads the name at `pos` (a plain one or a quoted one, see the header) into
// `name` and moves `pos` past it; false for a quoted name left open.
bool ReadName(std::string_view text, size_t& pos, std::string& name) {
    name.clear();
    if (text[pos] != '"') {
        const size_t start = pos;
        while (pos < text.size() && IsNamePart(text[pos])) ++pos;
        name.assign(text.substr(start, pos - start));
        return true;
    }
    for (size_t at = pos + 1; at < text.size(); ++at) {
        if (text[at] != '"') {
            name.push_back(text[at]);
            continue;
        }
        if (at + 1 < text.size() && text[at + 1] == '"') {
            name.push_back('"');  // a doubled quote stands for one
            ++at;
            continue;
        }
        pos = at + 1;
        return true;
    }
    return false;
}

// A value met while parsing, and whether it is the same whatever the names'
// values are (a constant: numbers and what is made of numbers only).
struct Value {
    double v = 0.0;
    bool constant = true;
};

// One parser for three uses: evaluating (names looked up), checking (names
// only known or not, nothing evaluated but constants) and collecting names.
class Parser {
public:
    Parser(std::string_view text, const WireExpression::NameLookup* lookup, const WireExpression::NameCheck* known,
           std::vector<std::string>* names)
        : text_(text), lookup_(lookup), known_(known), names_(names) {}

    bool Run(double& out) {
        if (text_.size() > WireExpression::kMaxLength) return Fail("expression too long");
        Value v;
        if (!Expr(v, 0)) return false;
        Skip();
        if (pos_ != text_.size()) return Fail("unexpected text after expression");
        out = v.v;
        return true;
    }
    std::string error;

private:
    bool Fail(const char* what) {
        if (error.empty()) {
            error = what;
            error += " at character ";
            error += std::to_string(pos_ + 1);
        }
        return false;
    }
    void Skip() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    bool Expr(Value& v, int depth) {
        if (!Term(v, depth)) return false;
        for (;;) {
            Skip();
            if (pos_ >= text_.size() || (text_[pos_] != '+' && text_[pos_] != '-')) return true;
            char op = text_[pos_++];
            Value r;
            if (!Term(r, depth)) return false;
            v.v = op == '+' ? v.v + r.v : v.v - r.v;
            v.constant = v.constant && r.constant;
        }
    }
    bool Term(Value& v, int depth) {
        if (!Factor(v, depth)) return false;
        for (;;) {
            Skip();
            if (pos_ >= text_.size() || (text_[pos_] != '*' && text_[pos_] != '/')) return true;
            const size_t at = pos_;
            char op = text_[pos_++];
            Value r;
            if (!Factor(r, depth)) return false;
            if (op == '*') {
                // A constant zero times anything (a name's value is a finite
                // number) is a constant zero.
                const bool zero = (v.constant && v.v == 0.0) || (r.constant && r.v == 0.0);
                v.v *= r.v;
                v.constant = zero || (v.constant && r.constant);
                if (zero) v.v = 0.0;
                continue;
            }
            if (r.v == 0.0 && (lookup_ || r.constant)) {
                // Evaluating: this value divides by zero. Checking: a divisor
                // that is zero whatever the names are divides by zero always.
                if (lookup_ || known_) {
                    pos_ = at;
                    return Fail("division by zero");
                }
                continue;  // only collecting names
            }
            v.v = r.v != 0.0 ? v.v / r.v : 0.0;
            v.constant = v.constant && r.constant;
        }
    }
    bool Factor(Value& v, int depth) {
        if (depth > WireExpression::kMaxDepth) return Fail("expression nested too deeply");
        Skip();
        if (pos_ >= text_.size()) return Fail("value expected");
        char c = text_[pos_];
        if (c == '(') {
            ++pos_;
            if (!Expr(v, depth + 1)) return false;
            Skip();
            if (pos_ >= text_.size() || text_[pos_] != ')') return Fail("')' expected");
            ++pos_;
            return true;
        }
        if (c == '-' || c == '+') {
            ++pos_;
            if (!Factor(v, depth + 1)) return false;
            if (c == '-') v.v = -v.v;
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            // from_chars reads the "C" form regardless of the process locale.
            const char* first = text_.data() + pos_;
            const char* last = text_.data() + text_.size();
            auto [ptr, ec] = std::from_chars(first, last, v.v, std::chars_format::general);
            if (ec != std::errc() || ptr == first) return Fail("bad number");
            pos_ += static_cast<size_t>(ptr - first);
            v.constant = true;
            return true;
        }
        if (IsNameStart(c) || c == '"') {
            size_t start = pos_;
            std::string name;
            if (!ReadName(text_, pos_, name)) return Fail("'\"' expected to end the name");
            if (names_) names_->push_back(name);
            v.v = 0.0;
            v.constant = false;
            const bool knownName = lookup_ ? (*lookup_)(name, v.v) : known_ ? (*known_)(name) : true;
            if (!knownName) {
                pos_ = start;
                return Fail("unknown name");
            }
            return true;
        }
        return Fail("unexpected character");
    }

    std::string_view text_;
    const WireExpression::NameLookup* lookup_;
    const WireExpression::NameCheck* known_;
    std::vector<std::string>* names_;
    size_t pos_ = 0;
};

}  // namespace

bool WireExpression::Evaluate(std::string_view text, const NameLookup& lookup, double& result, std::string* error) {
    Parser p(text, &lookup, nullptr, nullptr);
    double v = 0.0;
    if (!p.Run(v)) {
        if (error) *error = p.error;
        return false;
    }
    result = v;
    return true;
}

bool WireExpression::Check(std::string_view text, const NameCheck& known, std::string* error) {
    Parser p(text, nullptr, &known, nullptr);
    double v = 0.0;
    if (p.Run(v)) return true;
    if (error) *error = p.error;
    return false;
}

bool WireExpression::Names(std::string_view text, std::vector<std::string>& names) {
    names.clear();
    Parser p(text, nullptr, nullptr, &names);
    double v = 0.0;
    if (!p.Run(v)) {
        names.clear();
        return false;
    }
    return true;
}

std::string WireExpression::RenameName(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            // A number as the parser reads it, exponent included ("1e5" holds no name "e5").
            double ignored = 0.0;
            auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), ignored,
                                             std::chars_format::general);
            size_t end = ec == std::errc() && ptr != text.data() + pos ? size_t(ptr - text.data()) : pos + 1;
            out.append(text.substr(pos, end - pos));
            pos = end;
        } else if (IsNameStart(c) || c == '"') {
            const size_t start = pos;
            std::string name;
            if (!ReadName(text, pos, name)) {
                // A quoted name left open: the rest as it stands.
                out.append(text.substr(start));
                break;
            }
            if (name == from)
                out.append(NameText(to));
            else
                out.append(text.substr(start, pos - start));
        } else {
            out.push_back(c);
            ++pos;
        }
    }
    return out;
}

std::string WireExpression::NameText(std::string_view name) {
    bool plain = !name.empty() && IsNameStart(name[0]);
    for (size_t i = 1; plain && i < name.size(); ++i) plain = IsNamePart(name[i]);
    if (plain) return std::string(name);
    std::string quoted(1, '"');
    for (char c : name) {
        quoted.push_back(c);
        if (c == '"') quoted.push_back('"');
    }
    quoted.push_back('"');
    return quoted;
}
