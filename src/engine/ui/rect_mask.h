// RectMask2D: clips the graphics below it (and pointer hits on them) to its
// own rect. Nested masks clip to their intersection. The clip is the screen
// bounding box of the rect, so a rotated mask clips to its bounds.
#pragma once

#include "engine/core/component.h"
#include "engine/core/type_registry.h"

namespace kvx {

class RectMask2D final : public Component {
public:
    static void RegisterType(TypeBuilder<RectMask2D>&) {}
};

} // namespace kvx
