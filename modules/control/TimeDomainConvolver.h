#pragma once
// Convolves its two inputs directly in the time domain, block by block: the first halves of the
// two input blocks into output 1, the second halves into output 2. Nothing carries over between
// blocks (no overlap-add of the tail). No parameters of its own, no window, no presets.

#include "core/Dorvel.h"

namespace quorel {

class TimeDomainConvolver : public Dorvel {
public:
    TimeDomainConvolver();
    ~TimeDomainConvolver() override;

    void process() override;
};

}  // namespace quorel
