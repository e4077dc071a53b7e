/*
 * Records box and label calls during the frame and replays them as quads at its end. The free
 * functions hand each call to the world's GuiSystem, which appends a command and, for a label, its
 * text to one shared string. The end-of-frame hook runs Flush between Draw2D's Begin and End, and
 * Flush empties the record. Text layouts outlive the frame in a cache indexed by label order, so a
 * repeated label skips the layout step.
 */
#include "engine/ui/gui.h"

#include "engine/render/renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text/font_library.h"
#include "engine/ui/text/glyph_atlas.h"
#include "engine/ui/text/inline_sprites.h"
#include "engine/ui/text/text_layout.h"

namespace kvx {

namespace {
constexpr const char* kGuiFont = "DejaVu Sans";
}

struct GuiSystem::CachedLabel {
    std::string text;
    float fontSize = -1.0f;
    glm::vec2 box{-1.0f};
    TextLayout layout;
};

namespace Gui {
void Box(const Rect& rect, const Color& color) { GuiSystem::Get().AddBox(rect, color); }
void Label(const Rect& rect, std::string_view text, float fontSize, const Color& color) {
    GuiSystem::Get().AddLabel(rect, text, fontSize, color);
}
} // namespace Gui

GuiSystem::GuiSystem() : world(&World::Get()) {
    commands.reserve(64);
    text.reserve(1024);
    // The callback captures this, so the destructor must remove it from the event.
    hook = world->endOfFrame.Add([this] { DrawAtEndOfFrame(); });
}

GuiSystem::~GuiSystem() { world->endOfFrame.Remove(hook); }

GuiSystem& GuiSystem::Get() { return World::Get().Module<GuiSystem>(); }

void GuiSystem::AddBox(const Rect& rect, const Color& color) { commands.push_back({false, rect, color, 0.0f, 0, 0}); }

void GuiSystem::AddLabel(const Rect& rect, std::string_view t, float fontSize, const Color& color) {
    // The command keeps an offset, not a pointer, because a later append may move the string's
    // buffer.
    const auto begin = static_cast<uint32_t>(text.size());
    text.append(t.data(), t.size());
    commands.push_back({true, rect, color, fontSize, begin, static_cast<uint32_t>(t.size())});
}

void GuiSystem::Discard() {
    commands.clear();
    text.clear();
}

void GuiSystem::Flush(UiDrawTarget& target) {
    FontLibrary& fonts = FontLibrary::Shared();
    static const SpriteAtlasSource sprites;
    // Counts labels only, so an added box doesn't shift the cache entries, while a label inserted
    // early shifts those of all later labels.
    size_t labelIndex = 0;
    target.SetClipRect(nullptr);
    target.SetMaterial(nullptr);
    for (const Command& c : commands) {
        const glm::vec2 tl{c.rect.x, c.rect.y}, br{c.rect.x + c.rect.width, c.rect.y + c.rect.height};
        if (!c.label) {
            const glm::vec2 corners[4] = {tl, {br.x, tl.y}, br, {tl.x, br.y}};
            const glm::vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            target.SetTexture(nullptr);
            target.AddQuad(corners, uvs, c.color);
            continue;
        }
        if (cache.size() <= labelIndex) cache.push_back(std::make_unique<CachedLabel>());
        CachedLabel& l = *cache[labelIndex++];
        const std::string_view t(text.data() + c.textBegin, c.textLength);
        const glm::vec2 box{c.rect.width, c.rect.height};
        if (l.text != t || l.fontSize != c.fontSize || l.box != box) {
            l.text.assign(t.data(), t.size());
            l.fontSize = c.fontSize;
            l.box = box;
            TextSettings s;
            s.fontSize = c.fontSize;
            // Laid out in white and tinted per quad below, so a colour change needs no new layout.
            s.color = Color::White();
            l.layout.Build(l.text, s, fonts.Chain(kGuiFont), fonts.Atlas(), &sprites, box);
            ++layouts;
        }
        // Starting at -2 makes a first quad of page 0 or -1 bind even when its texture is null.
        int boundPage = -2;
        const Texture* bound = nullptr;
        for (const TextQuad& q : l.layout.Quads()) {
            const Texture* tex = q.page >= 0 ? fonts.Atlas().Texture(q.page).get() : q.texture;
            if (q.page != boundPage || tex != bound) {
                target.SetTexture(tex);
                boundPage = q.page;
                bound = tex;
            }
            const glm::vec2 a = tl + q.min, b = tl + q.max;
            const glm::vec2 corners[4] = {a, {b.x, a.y}, b, {a.x, b.y}};
            const glm::vec2 uvs[4] = {q.uvMin, {q.uvMax.x, q.uvMin.y}, q.uvMax, {q.uvMin.x, q.uvMax.y}};
            // A quad with its own colour takes only the label's alpha, so it still fades with the
            // label: 0.8 under a label alpha of 0.5 gives 0.4.
            const Color col = q.ownColor ? Color(q.color.r, q.color.g, q.color.b, q.color.a * c.color.a)
                                         : Color(q.color.r * c.color.r, q.color.g * c.color.g,
                                                 q.color.b * c.color.b, q.color.a * c.color.a);
            target.AddQuad(corners, uvs, col);
        }
    }
    target.SetTexture(nullptr);
    Discard();
}

void GuiSystem::DrawAtEndOfFrame() {
    if (commands.empty()) return;
    Renderer* renderer = world->FindModule<Renderer>();
    // Without a context the calls must still be dropped, or they would pile up frame after frame.
    if (!renderer || !renderer->Context()) {
        Discard();
        return;
    }
    if (!draw) draw = std::make_unique<Draw2D>();
    draw->Begin(renderer->ScreenWidth(), renderer->ScreenHeight());
    Draw2DTarget target(*draw);
    Flush(target);
    draw->End();
}

} // namespace kvx
