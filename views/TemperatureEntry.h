#pragma once
// Temperatures are stored in degrees Celsius and shown in the unit of `TempUnitKey`: 1
// Fahrenheit, any other value Celsius.

#include <string>

bool TemperatureShownInFahrenheit();
// The stored value as the rows show it ("0" for none).
std::string TemperatureDisplayString(float celsius);
// A typed value in the display unit, as stored (0 stays 0: no temperature).
float TemperatureFromDisplayValue(float value);
