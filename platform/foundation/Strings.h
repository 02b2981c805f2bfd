#pragma once
#include <map>
#include <string>

namespace foundation {

// The application's string table: a missing entry gives the key itself.
std::string Localized(const std::string& key);
// The text in capitals by the Unicode rules of the device's language ("März" gives "MÄRZ").
std::string Uppercased(const std::string& text);
// "&", "<", ">", '"' and "'" as HTML character references, for text and attribute values.
std::string HTMLEscaped(const std::string& text);

class StringTable {
public:
    // Loads "<resources>/strings/<language>.json" ({"key": "text"}); an absent file clears it.
    static void loadLanguage(const std::string& language);
    static void set(std::map<std::string, std::string> table);
    static void clear();
};

} // namespace foundation
