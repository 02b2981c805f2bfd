#pragma once
#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

// The water drunk on a day, in fluid ounces whatever the display unit; kept in the day note's
// "water_infos".
class MNWaterNote {
public:
    MNWaterNote() = default;

    static MNWaterNote initWithAmount(std::int64_t amount);
    // "amount" gives the amount; other keys and null values are ignored.
    static MNWaterNote initWithDictionary(const nlohmann::json& dictionary);
    nlohmann::json asDictionary() const;

    std::int64_t amount() const { return amount_; }
    void setAmount(std::int64_t amount) { amount_ = amount; }

private:
    std::int64_t amount_ = 0;
};
