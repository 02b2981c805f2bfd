/*
 * Fills link labels with the fixed FAQ notices: the public functions choose the localized sentence
 * and the phrase to link, and setupNotice sets style, text and link.
 */
#include "community/views/MNNoticeLabels.h"

#include "online/MNTextFormat.h"
#include "platform/foundation/Strings.h"

using foundation::Localized;

namespace {

void setupNotice(ui::LinkLabel& label, const std::string& text, const std::string& linked, long faqEntry) {
    label.setDetectsLinks(true);
    label.setAdjustsFontSizeToFitWidth(false);
    setLinkColor(label, gfx::Color::black());
    label.setText(text);
    // The phrase is localized apart from the sentence; if a translation lacks it, the notice shows
    // without this link. In "Closed to new replies. See FAQ" the range is {23, 7}.
    if (const auto at = text.find(linked); at != std::string::npos)
        label.addLink("faq://" + std::to_string(faqEntry), {at, linked.size()});
}

} // namespace

void setLinkColor(ui::LinkLabel& label, const gfx::Color& color) {
    // Starting from the label's present attributes keeps those other than colour and underline.
    gfx::TextAttributes attributes = label.linkAttributes();
    attributes.color = color;
    attributes.underline = true;
    label.setLinkAttributes(attributes);
}

void setupAsAnswered(ui::LinkLabel& label, bool answered, const std::string& item) {
    const std::string text = answered ? FillFormat(Localized("%@ marked as answered. See FAQ"), {item})
                                      : Localized("Closed to new replies. See FAQ");
    setupNotice(label, text, Localized("See FAQ"), 0);
}

void setupAsLimitedDiscussionLabel(ui::LinkLabel& label) {
    setupNotice(label, Localized("Read the Question FAQ to learn why you can't add a reply here."),
                Localized("Question FAQ"), 1);
}
