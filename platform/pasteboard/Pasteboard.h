#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pasteboard {

// One item: its data by type.
using Item = std::map<std::string, std::string>;

// A named pasteboard that persists across applications and launches: every read and write
// goes to its file in the data folder, since another application may change it at any time.
// Main thread only.
class Pasteboard {
public:
    // The pasteboard of that name; none when it does not exist and `create` is false. An empty
    // name names nothing.
    static std::shared_ptr<Pasteboard> withName(const std::string& name, bool create);
    // Removes the pasteboard and its contents.
    static void remove(const std::string& name);

    const std::string& name() const { return name_; }

    std::vector<Item> items() const;
    int numberOfItems() const { return static_cast<int>(items().size()); }
    // The data of the first item that holds the type.
    std::optional<std::string> dataForType(const std::string& type) const;
    // Replaces the contents with one item holding `data` under `type`.
    bool setData(const std::string& data, const std::string& type);
    bool setItems(const std::vector<Item>& items);

    // Where the pasteboard keeps its contents.
    static std::filesystem::path fileForName(const std::string& name);

private:
    explicit Pasteboard(std::string name) : name_(std::move(name)) {}
    std::string name_;
};

} // namespace pasteboard
