#pragma once

// Small helpers shared by the database layer's tests.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dbaccess/DatabaseError.h"
#include "dbaccess/TDataSource.h"
#include "dbaccess/Value.h"

namespace dbaccess {

// Lets failure messages show a Value as "Text(abc)" instead of raw bytes.
inline void PrintTo(const Value& value, std::ostream* out) {
    switch (value.Type()) {
        case CellType::Null: *out << "Null"; return;
        case CellType::Integer: *out << "Integer(" << value.AsInteger() << ")"; return;
        case CellType::Real: *out << "Real(" << value.AsReal() << ")"; return;
        case CellType::Text: *out << "Text(" << ::testing::PrintToString(std::string(value.Bytes())) << ")"; return;
        case CellType::Blob: *out << "Blob(" << ::testing::PrintToString(std::string(value.Bytes())) << ")"; return;
    }
}

}  // namespace dbaccess

namespace dbtest {

enum class Match { Exactly, Contains };

// The DatabaseError that `action` raises, or nothing when it raises none.
// Any other exception escapes, so the test fails with its message.
template <typename Action>
std::optional<dbaccess::DatabaseError> CaughtDatabaseError(Action&& action) {
    try {
        action();
    } catch (const dbaccess::DatabaseError& error) {
        return error;
    }
    return std::nullopt;
}

// Succeeds when `action` raises a DatabaseError whose message is `text`
// (Match::Exactly) or contains it (Match::Contains).
template <typename Action>
::testing::AssertionResult RaisesDatabaseError(Action&& action, std::string_view text,
                                               Match match = Match::Contains) {
    std::optional<dbaccess::DatabaseError> error;
    try {
        error = CaughtDatabaseError(action);
    } catch (const std::exception& other) {
        return ::testing::AssertionFailure() << "raised another error type: " << other.what();
    }
    if (!error) return ::testing::AssertionFailure() << "raised nothing";
    const std::string_view what = error->what();
    const bool matches = match == Match::Exactly ? what == text : what.find(text) != std::string_view::npos;
    if (matches) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised \"" << what << "\", expected a message "
                                         << (match == Match::Exactly ? "equal to" : "containing") << " \"" << text
                                         << "\"";
}

// Records every event a data source passes on.
class EventLog {
public:
    explicit EventLog(dbaccess::TDataSource& source)
        : source_(source), id_(source.AddListener([this](const dbaccess::DataEvent& e) { events.push_back(e); })) {}
    ~EventLog() { source_.RemoveListener(id_); }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    std::vector<dbaccess::DataEvent> events;

private:
    dbaccess::TDataSource& source_;
    int id_;
};

}  // namespace dbtest

namespace dbaccess {

// Events compare by every field, so a test can list the events it expects.
inline bool operator==(const DataEvent& a, const DataEvent& b) {
    return a.kind == b.kind && a.first == b.first && a.count == b.count && a.column == b.column;
}

inline void PrintTo(const DataEvent& event, std::ostream* out) {
    static constexpr const char* kNames[] = {"Opened", "Closed", "RowsFetched", "CellChanged", "RowInserted",
                                             "RowDeleted"};
    *out << kNames[static_cast<int>(event.kind)] << "{first=" << event.first << ", count=" << event.count
         << ", column=" << event.column << "}";
}

}  // namespace dbaccess
