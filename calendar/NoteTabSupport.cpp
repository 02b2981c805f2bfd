/*
 * Helpers for the note tabs: they log usage events, read the key of a removed item from a
 * notification's data and build the footer bar, leaving its button actions to the caller.
 */
#include "calendar/NoteTabSupport.h"

#include "platform/analytics/Analytics.h"
#include "platform/ui/ImageView.h"

namespace notetabs {

void logToBoth(const std::string& event, const nlohmann::json& parameters) {
    if (parameters.is_null()) analytics::AnalyticsClient::first().logEvent(event);
    else analytics::AnalyticsClient::first().logEvent(event, parameters);
    analytics::AnalyticsClient::second().logEvent(event);
}

std::int64_t removedKey(const nlohmann::json& userInfo, const char* key) {
    // A payload that is no object, or whose entry is missing or not an integer, ends as -1, so
    // callers can treat a negative result as no key.
    if (!userInfo.is_object()) return -1;
    auto it = userInfo.find(key);
    return it != userInfo.end() && it->is_number_integer() ? it->get<std::int64_t>() : -1;
}

FooterBar makeFooterBar(double width, const std::string& addTitle) {
    FooterBar bar;
    bar.view = std::make_shared<ui::View>(ui::Rect{0, 0, width, 60});
    bar.view->setBackgroundColor(ui::Color::rgb(239, 239, 244));
    bar.view->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    bar.addButton = ui::Button::make(ui::ButtonType::System, {15, 10, 150, 40});
    for (unsigned state : {ui::ControlState::Normal, ui::ControlState::Highlighted, ui::ControlState::Selected})
        bar.addButton->setTitle(addTitle, state);
    bar.addButton->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    bar.view->addSubview(bar.addButton);
    bar.chartButton = std::make_shared<ui::Button>(ui::Rect{width - 55, 10, 40, 40});
    bar.chartButton->setImage(ui::Image::named("notes_chart_shortcut"));
    // Added after the picture button and so above it, this one takes the taps. At a width of 320
    // it spans x 255 to 315 around the picture's 265 to 305.
    bar.chartButton2 = std::make_shared<ui::Button>(ui::Rect{width - 65, 5, 60, 50});
    for (auto& b : {bar.chartButton, bar.chartButton2}) {
        b->setAccessibilityLabel("Chart");
        b->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
        bar.view->addSubview(b);
    }
    return bar;
}

} // namespace notetabs
