#pragma once
// The fixed notices a discussion shows when it is answered, closed or limited, each on a link
// label with a link into the FAQ ("faq://<entry>"); the label's owner opens the entry when the
// link is tapped.
#include <string>

#include "platform/graphics/Color.h"
#include "platform/ui/LinkLabel.h"

// Links drawn in the colour, underlined.
void setLinkColor(ui::LinkLabel& label, const gfx::Color& color);
// "<item> marked as answered. See FAQ", or "Closed to new replies. See FAQ" when not answered;
// "See FAQ" links to FAQ entry 0.
void setupAsAnswered(ui::LinkLabel& label, bool answered, const std::string& item);
// Why no reply can be added here; "Question FAQ" links to FAQ entry 1.
void setupAsLimitedDiscussionLabel(ui::LinkLabel& label);
