#include "dbaccess/ParameterScanner.h"

#include <algorithm>

namespace dbaccess {
namespace {

// The scanner walks the text token by token with the engine's own rules, so a
// marker is found exactly where the engine finds one and spans exactly what
// the engine takes as its name. Only the token kinds that can hide or contain
// a marker need their full rules; every other byte is a token of its own.

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The engine's white space inside a token: the C locale's, vertical tab included.
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Identifier bytes: ASCII letters, digits, '_', '$', and every byte of a
// multi-byte UTF-8 character.
bool IsIdChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '$' || c >= 0x80;
}

class Tokenizer {
public:
    explicit Tokenizer(std::string_view sql) : sql_(sql) {}

    std::vector<std::string> MarkerNames() {
        std::vector<std::string> names;
        while (pos_ < sql_.size()) {
            const std::size_t start = pos_;
            if (ReadVariable() == Variable::Named && sql_[start] == ':') {
                std::string name(sql_.substr(start + 1, pos_ - start - 1));
                if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
            }
        }
        return names;
    }

private:
    enum class Variable { None, Named, Malformed };

    unsigned char At(std::size_t i) const { return i < sql_.size() ? static_cast<unsigned char>(sql_[i]) : 0; }

    // Moves past the token at pos_; tells whether it was a named variable.
    Variable ReadVariable() {
        const unsigned char c = At(pos_);
        const unsigned char next = At(pos_ + 1);
        if (c == '-' && next == '-') {
            SkipPast('\n');
        } else if (c == '/' && next == '*' && pos_ + 2 < sql_.size()) {
            const std::size_t end = sql_.find("*/", pos_ + 2);
            pos_ = end == std::string_view::npos ? sql_.size() : end + 2;
        } else if (c == '\'' || c == '"' || c == '`') {
            SkipQuoted(c);
        } else if (c == '[') {
            ++pos_;
            SkipPast(']');
        } else if ((c == 'x' || c == 'X') && next == '\'') {
            // A blob literal ends at the next quote, whatever lies between.
            pos_ += 2;
            SkipPast('\'');
        } else if (c == 0xEF && next == 0xBB && At(pos_ + 2) == 0xBF) {
            pos_ += 3;  // a byte-order mark reads as white space
        } else if (IsDigit(c) || (c == '.' && IsDigit(next))) {
            SkipNumber();
        } else if (IsIdChar(c) && c != '$') {
            SkipIdChars();
        } else if (c == '?') {
            ++pos_;  // a numbered marker takes the digits that follow
            SkipDigits();
        } else if (c == ':' || c == '$' || c == '@' || c == '#') {
            return SkipVariable();
        } else {
            ++pos_;
        }
        return Variable::None;
    }

    // To just past the next `close`, or to the end of the text.
    void SkipPast(char close) {
        const std::size_t end = sql_.find(close, pos_);
        pos_ = end == std::string_view::npos ? sql_.size() : end + 1;
    }

    void SkipIdChars() {
        while (pos_ < sql_.size() && IsIdChar(At(pos_))) ++pos_;
    }

    // A quoted run; a doubled delimiter inside it stands for itself.
    void SkipQuoted(unsigned char delimiter) {
        ++pos_;
        while (pos_ < sql_.size()) {
            if (At(pos_) == delimiter) {
                if (At(pos_ + 1) != delimiter) break;
                ++pos_;
            }
            ++pos_;
        }
        pos_ = std::min(pos_ + 1, sql_.size());
    }

    void SkipDigits() {
        while (IsDigit(At(pos_))) ++pos_;
    }

    // Hexadecimal numbers end at the last hex digit; decimal ones take any
    // identifier bytes that follow them into one (malformed) token.
    void SkipNumber() {
        if (At(pos_) == '0' && (At(pos_ + 1) == 'x' || At(pos_ + 1) == 'X') && IsHexDigit(At(pos_ + 2))) {
            pos_ += 2;
            while (IsHexDigit(At(pos_))) ++pos_;
            return;
        }
        SkipDigits();
        if (At(pos_) == '.') {
            ++pos_;
            SkipDigits();
        }
        const unsigned char e = At(pos_);
        const unsigned char sign = At(pos_ + 1);
        if ((e == 'e' || e == 'E') &&
            (IsDigit(sign) || ((sign == '+' || sign == '-') && IsDigit(At(pos_ + 2))))) {
            pos_ += 2;
            SkipDigits();
        }
        SkipIdChars();
    }

    // A variable after its sigil: identifier bytes, with "::" allowed anywhere
    // inside, optionally closed by a "(...)" suffix that runs to the next ')'
    // and may not hold white space. Without any identifier byte, or with an
    // unclosed suffix, the engine rejects the token.
    Variable SkipVariable() {
        ++pos_;
        std::size_t idChars = 0;
        while (pos_ < sql_.size()) {
            const unsigned char c = At(pos_);
            if (IsIdChar(c)) {
                ++idChars;
                ++pos_;
            } else if (c == '(' && idChars > 0) {
                do {
                    ++pos_;
                } while (pos_ < sql_.size() && !IsSpace(At(pos_)) && At(pos_) != ')');
                if (At(pos_) != ')') return Variable::Malformed;
                ++pos_;
                break;
            } else if (c == ':' && At(pos_ + 1) == ':') {
                pos_ += 2;
            } else {
                break;
            }
        }
        return idChars > 0 ? Variable::Named : Variable::Malformed;
    }

    std::string_view sql_;
    std::size_t pos_ = 0;
};

}  // namespace

std::vector<std::string> ScanParameterNames(std::string_view sql) {
    // The engine reads a text only up to its first zero byte.
    return Tokenizer(sql.substr(0, sql.find('\0'))).MarkerNames();
}

}  // namespace dbaccess
