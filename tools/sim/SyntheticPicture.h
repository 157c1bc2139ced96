// Generated still desktops, for measuring the viewer on pictures that code
// like real ones without a file to ship.
#pragma once
#include <string>

#include "sim/Picture.h"

namespace sim {

// "desktop" (windows, text, gradients, a photo inset) or "photo" (smooth
// shapes and fine texture) of `width` x `height`; false with the reason for
// another name, or when this build lacks the generator.
bool MakeSyntheticPicture(const std::string& name, int width, int height, Picture& out, std::string& error);

}  // namespace sim
