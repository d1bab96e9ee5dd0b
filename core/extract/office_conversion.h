#pragma once
// The office suite's private profile for conversions: LibreOffice runs
// headless on documents it is handed for their text, so it runs with a
// profile of ours in which no macro runs and no link is updated.

#include <filesystem>
#include <string>

namespace quendral {

// The profile as LibreOffice's "-env:UserInstallation=" takes it:
// "file:///" and the folder's path, percent-encoded.
std::string libreoffice_profile_address(const std::filesystem::path& folder);

// The settings file that switches macros and link updates off.
std::string libreoffice_profile_settings();

// Makes sure the profile's settings file holds those settings, writing it
// whole when any is missing; false when it cannot be written.
bool ensure_libreoffice_profile(const std::filesystem::path& folder);

}  // namespace quendral
