/*
 * Declares the pill record: an ordinary copyable value with static look-ups on the table and a
 * class-wide cache. The setters change only the object in memory; save writes it to the table and
 * remove deletes its row. The primary key decides which statement a save runs, so it ties an
 * object to its row.
 */
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/CatalogueCache.h"
#include "model/Database.h"
#include "model/RecordClassState.h"
#include "model/MNModelChangeDelegate.h"

// One pill of the user's pill list (table pills). Pills are never seeded: every one is the
// user's, so there is no custom flag.
class MNPill : public RecordClassState<MNPill> {
public:
    MNPill() = default;

    static void resetClassState();

    static std::optional<MNPill> pillWithId(std::int64_t pk);
    static std::optional<MNPill> pillWithName(const std::string& name); // any case
    static std::vector<MNPill> allPills();                              // by name, any case
    static std::vector<MNPill> allVisiblePills();
    static std::map<std::string, std::string> allPillsIDNameDictionary();
    static nlohmann::json allDataForTTCJS();

    // Fills the cache from allPills, so hidden pills are in it too. Call it again after clearCache
    // or resetClassState before using cachedPillWithId.
    static void preload();
    static void clearCache();
    static bool hasCache() { return cache_.filled(); }
    static std::optional<MNPill> cachedPillWithId(std::int64_t pk);

    [[nodiscard]] static bool removeAll();
    // The result must be looked at: false means that nothing was stored, and a new pill then still
    // has no key.
    [[nodiscard]] bool save() { return saveAndLogForSync(true); }
    [[nodiscard]] bool remove() { return removeAndLogForSync(true); }
    [[nodiscard]] bool saveAndLogForSync(bool logForSync);
    [[nodiscard]] bool removeAndLogForSync(bool logForSync);

    void updateWithRS(const ResultSet& rs);
    nlohmann::json dataToTTCJS() const;
    bool hasSameDataWith(const MNPill& other) const;
    std::string description() const;
    bool isPersisted() const { return primaryKey_ != -1; }

    std::int64_t primaryKey() const { return primaryKey_; }
    // With any key but -1 the next save updates that row instead of inserting one.
    void setPrimaryKey(std::int64_t pk) { primaryKey_ = pk; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& image_name() const { return imageName_; }
    void setImage_name(std::string name) { imageName_ = std::move(name); }
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

private:
    static std::vector<MNPill> listFromQuery(const std::string& sql, const SqlArgs& args);
    static std::optional<MNPill> firstFromQuery(const std::string& sql, const SqlArgs& args);

    // One cache for the whole class, filled only by preload and emptied by clearCache,
    // resetClassState and removeAll.
    static CatalogueCache<MNPill> cache_;

    // -1 until an insert or a read gives the row's key, and again after a successful remove.
    std::int64_t primaryKey_ = -1;
    std::string name_;
    std::string imageName_;
    bool hidden_ = false;
};

// Defined once the class is complete (some compilers need its size for the default).
inline CatalogueCache<MNPill> MNPill::cache_;
