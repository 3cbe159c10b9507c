// The string tables of the resources folder, joined by FindStringResource.
#pragma once

#include <span>

#include "resources/resources.h"

extern const std::span<const StringResource> kMenuStrings;
extern const std::span<const StringResource> kMessageStrings;
extern const std::span<const StringResource> kArpStrings;
