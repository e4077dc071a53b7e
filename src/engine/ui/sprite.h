// Sprite: a region of a texture with its pixel size; SpriteAtlas: the world's
// sprites by name, which images and inline text sprites look up.
//
//   auto s = Sprite::FromRegion(atlasTexture, 0, 0, 64, 64, "diamond");
//   SpriteAtlas::Get().Add(s);
//   SpriteAtlas::Get().Find("diamond");                 // null when unknown    O(1), no allocation
//   SpriteAtlas::Get().Resolve("UI/Languages/en");      // a name, else a texture resource as a whole sprite
//
// Sprite sheets: JSON naming regions of one texture, pixels from its top-left:
//   {"texture": "UI/Atlas", "sprites": {"diamond": [0, 0, 64, 64], "crown": [64, 0, 64, 64]}}
// LoadSheet reads one from the content (the texture by its resource path);
// AddSheet takes the texture and the JSON text directly.
//
// Sprites are shared (std::shared_ptr<const Sprite>): an image keeps the one it
// shows alive even if the atlas drops it. Textures need a render context; with
// none, sheets and texture sprites cannot be made (Resolve answers null).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/glm.hpp>

#include "engine/core/world.h"

namespace kvx {

class Texture;

struct Sprite {
    std::string name;
    std::shared_ptr<Texture> texture;     // null: a plain white sprite
    glm::vec2 uvMin{0.0f, 0.0f};          // texture coordinate of the bottom-left corner (GL convention)
    glm::vec2 uvMax{1.0f, 1.0f};          // of the top-right corner
    glm::vec2 size{0.0f, 0.0f};           // pixels

    // The whole texture.
    static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture> texture, std::string name = "");
    // A region given in pixels from the texture's top-left corner.
    static std::shared_ptr<Sprite> FromRegion(std::shared_ptr<Texture> texture, float x, float y, float w, float h,
                                              std::string name = "");
};

class SpriteAtlas : public WorldModule {
public:
    static SpriteAtlas& Get();            // World::Get().Module<SpriteAtlas>()

    void Add(std::shared_ptr<const Sprite> sprite);        // by its name; replaces one of the same name
    std::shared_ptr<const Sprite> Find(std::string_view name) const;
    const Sprite* FindRaw(std::string_view name) const;    // the same without touching the count
    // Find, else the texture at that resource path as a whole sprite (kept for later calls).
    std::shared_ptr<const Sprite> Resolve(std::string_view nameOrTexturePath);
    bool Remove(std::string_view name);
    void Clear();
    size_t Count() const { return sprites.size(); }
    uint64_t Version() const { return version; }           // changes with every Add, Remove and Clear

    // Adds every region of a sheet; returns how many, or -1 when the JSON is bad (logged).
    int AddSheet(std::shared_ptr<Texture> texture, std::string_view json, std::string_view sheetName = "sheet");
    int LoadSheet(std::string_view resourcePath);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::shared_ptr<const Sprite>, Hash, std::equal_to<>> sprites;
    uint64_t version = 0;
};

} // namespace kvx
