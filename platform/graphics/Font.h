#pragma once
#include <string>

namespace gfx {

// A font by the name the screens use ("Georgia-Bold", "HelveticaNeue", the system font) and a
// point size. Every name maps to one of the DejaVu faces of fonts-dejavu-core (sans, serif or
// mono, regular or bold), so text measures the same on every machine.
class Font {
public:
    Font(); // the system font, 17 points
    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    static Font italicSystemFont(double size); // drawn upright: the core fonts have no italic
    // Unknown names give the system font (regular or bold, as the name suggests).
    static Font named(const std::string& name, double size);

    const std::string& name() const { return name_; }
    double pointSize() const { return size_; }
    bool isBold() const { return bold_; }
    const std::string& family() const { return family_; } // the DejaVu family drawn
    Font withSize(double size) const;

    // Metrics in points: ascender above the baseline, descender below it (positive), and the
    // distance between baselines of consecutive lines.
    double ascender() const;
    double descender() const;
    double lineHeight() const;

    bool operator==(const Font& o) const { return name_ == o.name_ && size_ == o.size_; }

private:
    Font(std::string name, double size);
    std::string name_;
    std::string family_;
    double size_ = 17;
    bool bold_ = false;
};

} // namespace gfx
