#pragma once
// One pass over the text of a note's other_data without building a JSON tree, for the backup
// writer, which reads every note of every year. It takes only the plain shape the application
// writes: an object of numbers, literals, ASCII texts without escapes, and lists of flat objects
// of the same. Anything else (escapes, non-ASCII bytes, nested objects, repeated keys, very
// large numbers, malformed text) is refused, and the caller reads the text as a tree instead;
// so whatever the scan accepts it reads exactly as the JSON parser would.

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class OtherDataScan {
public:
    // A single value as the JSON parser would hold it.
    struct Scalar {
        enum class Kind : std::uint8_t { Null, Boolean, Unsigned, Negative, Float, Text };
        Kind kind = Kind::Null;
        bool boolean = false;
        std::uint64_t unsignedValue = 0; // Unsigned
        std::int64_t negativeValue = 0;  // Negative
        double floatValue = 0;           // Float
        std::string_view text;           // Text, as written (no escapes)

        // The same value as a JSON value; only a text allocates.
        nlohmann::json json() const;
    };

    struct Member {
        std::string_view key;
        Scalar scalar;              // when not a list
        bool isList = false;
        std::uint32_t firstItem = 0; // lists: items [firstItem, firstItem + itemCount)
        std::uint32_t itemCount = 0;
    };

    // The members of one list item (a flat object).
    struct Item {
        std::uint32_t firstMember = 0;
        std::uint32_t memberCount = 0;
    };

    // Reads `text`; false when it is not of the plain shape (then nothing read may be used). An
    // empty text reads as an empty object. The views point into `text`.
    bool read(std::string_view text);

    // The top-level member named `key`, or none.
    const Member* find(std::string_view key) const;
    // The value of a top-level key for the value readers: null when absent or a list.
    nlohmann::json value(std::string_view key) const;

    const std::vector<Member>& members() const { return members_; }
    const Item& item(std::uint32_t index) const { return items_[index]; }
    // The members of one list item.
    const Member* itemMembersBegin(std::uint32_t index) const { return itemMembers_.data() + items_[index].firstMember; }
    const Member* itemMembersEnd(std::uint32_t index) const {
        return itemMembersBegin(index) + items_[index].memberCount;
    }

private:
    std::vector<Member> members_;
    std::vector<Item> items_;
    std::vector<Member> itemMembers_;
};
