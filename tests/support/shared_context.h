// One off-screen GL context for a whole test binary. Shaders and textures are
// cached per process, so every test of a binary draws in the same context.
// A run where none can be made fails its tests rather than skipping them.
#pragma once

#include <memory>
#include <string>

#include "engine/render/render_context.h"

namespace kvx::test {

inline RenderContext* SharedOffscreenContext(int width, int height, std::string* error) {
    static std::unique_ptr<RenderContext> ctx;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        ctx = CreateOffscreenContext(width, height, &failure);
    }
    if (error) *error = failure;
    return ctx.get();
}

} // namespace kvx::test
