/*
 * Stands in for the PNG reader by failing each load with a reason.
 */
#include "sim/PictureFile.h"

namespace sim {

bool LoadPicture(const std::string& path, Picture&, std::string& error) {
    error = "cannot read " + path + ": this build has no PNG support (libpng was not found)";
    return false;
}

}  // namespace sim
