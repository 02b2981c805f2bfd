/*
 * Finds skin folders, reads their settings and pictures, and keeps one navigation-bar colour for
 * the process. Folder, settings and picture lookups go through folderPath, so a refused name ends
 * as an empty result instead of a path. Settings are parsed from disk on each request; only the
 * colour is cached, in storedNavBarColor. loadNavBarColor should run before
 * applySkinToAppearanceProxies, which otherwise uses the default skin's colour unless one was set.
 */
#include "views/Skin.h"

#include <plist/plist.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "model/Environment.h"
#include "model/SettingKeys.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Screen.h"

namespace {

// An empty optional means no colour has been chosen yet, which is different from a stored colour
// of all zeros. Returning a reference lets callers fill, replace or clear the one shared slot.
std::optional<gfx::Color>& storedNavBarColor() {
    static std::optional<gfx::Color> color;
    return color;
}

// An empty path stands for a refused name, so callers test empty() before touching the disk.
std::filesystem::path settingsFile(const std::string& name) {
    auto folder = MNSkin::folderPath(name);
    return folder ? std::filesystem::path(*folder) / "Settings.plist" : std::filesystem::path();
}

} // namespace

std::string MNSkin::skinsFolderPath() { return (std::filesystem::path(ResourceDirectoryPath()) / "Skins").string(); }

std::optional<std::string> MNSkin::folderPath(const std::string& name) {
    // A NUL is refused too, because C file calls stop at it and would open a shorter name than the
    // one checked here.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    return (std::filesystem::path(skinsFolderPath()) / name).string();
}

bool MNSkin::folderExists(const std::string& name) {
    auto folder = folderPath(name);
    std::error_code ec;
    // The error_code overload makes a missing or unreadable folder come back as false instead of
    // an exception.
    return folder && std::filesystem::is_directory(*folder, ec);
}

std::string MNSkin::currentName() { return foundation::UserDefaults::standard().stringForKey(Skin_type_key); }

std::string MNSkin::currentFolderPath() { return folderPath(currentName()).value_or(""); }

std::string MNSkin::hiResSuffix() { return ui::Screen::scale() == 2.0 ? "@2x" : ""; }

gfx::ImageRef MNSkin::picture(const std::string& name) {
    std::string folder = currentFolderPath();
    if (folder.empty()) return nullptr;
    return gfx::Image::fromFile(folder + "/" + name + hiResSuffix() + ".png");
}

std::vector<std::string> MNSkin::listedNames() {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(skinsFolderPath(), ec);
    if (ec) return names;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        names.push_back(name);
    }
    // Comparison is by bytes, so "Zoo" comes before "apple".
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::map<std::string, std::string>> MNSkin::settings(const std::string& name) {
    auto file = settingsFile(name);
    if (file.empty()) return std::nullopt;
    auto text = foundation::readFile(file);
    if (!text || text->empty()) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(text->data(), static_cast<uint32_t>(text->size()), &root);
    // The parse result is judged by root alone, which is why it must start as null.
    if (!root) return std::nullopt;
    if (plist_get_node_type(root) != PLIST_DICT) {
        plist_free(root);
        return std::nullopt;
    }
    std::map<std::string, std::string> values;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(root, it, &key, &value);
        // A null key marks the end of the dictionary. The key is a copy that must be freed on each
        // pass, while value still belongs to root.
        if (!key) break;
        if (value && plist_get_node_type(value) == PLIST_STRING) {
            char* s = nullptr;
            plist_get_string_val(value, &s);
            values[key] = s ? s : "";
            std::free(s);
        }
        std::free(key);
    }
    std::free(it);
    plist_free(root);
    return values;
}

gfx::Color MNSkin::colorFromString(const std::string& text) {
    double parts[4] = {0, 0, 0, 0};
    size_t start = 0;
    // "0.2:0.4" gives 0.2, 0.4, 0, 0, so a missing alpha is 0; a fifth number is ignored.
    for (int i = 0; i < 4 && start <= text.size(); ++i) {
        size_t end = text.find(':', start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A number is read from the start of its piece as a float, whatever the locale; anything
        // else counts as 0.
        size_t skip = piece.find_first_not_of(" \t\n");
        // from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
        // For a blank piece, first lands on the string's terminator, which is still readable.
        const char* first = piece.data() + (skip == std::string::npos ? piece.size() : skip);
        if (*first == '+') ++first;
        float v = 0;
        auto [ptr, err] = std::from_chars(first, piece.data() + piece.size(), v);
        parts[i] = err == std::errc() ? static_cast<double>(v) : 0.0;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

std::optional<gfx::Color> MNSkin::settingsColor(const std::string& name, const std::string& key) {
    auto values = settings(name);
    if (!values) return std::nullopt;
    auto it = values->find(key);
    return colorFromString(it == values->end() ? std::string() : it->second);
}

gfx::Color MNSkin::loadNavBarColor() {
    std::error_code ec;
    std::string name = currentName();
    auto file = settingsFile(name);
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        // name must change along with the stored setting, since the colour below is read through
        // it.
        name = kDefaultSkinName;
        foundation::UserDefaults::standard().setString(Skin_type_key, name);
    }
    // If even the default skin's settings can't be read, the colour is all zeros.
    gfx::Color color = settingsColor(name, topnavbarcolors_key).value_or(colorFromString(""));
    storedNavBarColor() = color;
    return color;
}

gfx::Color MNSkin::currentNavBarColor() {
    if (!storedNavBarColor()) {
        // The gray fallback is stored as well, so the file is not tried again until reset().
        storedNavBarColor() = settingsColor(kDefaultSkinName, topnavbarcolors_key).value_or(gfx::Color::gray());
    }
    return *storedNavBarColor();
}

void MNSkin::setCurrentNavBarColor(const gfx::Color& color) { storedNavBarColor() = color; }

void MNSkin::applySkinToAppearanceProxies() {
    gfx::Color color = currentNavBarColor();
    auto& bar = ui::Appearance::navigationBar();
    bar.barTintColor = color;
    bar.tintColor = gfx::Color::whiteColor();
    bar.titleColor = gfx::Color::whiteColor();
    ui::Appearance::switchControl().onTintColor = color;
    ui::Appearance::tableView().tintColor = color;
}

void MNSkin::reset() { storedNavBarColor().reset(); }
