/*
 * Builds sprites from textures and pixel regions and keeps them in a table by name. Lookups return
 * null for an unknown name, except that Resolve then tries the name as a texture path and stores
 * the result. LoadSheet loads the texture named in a sheet's JSON, then hands the same text to
 * AddSheet, which turns its regions into sprites through Add. Changes to the table raise a version
 * number, by which a holder of a looked-up sprite can tell that it may be out of date.
 */
#include "engine/ui/sprite.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/render/render_context.h"
#include "engine/render/texture.h"

namespace kvx {

std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture> texture, std::string name) {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    if (texture) s->size = {static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    s->texture = std::move(texture);
    return s;
}

std::shared_ptr<Sprite> Sprite::FromRegion(std::shared_ptr<Texture> texture, float x, float y, float w, float h,
                                           std::string name) {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    s->size = {w, h};
    if (texture && texture->Width() > 0 && texture->Height() > 0) {
        const float tw = static_cast<float>(texture->Width()), th = static_cast<float>(texture->Height());
        // Pixels count down from the top but texture coordinates count up from the bottom, so y is
        // flipped. In a 128 x 128 texture, the region [64, 0, 64, 64] gets uvMin (0.5, 0.5) and
        // uvMax (1, 1).
        s->uvMin = {x / tw, 1.0f - (y + h) / th};
        s->uvMax = {(x + w) / tw, 1.0f - y / th};
    }
    s->texture = std::move(texture);
    return s;
}

SpriteAtlas& SpriteAtlas::Get() { return World::Get().Module<SpriteAtlas>(); }

void SpriteAtlas::Add(std::shared_ptr<const Sprite> sprite) {
    if (!sprite) return;
    ++version;
    auto it = sprites.find(std::string_view(sprite->name));
    if (it != sprites.end())
        it->second = std::move(sprite);
    else
        sprites.emplace(sprite->name, std::move(sprite));
}

std::shared_ptr<const Sprite> SpriteAtlas::Find(std::string_view name) const {
    auto it = sprites.find(name);
    return it != sprites.end() ? it->second : nullptr;
}

// The pointer lasts only while the atlas or another owner holds the sprite, so a replacing Add, a
// Remove or a Clear can end it.
const Sprite* SpriteAtlas::FindRaw(std::string_view name) const {
    auto it = sprites.find(name);
    return it != sprites.end() ? it->second.get() : nullptr;
}

std::shared_ptr<const Sprite> SpriteAtlas::Resolve(std::string_view name) {
    if (name.empty()) return nullptr;
    if (auto s = Find(name)) return s;
    if (!RenderContext::Current()) return nullptr;
    std::shared_ptr<Texture> texture = Texture::Load(name);
    // A failure is not stored, so a later call tries the load again.
    if (!texture) return nullptr;
    auto s = Sprite::FromTexture(std::move(texture), std::string(name));
    Add(s);
    return s;
}

bool SpriteAtlas::Remove(std::string_view name) {
    auto it = sprites.find(name);
    if (it == sprites.end()) return false;
    sprites.erase(it);
    ++version;
    return true;
}

void SpriteAtlas::Clear() {
    sprites.clear();
    ++version;
}

int SpriteAtlas::AddSheet(std::shared_ptr<Texture> texture, std::string_view text, std::string_view sheetName) {
    // With exceptions off, bad JSON comes back as a discarded value, which the next line tests.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("sprites") || !j["sprites"].is_object()) {
        Log::Error(Str("sprite sheet '", sheetName, "': expected an object with a \"sprites\" object"));
        return -1;
    }
    int added = 0;
    for (const auto& [name, region] : j["sprites"].items()) {
        // A bad region is logged and skipped while the others still load, so the result can be
        // less than the sheet's entry count. 0 means a well-formed sheet that added nothing,
        // unlike -1.
        if (!region.is_array() || region.size() != 4 || !region[0].is_number() || !region[1].is_number() ||
            !region[2].is_number() || !region[3].is_number()) {
            Log::Error(Str("sprite sheet '", sheetName, "': sprite '", name, "': expected [x, y, width, height]"));
            continue;
        }
        Add(Sprite::FromRegion(texture, region[0].get<float>(), region[1].get<float>(), region[2].get<float>(),
                               region[3].get<float>(), name));
        ++added;
    }
    return added;
}

int SpriteAtlas::LoadSheet(std::string_view path) {
    std::string text;
    if (!Resources::LoadText(path, &text)) return -1;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("texture") || !j["texture"].is_string()) {
        Log::Error(Str("sprite sheet '", path, "': expected an object with a \"texture\" path"));
        return -1;
    }
    if (!RenderContext::Current()) {
        Log::Error(Str("sprite sheet '", path, "': no render context to load its texture"));
        return -1;
    }
    std::shared_ptr<Texture> texture = Texture::Load(j["texture"].get<std::string>());
    if (!texture) return -1;
    return AddSheet(std::move(texture), text, path);
}

} // namespace kvx
