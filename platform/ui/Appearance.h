#pragma once
#include <optional>

#include "platform/ui/Geometry.h"

namespace ui {

// Application-wide looks that views of a kind take when they have none of their own (the
// skin sets them at launch).
struct NavigationBarAppearance {
    std::optional<Color> barTintColor;
    std::optional<Color> tintColor;
    std::optional<Color> titleColor;
    std::optional<Font> titleFont;
    ImageRef backgroundImage;
    ImageRef shadowImage;
};

struct BarButtonItemAppearance {
    std::optional<Color> tintColor;
    std::optional<Font> titleFont;
};

struct SwitchAppearance {
    std::optional<Color> onTintColor;
};

struct TableViewAppearance {
    std::optional<Color> tintColor;
    std::optional<Color> separatorColor;
};

struct BarAppearance {
    std::optional<Color> barTintColor;
    std::optional<Color> tintColor;
};

class Appearance {
public:
    static NavigationBarAppearance& navigationBar();
    static BarButtonItemAppearance& barButtonItem();
    static SwitchAppearance& switchControl();
    static TableViewAppearance& tableView();
    static BarAppearance& toolbar();
    static BarAppearance& tabBar();
    static BarAppearance& searchBar();
    static void reset();
};

} // namespace ui
