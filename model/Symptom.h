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

// One entry of the symptom catalogue (table symptoms): a standard symptom seeded from the
// resource list or a custom one added by the user.
class Symptom : public RecordClassState<Symptom> {
public:
    // The intensity names of an entry whose stored value_map is empty.
    static constexpr const char* DefaultValueMap = "light,medium,heavy";

    Symptom() = default;

    // ---- Class state ----
    static void resetClassState();

    // ---- Look-ups (new objects; none when nothing matches) ----
    static std::optional<Symptom> symptomWithId(std::int64_t pk);
    static std::optional<Symptom> symptomWithName(const std::string& name);         // any case
    static std::optional<Symptom> standardSymptomWithName(const std::string& name); // any case
    static std::optional<Symptom> customSymptomWithName(const std::string& name);   // any case
    // Lists ordered by name without regard to case.
    static std::vector<Symptom> allSymptoms();
    static std::vector<Symptom> allStandardSymptoms();
    static std::vector<Symptom> allCustomSymptoms();
    static std::vector<Symptom> allVisibleSymptoms();
    static std::vector<Symptom> allVisibleStandardSymptoms();
    static std::vector<Symptom> allVisibleCustomSymptoms();
    // "%d" of pk -> name, for the backup writer.
    static std::map<std::string, std::string> allSymptomsIDNameDictionary();
    static nlohmann::json allDataForTTCJS();

    // ---- Cache (every entry ordered by name) ----
    static void preload();
    static void clearCache();
    static bool hasCache() { return cache_.filled(); }
    static std::optional<Symptom> cachedSymptomWithId(std::int64_t pk);

    // ---- Changes ----
    [[nodiscard]] static bool removeAll();
    [[nodiscard]] static bool removeAllCustom();
    [[nodiscard]] bool save() { return saveAndLogForSync(true); }
    [[nodiscard]] bool remove() { return removeAndLogForSync(true); }
    [[nodiscard]] bool saveAndLogForSync(bool logForSync);
    [[nodiscard]] bool removeAndLogForSync(bool logForSync);

    void updateWithRS(const ResultSet& rs);
    nlohmann::json dataToTTCJS() const;
    bool hasSameDataWith(const Symptom& other) const;
    std::string description() const;
    bool isPersisted() const { return primaryKey_ != -1; }

    std::int64_t primaryKey() const { return primaryKey_; }
    void setPrimaryKey(std::int64_t pk) { primaryKey_ = pk; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& value_map() const { return valueMap_; }
    void setValue_map(std::string map) { valueMap_ = std::move(map); }
    const std::string& image_name() const { return imageName_; }
    void setImage_name(std::string name) { imageName_ = std::move(name); }
    bool hidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    bool custom() const { return custom_; }
    void setCustom(bool custom) { custom_ = custom; }

private:
    static std::vector<Symptom> listFromQuery(const std::string& sql, const SqlArgs& args, bool visibleOnly);
    static std::optional<Symptom> firstFromQuery(const std::string& sql, const SqlArgs& args);

    static CatalogueCache<Symptom> cache_;

    std::int64_t primaryKey_ = -1;
    std::string name_;
    std::string valueMap_;
    std::string imageName_;
    bool hidden_ = false;
    bool custom_ = false;
};

// Defined once the class is complete (some compilers need its size for the default).
inline CatalogueCache<Symptom> Symptom::cache_;

// One symptom of a day with its intensity: an index into the symptom's value_map names, -1 for
// none.
struct NoteSymptomEntry {
    Symptom objectKey;
    int valueKey = -1;
};
