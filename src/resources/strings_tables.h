// The string tables of the resources folder, joined by FindStringResource.
#pragma once

#include <span>

#include "resources/resources.h"

// A const object at namespace scope has internal linkage by default. The extern declarations here
// give the tables external linkage, which is why a file that defines one has to include this
// header.
extern const std::span<const StringResource> kMenuStrings;
extern const std::span<const StringResource> kMessageStrings;
extern const std::span<const StringResource> kDialogStrings;
extern const std::span<const StringResource> kSettingsFileStrings;
extern const std::span<const StringResource> kComServerStrings;
extern const std::span<const StringResource> kTerminalStrings;
extern const std::span<const StringResource> kFindStrings;
extern const std::span<const StringResource> kArpStrings;
extern const std::span<const StringResource> kRemoteSerialStrings;
