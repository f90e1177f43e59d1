#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace dbaccess {

// The five storage classes of an SQLite value.
enum class CellType : std::uint8_t { Null, Integer, Real, Text, Blob };

// Raw bytes of a blob; kept apart from std::string so a blob never passes for text.
struct Blob {
    std::string bytes;
    bool operator==(const Blob&) const = default;
};

// An owned value of any storage class: parameter values and pending grid edits.
class Value {
public:
    Value() = default;
    static Value Integer(std::int64_t v) { return Value(v); }
    static Value Real(double v) { return Value(v); }
    static Value Text(std::string v) { return Value(std::move(v)); }
    static Value BlobOf(std::string bytes) { return Value(Blob{std::move(bytes)}); }

    // Makes this value the text, reusing the text storage it already holds.
    void AssignText(std::string text);

    CellType Type() const { return static_cast<CellType>(data_.index()); }
    bool IsNull() const { return Type() == CellType::Null; }
    std::int64_t AsInteger() const { return std::get<std::int64_t>(data_); }
    double AsReal() const { return std::get<double>(data_); }
    // Text for Text, the raw bytes for Blob, empty for the other classes.
    std::string_view Bytes() const;

    bool operator==(const Value&) const = default;

private:
    using Storage = std::variant<std::monostate, std::int64_t, double, std::string, Blob>;
    template <typename T>
    explicit Value(T v) : data_(std::move(v)) {}
    Storage data_;
};

// A non-owning view of one cell, valid until the result set or the cache that
// holds it changes. Only the member that matches `type` is meaningful.
struct CellView {
    CellType type = CellType::Null;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string_view bytes;  // text or blob bytes

    static CellView Of(const Value& value);
    Value ToValue() const;
    // The cell as display text: empty for NULL, decimal for numbers, the text
    // itself for text; a blob gives its raw bytes (callers decide how to show it).
    std::string ToText() const;
};

}  // namespace dbaccess
