#pragma once
#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

// Steps and walked distance (miles) of a day from one source (2 health store, 3 fitness
// tracker), kept in the day note's "step_infos".
class MNStepNote {
public:
    MNStepNote() = default;

    static MNStepNote initWithType(std::uint64_t type, std::int64_t count, float distance);
    static MNStepNote initWithDictionary(const nlohmann::json& dictionary);
    // {"count", "distance", "type"}; never none.
    std::optional<nlohmann::json> asDictionary() const;

    std::uint64_t type() const { return type_; }
    void setType(std::uint64_t type) { type_ = type; }
    std::int64_t count() const { return count_; }
    void setCount(std::int64_t count) { count_ = count; }
    float distance() const { return distance_; }
    void setDistance(float distance) { distance_ = distance; }

private:
    std::uint64_t type_ = 0;
    std::int64_t count_ = 0;
    float distance_ = 0;
};
