/*
 * Parses a flat JSON object in one forward pass into three vectors instead of a tree. read() moves
 * one cursor over the text and appends the top-level members to members_; each list takes a
 * consecutive run of items_, and each item a consecutive run of itemMembers_, so indices do the
 * work of child pointers. Keys and texts are views, so the caller's buffer has to outlive the
 * results. find() and value() then search members_ from the front.
 */
#include "model/OtherDataScan.h"

#include <charconv>
#include <cmath>
#include <string>
#include <nlohmann/json.hpp>

namespace {

// Past this many members an object is read as a tree: the repeated-key check is quadratic.
constexpr std::size_t kMaxMembers = 64;
// Integers of more digits might not fit; the tree reads them (and saturates them) instead.
constexpr int kMaxIntegerDigits = 18;

using Scalar = OtherDataScan::Scalar;
using Member = OtherDataScan::Member;

struct Cursor {
    const char* p;
    const char* end;

    bool atEnd() const { return p == end; }
    // The NUL given at the end starts no value, so callers can switch on the result without a
    // bounds check of their own.
    char peek() const { return p == end ? '\0' : *p; }
    void skipSpace() {
        while (p != end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    }
    bool eat(char c) {
        if (p == end || *p != c) return false;
        ++p;
        return true;
    }
    // What follows the word is not looked at: after `truex` it is the object loop that finds
    // neither a comma nor a brace and refuses.
    bool eatWord(std::string_view word) {
        if (static_cast<std::size_t>(end - p) < word.size() || std::string_view(p, word.size()) != word) return false;
        p += word.size();
        return true;
    }
    bool isDigit() const { return p != end && *p >= '0' && *p <= '9'; }
};

// A text of printable ASCII without escapes.
bool readText(Cursor& in, std::string_view& text) {
    if (!in.eat('"')) return false;
    const char* start = in.p;
    for (; in.p != in.end; ++in.p) {
        // As an unsigned value the byte compares the same way whether or not plain char is signed.
        const auto c = static_cast<unsigned char>(*in.p);
        if (c == '"') {
            text = std::string_view(start, static_cast<std::size_t>(in.p - start));
            ++in.p;
            return true;
        }
        if (c < 0x20 || c >= 0x80 || c == '\\') return false;
    }
    return false;
}

// A number in the JSON grammar, held as the parser holds it: integers without a sign as
// unsigned, with one as signed, the rest as a finite double.
bool readNumber(Cursor& in, Scalar& value) {
    const char* start = in.p;
    const bool negative = in.eat('-');
    if (!in.isDigit()) return false;
    int digits = 0;
    std::uint64_t integer = 0;
    // A leading zero stands alone. In 012 the remaining digits are left unread, and the object
    // loop refuses them.
    if (in.peek() == '0') {
        ++in.p;
        digits = 1;
    } else {
        for (; in.isDigit(); ++in.p, ++digits) {
            // Digits past the limit are counted but not added, so the integer cannot overflow. The
            // count is judged only after a fraction or exponent is ruled out, because
            // 1234567890123456789.5 is still a valid float.
            if (digits < kMaxIntegerDigits) integer = integer * 10 + static_cast<std::uint64_t>(*in.p - '0');
        }
    }
    bool isFloat = false;
    if (in.eat('.')) {
        if (!in.isDigit()) return false;
        while (in.isDigit()) ++in.p;
        isFloat = true;
    }
    if (in.peek() == 'e' || in.peek() == 'E') {
        ++in.p;
        if (in.peek() == '+' || in.peek() == '-') ++in.p;
        if (!in.isDigit()) return false;
        while (in.isDigit()) ++in.p;
        isFloat = true;
    }
    if (isFloat) {
        double d = 0;
        // Converts the token again from its sign on, leaving the integer gathered above unused. A
        // value too large for a double, such as 1e999, gives an error and refuses the text.
        auto [end, ec] = std::from_chars(start, in.p, d);
        if (ec != std::errc() || end != in.p || !std::isfinite(d)) return false;
        value.kind = Scalar::Kind::Float;
        value.floatValue = d;
        return true;
    }
    if (digits > kMaxIntegerDigits) return false;
    // The sign decides the kind, not the value: -0 is held as a signed 0.
    if (negative) {
        value.kind = Scalar::Kind::Negative;
        value.negativeValue = -static_cast<std::int64_t>(integer);
    } else {
        value.kind = Scalar::Kind::Unsigned;
        value.unsignedValue = integer;
    }
    return true;
}

bool readScalar(Cursor& in, Scalar& value) {
    // null sets no kind and false sets no value; both rely on this reset.
    value = Scalar();
    switch (in.peek()) {
    case '"':
        value.kind = Scalar::Kind::Text;
        return readText(in, value.text);
    case 't':
        value.kind = Scalar::Kind::Boolean;
        value.boolean = true;
        return in.eatWord("true");
    case 'f':
        value.kind = Scalar::Kind::Boolean;
        return in.eatWord("false");
    case 'n': return in.eatWord("null");
    default: return readNumber(in, value);
    }
}

// Keys differ mostly in length or last letter; the bytes are compared only when both agree.
bool sameKey(std::string_view a, std::string_view b) {
    // back() is undefined on an empty view, so emptiness is tested first.
    return a.size() == b.size() && (a.empty() || (a.back() == b.back() && a == b));
}

bool repeats(const std::vector<Member>& members, std::size_t first, std::string_view key) {
    for (std::size_t i = first; i < members.size(); ++i) {
        if (sameKey(members[i].key, key)) return true;
    }
    return false;
}

} // namespace

nlohmann::json OtherDataScan::Scalar::json() const {
    switch (kind) {
    case Kind::Null: return nullptr;
    case Kind::Boolean: return boolean;
    case Kind::Unsigned: return unsignedValue;
    case Kind::Negative: return negativeValue;
    case Kind::Float: return floatValue;
    case Kind::Text: return std::string(text);
    }
    return nullptr;
}

bool OtherDataScan::read(std::string_view text) {
    members_.clear();
    items_.clear();
    itemMembers_.clear();
    if (text.empty()) return true;

    Cursor in{text.data(), text.data() + text.size()};
    // One flat object into `into` (after `first`); with `lists`, members may be lists of them.
    auto readObject = [&](auto& self, std::vector<Member>& into, bool lists) -> bool {
        // itemMembers_ already holds the members of earlier items, which may use the same keys.
        // The repeat check and the size limit therefore count from here.
        const std::size_t first = into.size();
        if (!in.eat('{')) return false;
        in.skipSpace();
        if (in.eat('}')) return true;
        for (;;) {
            Member member;
            if (!readText(in, member.key) || repeats(into, first, member.key)) return false;
            if (into.size() - first >= kMaxMembers) return false;
            in.skipSpace();
            if (!in.eat(':')) return false;
            in.skipSpace();
            if (in.peek() == '[') {
                if (!lists) return false;
                ++in.p;
                member.isList = true;
                member.firstItem = static_cast<std::uint32_t>(items_.size());
                in.skipSpace();
                if (!in.eat(']')) {
                    for (;;) {
                        Item item;
                        item.firstMember = static_cast<std::uint32_t>(itemMembers_.size());
                        // The lambda is handed itself to recurse. Items are read with lists off,
                        // so the recursion goes one level deep and the items of one list stay
                        // consecutive in items_.
                        if (!self(self, itemMembers_, false)) return false;
                        item.memberCount = static_cast<std::uint32_t>(itemMembers_.size() - item.firstMember);
                        items_.push_back(item);
                        in.skipSpace();
                        if (in.eat(']')) break;
                        if (!in.eat(',')) return false;
                        in.skipSpace();
                    }
                }
                member.itemCount = static_cast<std::uint32_t>(items_.size() - member.firstItem);
            } else if (!readScalar(in, member.scalar)) {
                return false;
            }
            into.push_back(member);
            in.skipSpace();
            if (in.eat('}')) return true;
            // After a comma the loop expects another key, so a trailing comma is refused.
            if (!in.eat(',')) return false;
            in.skipSpace();
        }
    };
    in.skipSpace();
    if (!readObject(readObject, members_, true)) return false;
    in.skipSpace();
    return in.atEnd();
}

const OtherDataScan::Member* OtherDataScan::find(std::string_view key) const {
    for (const Member& member : members_) {
        if (sameKey(member.key, key)) return &member;
    }
    return nullptr;
}

nlohmann::json OtherDataScan::value(std::string_view key) const {
    const Member* member = find(key);
    return member && !member->isList ? member->scalar.json() : nlohmann::json();
}
