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
    listeners_.emplace_back(nextId_, std::move(listener));
    return nextId_++;
}

void TDataSource::RemoveListener(int id) noexcept {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

void TDataSource::DataSetChanged(const DataEvent& event) {
    for (const auto& [id, listener] : listeners_) listener(event);
}

void TDataSource::DataSetDestroyed() noexcept {
    dataSet_ = nullptr;
    DataSetChanged({DataEvent::Kind::Closed});
}

}  // namespace dbaccess
