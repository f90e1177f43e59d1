#include "dbaccess/Value.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dbaccess::CellType;
using dbaccess::CellView;
using dbaccess::Value;

// Each storage class keeps its class and its value through a cell view and
// back, and shows as the grid shows it; a blob never passes for the text of
// the same bytes.
TEST(ValueTest, EachClassRoundTripsThroughACellAndShowsAsText) {
    struct Case {
        const char* name;
        Value value;
        CellType type;
        std::string shown;
    };
    const Case cases[] = {
        {"null", Value(), CellType::Null, ""},
        {"integer", Value::Integer(-9223372036854775807 - 1), CellType::Integer, "-9223372036854775808"},
        {"real", Value::Real(0.1), CellType::Real, "0.1"},
        {"real that needs every digit", Value::Real(1.0 / 3.0), CellType::Real, "0.3333333333333333"},
        {"text", Value::Text(std::string("a\0b", 3)), CellType::Text, std::string("a\0b", 3)},
        {"blob", Value::BlobOf("\x01\xff"), CellType::Blob, "\x01\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.Type(), c.type);
        const CellView cell = CellView::Of(c.value);
        EXPECT_EQ(cell.type, c.type);
        EXPECT_EQ(cell.ToValue(), c.value);
        EXPECT_EQ(cell.ToText(), c.shown);
    }
    EXPECT_NE(Value::Text("ab"), Value::BlobOf("ab"));
    EXPECT_EQ(Value::Text("ab").Bytes(), Value::BlobOf("ab").Bytes());
    EXPECT_TRUE(Value::Integer(5).Bytes().empty());
}

// A text set over any class makes the value that text.
TEST(ValueTest, AssigningATextMakesAnyValueThatText) {
    for (Value value : {Value(), Value::Integer(7), Value::Real(7.5), Value::Text("old"), Value::BlobOf("7")}) {
        value.AssignText("7");
        EXPECT_EQ(value, Value::Text("7"));
    }
}

}  // namespace
