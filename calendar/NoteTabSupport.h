#pragma once
// What the day-note tabs that show a catalogue share: the usage events they log, the footer bar
// with its add button and chart shortcut, and the notification names of catalogue changes.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "model/MNModelNotifications.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"


namespace notetabs {

// To both analytics clients; the second takes the name only.
void logToBoth(const std::string& event, const nlohmann::json& parameters = nullptr);

// The primary key a removal notification carries under key, or -1.
std::int64_t removedKey(const nlohmann::json& userInfo, const char* key);

struct FooterBar {
    std::shared_ptr<ui::View> view;
    std::shared_ptr<ui::Button> addButton;
    // The chart picture and the wider bare touch area over it.
    std::shared_ptr<ui::Button> chartButton, chartButton2;
};

// A bar `width` wide and 60 high: the add button (its title for every state) on the left and the
// chart shortcut labelled "Chart" on the right. The caller wires the actions.
FooterBar makeFooterBar(double width, const std::string& addTitle);

} // namespace notetabs
