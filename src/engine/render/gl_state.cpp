/*
 * Keeps a process-wide record of the GL state last set and issues a GL call only where the wanted
 * value differs. ApplyState, UseProgram and BindVertexArray compare with Cache() first, then store
 * the new value and set it. State changed by other code leaves the record stale until Invalidate()
 * is called.
 */
#include "engine/render/gl_internal.h"

namespace kvx::gl {

StateCache& Cache() {
    static StateCache cache;
    return cache;
}

FrameMatrices& Matrices() {
    static FrameMatrices m{};
    return m;
}

ViewMatrices& Views() {
    static ViewMatrices v{};
    return v;
}

bool SupportsVertexLayer() {
    return epoxy_has_gl_extension("GL_ARB_shader_viewport_layer_array") ||
           epoxy_has_gl_extension("GL_AMD_vertex_shader_layer");
}

bool SupportsTextureViews() { return epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_texture_view"); }

void ApplyState(const ShaderState& s) {
    StateCache& c = Cache();
    if (c.blend != int(s.blend)) {
        c.blend = int(s.blend);
        switch (s.blend) {
        case BlendMode::Off: glDisable(GL_BLEND); break;
        case BlendMode::Alpha:
            glEnable(GL_BLEND);
            // Alpha has its own factors so that coverage adds up: 0.5 over 0.5 gives 0.5 + 0.5 *
            // 0.5 = 0.75.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendMode::Additive:
            glEnable(GL_BLEND);
            // Zero and one keep the target's alpha as it was; only colour is added.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case BlendMode::Premultiplied:
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        }
    }
    if (c.zwrite != int(s.zwrite)) {
        c.zwrite = int(s.zwrite);
        glDepthMask(s.zwrite ? GL_TRUE : GL_FALSE);
    }
    if (c.ztest != int(s.ztest)) {
        c.ztest = int(s.ztest);
        // The test stays on even for Always, since GL writes no depth while it is disabled.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(s.ztest == DepthTest::Always ? GL_ALWAYS : GL_LEQUAL);
    }
    if (c.cull != int(s.cull)) {
        c.cull = int(s.cull);
        if (s.cull == CullMode::Off) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(s.cull == CullMode::Back ? GL_BACK : GL_FRONT);
        }
    }
}

void UseProgram(uint32_t program) {
    StateCache& c = Cache();
    if (c.program == program) return;
    c.program = program;
    // Uniform values belong to a program, so the material must be uploaded again.
    c.material = nullptr;
    glUseProgram(program);
}

void BindVertexArray(uint32_t vao) {
    StateCache& c = Cache();
    if (c.vao == vao) return;
    c.vao = vao;
    glBindVertexArray(vao);
}

} // namespace kvx::gl
