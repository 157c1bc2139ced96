// Desktop pictures from files.
#pragma once
#include <string>

#include "sim/Picture.h"

namespace sim {

// Reads a PNG file; false with the reason when it cannot, or when this build
// has no PNG support.
bool LoadPicture(const std::string& path, Picture& out, std::string& error);

}  // namespace sim
