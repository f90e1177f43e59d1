#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "dbaccess/ObserverList.h"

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
// of every change through the listeners registered here. Listeners must not
// throw: the dataset tells of closing from where nothing may fail (a command
// closing the query, the program ending). A listener may add and remove
// listeners. Not thread-safe: use it from one thread.
class TDataSource {
public:
    using Listener = std::function<void(const DataEvent&)>;

    TDataSource() = default;
    ~TDataSource();
    TDataSource(const TDataSource&) = delete;
    TDataSource& operator=(const TDataSource&) = delete;

    TZQuery* DataSet() const { return dataSet_; }
    void SetDataSet(TZQuery* dataSet);

    // Registers a listener; returns an id for RemoveListener. May raise std::bad_alloc.
    int AddListener(Listener listener);
    void RemoveListener(int id) noexcept;

    // For TZQuery: passes an event on to every listener.
    void DataSetChanged(const DataEvent& event);
    void DataSetDestroyed() noexcept;

private:
    TZQuery* dataSet_ = nullptr;
    struct Registered {
        int id;
        Listener listener;
    };
    // Shared, so that a listener being called stays alive if it is removed meanwhile.
    ObserverList<std::shared_ptr<const Registered>> listeners_;
    int nextId_ = 1;
};

}  // namespace dbaccess
