#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace dbaccess {

class TZQuery;

// What changed in a dataset. Listeners are told after the change is made.
struct DataEvent {
    enum class Kind {
        Opened,        // a result set is open: columns and a first batch of rows
        Closed,        // no result set: no columns, no rows
        RowsFetched,   // rows [first, first + count) were read and appended
        CellChanged,   // the cell (first, column) has a new pending value
        RowInserted,   // a row was inserted at index first
        RowDeleted,    // the row at index first was removed
    };
    Kind kind;
    std::size_t first = 0;
    std::size_t count = 0;
    int column = 0;
};

// Hands a dataset to the grid: the grid reads the rows of DataSet() and is told
// of every change through the listeners registered here.
// Not thread-safe: use it from one thread.
class TDataSource {
public:
    using Listener = std::function<void(const DataEvent&)>;

    TDataSource() = default;
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TZQuery* DataSet() const { return dataSet_; }
    void SetDataSet(TZQuery* dataSet);

    // Registers a listener; returns an id for RemoveListener.
    int AddListener(Listener listener);
    void RemoveListener(int id) noexcept;

    // For TZQuery: passes an event on to every listener.
    void DataSetChanged(const DataEvent& event);
    void DataSetDestroyed() noexcept;

private:
    TZQuery* dataSet_ = nullptr;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextId_ = 1;
};

}  // namespace dbaccess
