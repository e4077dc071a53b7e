/*
 * Finds the sprite a line of text names and gives its texture, corners, aspect and baseline pivot.
 * Pivots sit in one table shared by the whole process, apart from the atlas, so a sprite's pivot
 * can be set before or after the sprite is loaded. LoadInlineSprites fills both from one path, and
 * SpriteAtlasSource joins them again by name at each lookup.
 */
#include "engine/ui/text/inline_sprites.h"

#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/world.h"
#include "engine/render/texture.h"
#include "engine/ui/sprite.h"

namespace kvx {

namespace {
constexpr float kDefaultPivot = 0.2f;

// Together with std::equal_to<>, is_transparent lets find() take a string_view without building a
// std::string.
struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
std::unordered_map<std::string, float, Hash, std::equal_to<>>& Pivots() {
    static std::unordered_map<std::string, float, Hash, std::equal_to<>> pivots;
    return pivots;
}
} // namespace

void SetInlineSpritePivot(std::string_view name, float pivotY) { Pivots()[std::string(name)] = pivotY; }

float InlineSpritePivot(std::string_view name) {
    auto it = Pivots().find(name);
    return it == Pivots().end() ? kDefaultPivot : it->second;
}

bool ReadInlineSpritePivots(std::string_view json) {
    // The false turns exceptions off: malformed text comes back as a discarded value.
    const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return false;
    if (auto it = j.find("pivots"); it != j.end() && it->is_object()) {
        for (const auto& [name, pivot] : it->items()) {
            // Only y is kept. An entry of another shape is skipped and leaves that sprite's pivot
            // as it was.
            if (pivot.is_array() && pivot.size() == 2 && pivot[1].is_number())
                SetInlineSpritePivot(name, pivot[1].get<float>());
        }
    }
    return true;
}

int LoadInlineSprites(std::string_view path) {
    std::string text;
    if (!Resources::LoadText(path, &text)) return -1;
    ReadInlineSpritePivots(text);
    return SpriteAtlas::Get().LoadSheet(path);
}

const SpriteAtlas* SpriteAtlasSource::Atlas() const {
    // The world is asked again at each call, so a source may be made before the world exists.
    if (atlas) return atlas;
    World* world = World::TryGet();
    return world ? world->FindModule<SpriteAtlas>() : nullptr;
}

bool SpriteAtlasSource::FindSprite(std::string_view name, InlineSprite* out) const {
    const SpriteAtlas* a = Atlas();
    const Sprite* s = a ? a->FindRaw(name) : nullptr;
    if (!s) return false;
    out->texture = s->texture.get();
    // The atlas keeps GL's bottom-left / top-right corners; lines want top-left / bottom-right.
    out->uvMin = {s->uvMin.x, s->uvMax.y};
    out->uvMax = {s->uvMax.x, s->uvMin.y};
    // A 32 x 16 sprite gives 2; a height of zero gives 1 rather than a division by zero.
    out->aspect = s->size.y > 0 ? s->size.x / s->size.y : 1.0f;
    out->pivotY = InlineSpritePivot(name);
    return true;
}

uint64_t SpriteAtlasSource::Version() const {
    const SpriteAtlas* a = Atlas();
    return a ? a->Version() : 0;
}

} // namespace kvx
