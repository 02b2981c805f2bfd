#pragma once
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// The preloaded entries of a catalogue (symptoms, moods, pills), found by primary key. An
// entry saved after the last fill is not in it until the next one.
template <class Entry>
class CatalogueCache {
public:
    void fill(std::vector<Entry> entries) {
        entries_ = std::move(entries);
        index_.clear();
        for (std::size_t i = 0; i < entries_->size(); ++i) index_.emplace((*entries_)[i].primaryKey(), i);
    }
    void clear() {
        entries_.reset();
        index_.clear();
    }
    bool filled() const { return entries_.has_value(); }
    std::optional<Entry> find(std::int64_t pk) const {
        if (!entries_) return std::nullopt;
        auto it = index_.find(pk);
        if (it == index_.end()) return std::nullopt;
        return (*entries_)[it->second];
    }

private:
    std::optional<std::vector<Entry>> entries_;
    std::unordered_map<std::int64_t, std::size_t> index_;
};
