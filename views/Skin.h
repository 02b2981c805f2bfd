#pragma once
// Skins: folders inside the resources' "Skins" folder, each with a "Settings.plist" of colour and
// text strings and pictures under fixed names. `Skin_type_key` names the current one. The
// navigation-bar colour of the current skin lives here for the life of the process; the
// application delegate's `navBarColor` and `applySkinToAppearanceProxies` call through to it.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

// YES when the skin screen made another skin current and the home screen has not yet reloaded
// its pictures (a plain user default).
constexpr const char* didSkinChangeKey = "didSkinChangeKey";

// Keys of a skin's "Settings.plist" (all strings).
constexpr const char* topnavbarcolors_key = "topnavbarcolors_key";
constexpr const char* bottompagetext_key = "bottompagetext_key";
constexpr const char* projectedfontcolor_key = "projectedfontcolor_key";
constexpr const char* daysleftfontcolor_key = "daysleftfontcolor_key";
constexpr const char* daysleftshadowcolor_key = "daysleftshadowcolor_key";
constexpr const char* periodstartfontcolor_key = "periodstartfontcolor_key";
constexpr const char* periodstartshadowcolor_key = "periodstartshadowcolor_key";

class MNSkin {
public:
    static constexpr const char* kDefaultSkinName = "Nature Girl";
    static constexpr const char* kOriginalSkinName = "Menolia Original";

    // <resources>/Skins.
    static std::string skinsFolderPath();
    // The folder of a skin. Null for a name that is not one plain folder name (empty, ".", "..",
    // or holding a "/"), so a stored name can never point outside the skins folder.
    static std::optional<std::string> folderPath(const std::string& name);
    static bool folderExists(const std::string& name);
    // The value of `Skin_type_key`.
    static std::string currentName();
    // The current skin's folder ("" when the stored name is not a plain folder name).
    static std::string currentFolderPath();
    // "@2x" when the main screen's scale is exactly 2, else "" (also at scale 3).
    static std::string hiResSuffix();
    // A picture of the current skin by the format "%@/<name>%@.png" with the folder and
    // hiResSuffix(); null when the file is missing.
    static gfx::ImageRef picture(const std::string& name);

    // The entries of the skins folder sorted by name (a listing has no fixed order here),
    // hidden entries left out; empty when the folder is missing.
    static std::vector<std::string> listedNames();

    // The string values of a skin's "Settings.plist"; null when the file is missing or is not a
    // dictionary. Values that are not strings are left out.
    static std::optional<std::map<std::string, std::string>> settings(const std::string& name);
    // "r:g:b:a" with each number from 0 to 1. Missing or unreadable numbers count as 0, as a
    // missing key does.
    static gfx::Color colorFromString(const std::string& text);
    // The colour under `key` of the skin's settings (all 0 when the key is missing); null when
    // the settings cannot be read.
    static std::optional<gfx::Color> settingsColor(const std::string& name, const std::string& key);

    // Launch: when the current skin has no "Settings.plist", `Skin_type_key` is rewritten to
    // the default skin. The current navigation-bar colour becomes the skin's
    // `topnavbarcolors_key` and is returned.
    static gfx::Color loadNavBarColor();
    // The navigation-bar colour of the running application (the default skin's until set).
    static gfx::Color currentNavBarColor();
    static void setCurrentNavBarColor(const gfx::Color& color);
    // Navigation bars take the colour as bar tint with white items and titles; switches take it
    // as on-tint and tables as tint.
    static void applySkinToAppearanceProxies();

    // Tests: forget the colour.
    static void reset();
};
