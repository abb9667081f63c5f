#pragma once
// A window rectangle as layouts keep it; x and y of -1 mean "no saved position".

namespace quorel {

struct WindowPlacement {
    float x = -1.0f;
    float y = -1.0f;
    float width = 0.0f;
    float height = 0.0f;
};

}  // namespace quorel
