/*
 * Declares the mood record together with the class-wide calls that find, cache and remove moods.
 * Queries return copies, so a changed mood reaches the table only through save. An id of -1 marks
 * a mood without a row, and it decides whether saving inserts or updates. The cache is filled and
 * cleared as a whole, apart from the queries, which read the database.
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

// One entry of the mood catalogue (table moods): standard moods come from the resource list,
// custom ones from the user.
class Mood : public RecordClassState<Mood> {
public:
    Mood() = default;

    static void resetClassState();

    static std::optional<Mood> moodWithId(std::int64_t pk);
    static std::optional<Mood> moodWithName(const std::string& name);         // any case
    static std::optional<Mood> standardMoodWithName(const std::string& name); // any case
    static std::optional<Mood> customMoodWithName(const std::string& name);   // any case
    static std::vector<Mood> allMoods();
    static std::vector<Mood> allStandardMoods();
    static std::vector<Mood> allCustomMoods();
    static std::vector<Mood> allVisibleMoods();
    static std::vector<Mood> allVisibleStandardMoods();
    static std::vector<Mood> allVisibleCustomMoods();
    static std::map<std::string, std::string> allMoodsIDNameDictionary();
    static nlohmann::json allDataForTTCJS();

    static void preload();
    static void clearCache();
    // Tells whether the shared cache is filled; cachedMoodWithId looks nowhere else, so call
    // preload first.
    static bool hasCache() { return cache_.filled(); }
    static std::optional<Mood> cachedMoodWithId(std::int64_t pk);

    [[nodiscard]] static bool removeAll();
    [[nodiscard]] static bool removeAllCustom();
    // The result must be used, since a missing database or a failed statement is reported by false
    // alone.
    [[nodiscard]] bool save() { return saveAndLogForSync(true); }
    [[nodiscard]] bool remove() { return removeAndLogForSync(true); }
    [[nodiscard]] bool saveAndLogForSync(bool logForSync);
    [[nodiscard]] bool removeAndLogForSync(bool logForSync);

    void updateWithRS(const ResultSet& rs);
    nlohmann::json dataToTTCJS() const;
    bool hasSameDataWith(const Mood& other) const;
    // True after a successful insert or after reading a row, and false again after a successful
    // remove.
    bool isPersisted() const { return primaryKey_ != -1; }

    std::int64_t primaryKey() const { return primaryKey_; }
    // Setting an id by hand makes the next save update that row instead of inserting one.
    void setPrimaryKey(std::int64_t pk) { primaryKey_ = pk; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& image_name() const { return imageName_; }
    void setImage_name(std::string name) { imageName_ = std::move(name); }
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool custom() const { return custom_; }
    void setCustom(bool custom) { custom_ = custom; }

private:
    // Gives an empty list when there is no database, which callers cannot tell from a query
    // without rows.
    static std::vector<Mood> listFromQuery(const std::string& sql, const SqlArgs& args, bool visibleOnly);
    static std::optional<Mood> firstFromQuery(const std::string& sql, const SqlArgs& args);

    static CatalogueCache<Mood> cache_;

    // -1 until the mood has a row.
    std::int64_t primaryKey_ = -1;
    std::string name_;
    std::string imageName_;
    bool hidden_ = false;
    bool custom_ = false;
};

// Defined once the class is complete (some compilers need its size for the default).
inline CatalogueCache<Mood> Mood::cache_;
