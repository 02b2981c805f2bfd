#pragma once
#include <string>
#include <vector>

#include "platform/ui/Label.h"

namespace ui {

class LinkLabel;

class LinkLabelDelegate : public virtual Object {
public:
    virtual void didSelectLinkWithURL(LinkLabel&, const std::string& url) {}
};

// A label with links over ranges of its text, drawn with the link attributes; with link
// detection on, web addresses in the text are links too. A tap on a link tells the delegate.
class LinkLabel : public Label {
public:
    struct Link {
        TextRange range;
        std::string url;
    };

    LinkLabel();
    explicit LinkLabel(const Rect& frame);

    bool detectsLinks() const { return detects_; }
    void setDetectsLinks(bool on) { detects_ = on; }
    const TextAttributes& linkAttributes() const { return linkAttributes_; }
    void setLinkAttributes(const TextAttributes& a) { linkAttributes_ = a; }
    // A link over a range of the text (bytes); ranges outside the text are ignored.
    void addLink(const std::string& url, TextRange range);
    // The links added and, with detection on, those found in the text, in text order.
    std::vector<Link> allLinks() const;
    void setDelegate(Weak<LinkLabelDelegate> d) { delegate_ = d; }

    void setText(const std::string& text) override;
    void setAttributedText(std::optional<AttributedString> text) override;
    AttributedString displayedText() const override;
    // The link under a point of the label, if any.
    std::optional<Link> linkAt(Point p) const;
    std::vector<LinkTarget> links() const override;
    std::string describe() const override;

protected:
    bool handlesTouches() const override { return true; }
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesBegan(const std::vector<Touch>&) override {}

private:
    std::vector<Link> links_;
    bool detects_ = false;
    TextAttributes linkAttributes_;
    Weak<LinkLabelDelegate> delegate_;
};

// Web addresses (http://, https://, www.) in a text, as byte ranges.
std::vector<TextRange> detectLinks(const std::string& text);

} // namespace ui
