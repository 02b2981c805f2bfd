#pragma once
// The default settings registered at every launch and the ovulation table.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

// The registered default of every setting that has one, by key.
const nlohmann::json& RegisteredDefaultSettings();

// Registers the defaults into foundation::UserDefaults::standard(). They answer only where no
// value is stored and are never written to the defaults file.
void RegisterDefaultSettings();

// The 30 texts that turn the stored ovulation setting (an index) into the number of days from
// ovulation to the next period start. Index 1 ("14") is the registered default.
const std::vector<std::string>& OvulationMap();
