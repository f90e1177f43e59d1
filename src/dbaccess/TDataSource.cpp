/*
 * Relays a dataset's events to the registered listeners and keeps the link between source and
 * dataset two-sided. SetDataSet and the destructor unregister this source from the query, while
 * DataSetDestroyed covers the query going first.
 */
#include "dbaccess/TDataSource.h"

#include <algorithm>

#include "dbaccess/TZQuery.h"

namespace dbaccess {

TDataSource::~TDataSource() {
    if (dataSet_) dataSet_->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TZQuery* dataSet) {
    if (dataSet == dataSet_) return;
    if (dataSet_) dataSet_->RemoveDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AddDataSource(this);
    // The grid shows another dataset now: whatever it showed is gone.
    DataSetChanged({dataSet_ && dataSet_->Active() ? DataEvent::Kind::Opened : DataEvent::Kind::Closed});
}

int TDataSource::AddListener(Listener listener) {
    listeners_.Add(std::make_shared<const Registered>(Registered{nextId_, std::move(listener)}));
    return nextId_++;
}

void TDataSource::RemoveListener(int id) noexcept {
    listeners_.RemoveIf([id](const auto& registered) { return registered->id == id; });
}

void TDataSource::DataSetChanged(const DataEvent& event) {
    listeners_.ForEach([&event](const auto& registered) { registered->listener(event); });
}

void TDataSource::DataSetDestroyed() noexcept {
    // Cleared before the event, so listeners already find no dataset and the destructor will not
    // call into a destroyed query.
    dataSet_ = nullptr;
    DataSetChanged({DataEvent::Kind::Closed});
}

}  // namespace dbaccess
