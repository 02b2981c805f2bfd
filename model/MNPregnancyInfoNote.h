#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

// The record of a pregnancy's end on the day of its note: a delivery (status 0) with what the
// user gave of the baby, or a miscarriage (status 1). Kept in the note's "pregnancy_info".
class MNPregnancyInfoNote {
public:
    MNPregnancyInfoNote() = default;

    // Fills the fields whose keys it finds; null values and other keys are ignored.
    static MNPregnancyInfoNote initWithDictionary(const nlohmann::json& dictionary);
    // All six keys; a missing name or note is written as "".
    nlohmann::json asDictionary() const;

    int babyGender() const { return babyGender_; } // 0 not given, 1 girl, 2 boy, 3 both
    void setBabyGender(int gender) { babyGender_ = gender; }
    std::uint64_t deliveryStatus() const { return deliveryStatus_; } // 0 delivery, 1 miscarriage
    void setDeliveryStatus(std::uint64_t status) { deliveryStatus_ = status; }
    const std::string& babyName() const { return babyName_; }
    void setBabyName(std::string name) { babyName_ = std::move(name); }
    double babyWeight() const { return babyWeight_; } // pounds, 0 not given
    void setBabyWeight(double pounds) { babyWeight_ = pounds; }
    double babyHeight() const { return babyHeight_; } // inches, 0 not given
    void setBabyHeight(double inches) { babyHeight_ = inches; }
    const std::string& babyNote() const { return babyNote_; }
    void setBabyNote(std::string note) { babyNote_ = std::move(note); }

private:
    int babyGender_ = 0;
    std::uint64_t deliveryStatus_ = 0;
    std::string babyName_;
    double babyWeight_ = 0;
    double babyHeight_ = 0;
    std::string babyNote_;
};
