#pragma once
// Questions about the platform, the locale and the network, and the workout-name table.

#include <string>

std::string DocumentsDirectoryPath();
std::string ResourceDirectoryPath();

// The application needs system version 9 or later, so these all hold.
bool IsSystemVersion5OrLater();
bool IsSystemVersion7OrLater();
bool IsSystemVersion8OrLater();
bool IsSystemVersion9OrLater();

// The current locale's name, shown in its own language, contains "English".
bool IsEnglishLocale();
// The first preferred language (foundation::Locale::preferredLanguages); "en" when there is none.
std::string PreferredLanguage();
bool IsInternetReachable();

// An identifier of this installation: a UUID made on first use and kept in the data folder.
std::string DeviceVendorIdentifier();

// The name of a workout type from the shipped table; "Unknown" for a type it does not hold.
std::string HealthKitWorkoutTypeName(long workoutType);
