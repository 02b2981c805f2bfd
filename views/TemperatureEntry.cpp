/*
 * Converts temperatures between stored Celsius and the display unit, asking the user defaults on
 * each call.
 */
#include "views/TemperatureEntry.h"

#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "platform/foundation/UserDefaults.h"

bool TemperatureShownInFahrenheit() { return foundation::UserDefaults::standard().integerForKey(TempUnitKey) == 1; }

// Zero skips the conversion, so it shows as 0 and not 32.
std::string TemperatureDisplayString(float celsius) {
    return TemperatureValueString(TemperatureShownInFahrenheit() && celsius > 0 ? CelsiusToFahrenheit(celsius) : celsius);
}

float TemperatureFromDisplayValue(float value) {
    return value > 0 && TemperatureShownInFahrenheit() ? FahrenheitToCelsius(value) : value;
}
