#pragma once

#include <cstddef>
#include <vector>

namespace dbaccess {

// The observers of a component (queries of a connection, data sources of a
// query, listeners of a data source), told of changes in the order they were
// added. An observer may add or remove observers while it is being told:
// entries removed during a walk are only emptied, and dropped once the
// outermost walk ends; entries added during a walk are told from the next
// change on. A walk allocates nothing, so it can run where nothing may throw.
// T is a raw or shared pointer. Not thread-safe.
template <typename T>
class ObserverList {
public:
    // May raise std::bad_alloc; the list is unchanged then.
    void Add(T item) { items_.push_back(std::move(item)); }

    template <typename Match>
    void RemoveIf(Match match) noexcept {
        for (T& item : items_)
            if (item && match(item)) item = nullptr;
        DropEmptied();
    }

    template <typename Match>
    bool Any(Match match) const {
        for (const T& item : items_)
            if (item && match(item)) return true;
        return false;
    }

    // Calls `visit(item)` for every entry present when the walk began and
    // not removed since.
    template <typename Visit>
    void ForEach(Visit&& visit) {
        const Walk walk(*this);
        for (std::size_t i = 0, count = items_.size(); i < count; ++i) {
            const T item = items_[i];  // a copy: the entry may be emptied during the visit
            if (item) visit(item);
        }
    }

private:
    struct Walk {
        explicit Walk(ObserverList& list) : list(list) { ++list.walks_; }
        ~Walk() {
            --list.walks_;
            list.DropEmptied();
        }
        ObserverList& list;
    };

    void DropEmptied() noexcept {
        if (walks_ == 0) std::erase(items_, nullptr);
    }

    std::vector<T> items_;
    int walks_ = 0;
};

}  // namespace dbaccess
