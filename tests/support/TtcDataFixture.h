#pragma once
// The TTC data the roads and the TTC tests share: two cycles of 2024 with temperatures and
// signs in the first, TTC mode on and temperatures shown in Fahrenheit.
//
// Starts 1 Jan (end 5 Jan) and 29 Jan (end 2 Feb); first-cycle temperatures alternating 36.4 and
// 36.3 °C on days 1-12, then 36.7, 36.8, 36.7 on days 13-15; egg-white mucus and intimacy on
// 11 Jan, a positive ovulation test on 12 Jan, a negative pregnancy test on 15 Jan.

#include <filesystem>
#include <string>

namespace testsupport {

// Into the open store and the standard user defaults (saved to their file).
void WriteTtcFixtureRecords();

// A data folder for the application: the records written through the store opened on the
// current data folder, which is then closed again so that a program can open it.
bool WriteTtcFixtureDataFolder();

// A copy of such a folder at `folder`/cases/`name`, the data folder being `folder`: the fixture is
// made once into `fixture` (inside `folder`) and copied for each case.
std::filesystem::path CopyOfTtcFixtureDataFolder(const std::filesystem::path& folder,
                                                 const std::filesystem::path& fixture, const std::string& name);

} // namespace testsupport
