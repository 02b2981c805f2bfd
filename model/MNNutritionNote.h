#pragma once
#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

// Calories consumed on a day from one source (1 by hand, 2 health store, 3 fitness tracker),
// kept in the day note's "nutrition_infos".
class MNNutritionNote {
public:
    MNNutritionNote() = default;

    static MNNutritionNote initWithType(std::uint64_t type, float calories);
    static MNNutritionNote initWithDictionary(const nlohmann::json& dictionary);
    // {"calories", "type"}; every entry has one, so the answer is never none.
    std::optional<nlohmann::json> asDictionary() const;

    std::uint64_t type() const { return type_; }
    void setType(std::uint64_t type) { type_ = type; }
    float calories() const { return calories_; }
    void setCalories(float calories) { calories_ = calories; }

private:
    std::uint64_t type_ = 0;
    float calories_ = 0;
};
