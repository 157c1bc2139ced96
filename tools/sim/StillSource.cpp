/*
 * Keeps one picture and the rectangles changed since the last snapshot, with one mutex guarding
 * both. fill() and replace() record damage and raise the version; snapshot() hands over a copy of
 * the picture with that damage and starts a new list.
 */
#include "sim/StillSource.h"

#include <utility>

namespace sim {

StillSource::StillSource(Picture picture) : picture_(std::move(picture)) {
    // Makes the first snapshot report the whole picture as changed.
    damage_.push_back({0, 0, picture_.width, picture_.height});
}

int StillSource::width() const {
    std::lock_guard<std::mutex> g(mu_);
    return picture_.width;
}

int StillSource::height() const {
    std::lock_guard<std::mutex> g(mu_);
    return picture_.height;
}

Snapshot StillSource::snapshot() {
    std::lock_guard<std::mutex> g(mu_);
    Snapshot s{picture_, std::move(damage_)};
    // A moved-from vector has unspecified contents, so it is emptied explicitly.
    damage_.clear();
    return s;
}

void StillSource::fill(const Rect& r, uint32_t colour) {
    std::lock_guard<std::mutex> g(mu_);
    picture_.fill(r, colour);
    damage_.push_back(r);
    ++version_;
}

void StillSource::replace(Picture picture) {
    std::lock_guard<std::mutex> g(mu_);
    picture_ = std::move(picture);
    // One whole-picture rectangle supersedes the older ones, whose coordinates belong to the
    // previous picture.
    damage_.assign(1, {0, 0, picture_.width, picture_.height});
    ++version_;
}

uint64_t StillSource::version() const {
    std::lock_guard<std::mutex> g(mu_);
    return version_;
}

Picture StillSource::picture() const {
    std::lock_guard<std::mutex> g(mu_);
    return picture_;
}

}  // namespace sim
