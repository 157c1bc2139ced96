// A desktop that changes only when told to: a picture file, or a test that
// paints into it between update requests.
#pragma once
#include <mutex>

#include "sim/FrameSource.h"

namespace sim {

class StillSource : public FrameSource {
public:
    explicit StillSource(Picture picture);

    int width() const override;
    int height() const override;
    Snapshot snapshot() override;
    uint64_t version() const override;

    void fill(const Rect& r, uint32_t colour);
    void replace(Picture picture);
    Picture picture() const;

private:
    mutable std::mutex mu_;
    Picture picture_;
    std::vector<Rect> damage_;
    uint64_t version_ = 0;
};

}  // namespace sim
