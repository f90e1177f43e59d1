/*
 * Carries cell values between owned storage (Value) and borrowed views (CellView), and renders a
 * view as text. A view made by Of points into the bytes of its Value, so it must not outlive that
 * value or a change to it; ToValue copies the bytes into an owned value again.
 */
#include "dbaccess/Value.h"

#include <charconv>

namespace dbaccess {

void Value::AssignText(std::string text) {
    // A held Blob is a different alternative from std::string, so it takes the second branch and
    // the value's type changes from Blob to Text.
    if (auto* held = std::get_if<std::string>(&data_))
        *held = std::move(text);
    else
        data_ = std::move(text);
}

std::string_view Value::Bytes() const {
    if (const auto* text = std::get_if<std::string>(&data_)) return *text;
    if (const auto* blob = std::get_if<Blob>(&data_)) return blob->bytes;
    return {};
}

CellView CellView::Of(const Value& value) {
    CellView cell;
    cell.type = value.Type();
    // The type picks the accessor: AsInteger and AsReal use std::get, which throws when the
    // variant holds another alternative.
    switch (cell.type) {
        case CellType::Integer: cell.integer = value.AsInteger(); break;
        case CellType::Real: cell.real = value.AsReal(); break;
        case CellType::Text:
        case CellType::Blob: cell.bytes = value.Bytes(); break;
        case CellType::Null: break;
    }
    return cell;
}

Value CellView::ToValue() const {
    switch (type) {
        case CellType::Integer: return Value::Integer(integer);
        case CellType::Real: return Value::Real(real);
        case CellType::Text: return Value::Text(std::string(bytes));
        case CellType::Blob: return Value::BlobOf(std::string(bytes));
        case CellType::Null: break;
    }
    return {};
}

std::string CellView::ToText() const {
    switch (type) {
        case CellType::Integer: return std::to_string(integer);
        case CellType::Real: {
            // Shortest text that reads back as the same double.
            char buffer[32];
            // to_chars writes no terminating null, so the string is built from the range up to
            // end; 1.0 gives "1".
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, real);
            return ec == std::errc() ? std::string(buffer, end) : std::string();
        }
        case CellType::Text:
        case CellType::Blob: return std::string(bytes);
        case CellType::Null: break;
    }
    return {};
}

}  // namespace dbaccess
