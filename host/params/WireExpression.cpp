// Recursive-descent evaluation of wire expressions (see WireExpression.h).
#include "host/params/WireExpression.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace {

class Parser {
public:
    Parser(std::string_view text, const WireExpression::NameLookup* lookup, std::vector<std::string>* names)
        : text_(text), lookup_(lookup), names_(names) {}

    bool Run(double& out) {
        if (text_.size() > WireExpression::kMaxLength) return Fail("expression too long");
        if (!Expr(out, 0)) return false;
        Skip();
        if (pos_ != text_.size()) return Fail("unexpected text after expression");
        return true;
    }
    std::string error;

private:
    bool Fail(const char* what) {
        if (error.empty()) error = std::string(what) + " at " + std::to_string(pos_);
        return false;
    }
    void Skip() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }
    bool Expr(double& v, int depth) {
        if (!Term(v, depth)) return false;
        for (;;) {
            Skip();
            if (pos_ >= text_.size() || (text_[pos_] != '+' && text_[pos_] != '-')) return true;
            char op = text_[pos_++];
            double r = 0.0;
            if (!Term(r, depth)) return false;
            v = op == '+' ? v + r : v - r;
        }
    }
    bool Term(double& v, int depth) {
        if (!Factor(v, depth)) return false;
        for (;;) {
            Skip();
            if (pos_ >= text_.size() || (text_[pos_] != '*' && text_[pos_] != '/')) return true;
            char op = text_[pos_++];
            double r = 0.0;
            if (!Factor(r, depth)) return false;
            if (op == '*') {
                v *= r;
            } else {
                if (r == 0.0) {
                    if (lookup_) return Fail("division by zero");
                    continue;  // only collecting names
                }
                v /= r;
            }
        }
    }
    bool Factor(double& v, int depth) {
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
            if (c == '-') v = -v;
            return true;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            // from_chars reads the "C" form regardless of the process locale.
            const char* first = text_.data() + pos_;
            const char* last = text_.data() + text_.size();
            auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
            if (ec != std::errc() || ptr == first) return Fail("bad number");
            pos_ += static_cast<size_t>(ptr - first);
            return true;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t start = pos_;
            while (pos_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                ++pos_;
            std::string_view name = text_.substr(start, pos_ - start);
            if (names_) names_->emplace_back(name);
            v = 0.0;
            if (lookup_ && !(*lookup_)(name, v)) {
                pos_ = start;
                return Fail("unknown name");
            }
            return true;
        }
        return Fail("unexpected character");
    }

    std::string_view text_;
    const WireExpression::NameLookup* lookup_;
    std::vector<std::string>* names_;
    size_t pos_ = 0;
};

}  // namespace

bool WireExpression::Evaluate(std::string_view text, const NameLookup& lookup, double& result, std::string* error) {
    Parser p(text, &lookup, nullptr);
    double v = 0.0;
    if (!p.Run(v)) {
        if (error) *error = p.error;
        return false;
    }
    result = v;
    return true;
}

bool WireExpression::Names(std::string_view text, std::vector<std::string>& names) {
    names.clear();
    Parser p(text, nullptr, &names);
    double v = 0.0;
    if (!p.Run(v)) {
        names.clear();
        return false;
    }
    return true;
}
