#pragma once
#include <string>

namespace gfx {

// Starts reading the font configuration on a thread of its own, so that it is ready by the
// time the first text is measured; optional, text waits for it or reads it then.
void prepareFonts();

class Font;
// Loads `font` at its size on a worker, once a process, so that the first text laid out in it
// does not wait for the font system (several milliseconds a face and size).
void prepareFont(const Font& font);

// A font by the name the screens use ("Georgia-Bold", "HelveticaNeue", the system font) and a
// point size. Every name maps to one of the DejaVu faces of fonts-dejavu-core and
// fonts-dejavu-extra (sans, serif or mono; regular, bold, italic or bold italic), so text
// measures the same on every machine. Names with "Italic" or "Oblique" take the slanted face.
class Font {
public:
    Font(); // the system font, 17 points
    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    static Font italicSystemFont(double size);
    static Font boldItalicSystemFont(double size);
    // Unknown names give the system font (regular or bold, as the name suggests).
    static Font named(const std::string& name, double size);

    const std::string& name() const { return name_; }
    double pointSize() const { return size_; }
    bool isBold() const { return bold_; }
    bool isItalic() const { return italic_; }
    const std::string& family() const { return family_; } // the DejaVu family drawn
    // The face the font system draws ("DejaVu Sans Oblique"), with " (synthesized)" when it
    // slants or thickens another face for want of the real one; empty when none loads.
    std::string faceName() const;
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
    bool italic_ = false;
};

} // namespace gfx
