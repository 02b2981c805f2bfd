#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One fertility-tracking method of TTC mode, as the "TTCMethods" resource describes it.
// Member names follow the resource's keys.
struct TTCMethod {
    std::string id;          // "bbt", "cm", "opk", "fm", "fern", "ovw", "co", "ai", "iui", "iv"
    std::string key;         // user-default key of the method's switch; ends in "TTCMethodKey"
    std::string title;       // shown through the string table
    std::string description; // shown through the string table
    std::string initials;    // label in the summary of switched-on methods
    bool enabledByDefault = false;
    // The input kind: "numericKeyboard", "coPicker", "switch" or "defaultPicker".
    std::string selector;
    // Value names indexed by the value stored in a day note; index 0 is "nothing recorded".
    std::vector<std::string> values;
    // Reminder kind: 0 one daily repeating notification, 1 one per day of a window, 2 one-time.
    std::int64_t alert_type = 0;
    std::string alert_message;
    std::string alert_explanation;

    // The value name at a stored index; the empty text for an index outside the list, since
    // stored values may come from restored or partner documents.
    std::string valueAt(std::int64_t index) const;
};

// The read-only registry of TTC methods, loaded once from the "TTCMethods" property list shipped
// beside the program. Whether a method is switched on lives in user defaults under its key.
class TTCMethods {
public:
    static constexpr const char* ResourceName = "TTCMethods.plist";

    // The shared registry, created (and loaded) on the first call.
    static TTCMethods& defaultMethods();

    // Loads the resource of the resource folder; a missing or unreadable file gives no records.
    TTCMethods();
    explicit TTCMethods(const std::filesystem::path& file);

    const std::vector<TTCMethod>& all() const { return allMethods_; }
    std::vector<TTCMethod> allMethodsExceptBBT() const;
    std::vector<std::string> allKeys() const;
    std::vector<TTCMethod> enabledByDefaultMethods() const;
    std::vector<std::string> enabledByDefaultMethodKeys() const;
    // The records whose switch is on, read from user defaults at each call.
    std::vector<TTCMethod> enabledMethods() const;
    // Whether any record's key has a value in user defaults (a registered default counts).
    bool hasEnabledDisabledAnyMethod() const;
    // Initials of the switched-on methods in file order, ", " between them, "Cervix" at most once.
    std::string enabledMethodsSummary() const;

    // The first record with that id or key (exact comparison), or none.
    const TTCMethod* methodFor(const std::string& id) const;
    const TTCMethod* methodWithKey(const std::string& key) const;

    const std::vector<TTCMethod>& allMethods() const { return allMethods_; }
    void setAllMethods(std::vector<TTCMethod> methods) { allMethods_ = std::move(methods); }

    // Reads a property list of method records; records that are not dictionaries are skipped
    // and members of the wrong type read as empty.
    static std::vector<TTCMethod> load(const std::filesystem::path& file);

private:
    std::vector<TTCMethod> allMethods_;
};
