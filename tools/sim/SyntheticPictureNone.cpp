/*
 * Refuses every name with a reason and leaves the caller's picture as it was.
 */
#include "sim/SyntheticPicture.h"

namespace sim {

bool MakeSyntheticPicture(const std::string& name, int, int, Picture&, std::string& error) {
    error = "cannot generate the picture \"" + name + "\": this build has no picture generator";
    return false;
}

}  // namespace sim
