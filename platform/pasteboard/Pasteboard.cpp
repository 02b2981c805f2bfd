/*
 * Keeps each pasteboard in a JSON file as a list of items, each mapping a type to Base64 data.
 * Contents are read from the file on every call and replaced as a whole on every write, so two
 * objects for one name see the same contents. Plain text on the general pasteboard goes to the
 * host's clipboard instead while one is connected; typed data still uses the file.
 */
#include "platform/pasteboard/Pasteboard.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/encoding/Base64.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/MainThread.h"

namespace pasteboard {
namespace fs = std::filesystem;
namespace {

// The name is written in hexadecimal, so that no name can reach outside the folder.
std::string hexName(const std::string& name) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The byte must be unsigned, or one above 127 would give a negative index. The name "AB"
    // becomes 4142.
    for (unsigned char c : name) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::vector<Item> readItems(const fs::path& file) {
    std::vector<Item> items;
    auto text = foundation::readFile(file);
    if (!text) return items;
    // A failed parse gives a discarded value, which is no object, so a broken file reads as empty.
    nlohmann::json root = nlohmann::json::parse(*text, nullptr, false);
    if (!root.is_object() || !root.contains("items") || !root["items"].is_array()) return items;
    for (const auto& entry : root["items"]) {
        if (!entry.is_object()) continue;
        Item item;
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            // A value that is no string or does not decode is skipped alone; its item is still
            // added, even if left empty.
            if (!it.value().is_string()) continue;
            if (auto data = encoding::base64Decode(it.value().get<std::string>())) item[it.key()] = *data;
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool writeItems(const fs::path& file, const std::string& name, const std::vector<Item>& items) {
    nlohmann::json root = {{"name", name}, {"items", nlohmann::json::array()}};
    for (const Item& item : items) {
        nlohmann::json entry = nlohmann::json::object();
        // Data may be any bytes, while JSON strings must be UTF-8, so it is encoded first.
        for (const auto& [type, data] : item) entry[type] = encoding::base64Encode(data);
        root["items"].push_back(std::move(entry));
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    return foundation::writeFileAtomically(file, root.dump());
}

// Every call of the host's clipboard reaches it through here.
std::shared_ptr<Clipboard>& clipboard() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Null until setClipboard assigns through the returned reference.
    static std::shared_ptr<Clipboard> connected;
    return connected;
}

} // namespace

std::shared_ptr<Pasteboard> Pasteboard::general() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Its file's name is no hexadecimal name, so no named pasteboard shares it.
    return std::shared_ptr<Pasteboard>(new Pasteboard("", foundation::Folders::data() / "pasteboards" / "general.pasteboard"));
}

void Pasteboard::setClipboard(std::shared_ptr<Clipboard> c) { clipboard() = std::move(c); }

void Pasteboard::setString(const std::string& text) {
    // isGeneral is tested first, so a named pasteboard never touches the clipboard.
    if (isGeneral() && clipboard()) clipboard()->setText(text);
    else setData(text, PlainTextType);
}

void Pasteboard::requestString(std::function<void(std::optional<std::string>)> done) const {
    // Without a clipboard, done runs before this returns.
    if (isGeneral() && clipboard()) clipboard()->requestText(std::move(done));
    else done(dataForType(PlainTextType));
}

fs::path Pasteboard::fileForName(const std::string& name) {
    return foundation::Folders::data() / "pasteboards" / (hexName(name) + ".pasteboard");
}

std::shared_ptr<Pasteboard> Pasteboard::withName(const std::string& name, bool create) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (name.empty()) return nullptr;
    fs::path file = fileForName(name);
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        // An empty list is written at once, so that a later lookup finds the pasteboard without
        // create.
        if (!create || !writeItems(file, name, {})) return nullptr;
    }
    return std::shared_ptr<Pasteboard>(new Pasteboard(name, file));
}

void Pasteboard::remove(const std::string& name) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (name.empty()) return;
    std::error_code ec;
    // Objects already handed out stay usable: they read no items, and their next write makes the
    // file again.
    fs::remove(fileForName(name), ec);
}

std::vector<Item> Pasteboard::items() const { return readItems(file_); }

std::optional<std::string> Pasteboard::dataForType(const std::string& type) const {
    // The first item holding the type wins; later ones are not looked at.
    for (const Item& item : items()) {
        auto it = item.find(type);
        if (it != item.end()) return it->second;
    }
    return std::nullopt;
}

// Replaces everything on the pasteboard with one item of one type.
bool Pasteboard::setData(const std::string& data, const std::string& type) { return setItems({Item{{type, data}}}); }

bool Pasteboard::setItems(const std::vector<Item>& items) { return writeItems(file_, name_, items); }

} // namespace pasteboard
