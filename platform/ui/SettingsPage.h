#pragma once
#include <string>

namespace ui {

// How a person reaches this application's page of the system settings where the application
// runs, one sentence for help texts that send people there; empty on the phone, whose own words
// say it. The host sets it at start.
void setSettingsPageHow(std::string text);
std::string settingsPageHow();

} // namespace ui
