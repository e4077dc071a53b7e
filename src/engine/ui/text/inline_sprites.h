// Inline sprites of labels: the sprites of the UI's SpriteAtlas, placed on a
// line of text by a baseline pivot.
//
// The generated sprite sheet ("Sprites/Atlas": Atlas.png + Atlas.json, made
// by tools/atlas) names each sprite's pixel rect under "sprites" and, under
// "pivots", the point of the sprite that sits on the pen and the baseline
// ([x, y], fractions of its size from the bottom-left). LoadInlineSprites
// adds the sheet's sprites to SpriteAtlas::Get() and keeps the pivots; a
// sprite with no pivot sits a fifth of its height below the baseline, like
// the descenders of the text around it.
//
//   LoadInlineSprites();                    // once, with a render context, after the world exists
//   SpriteAtlasSource source;               // what a Label uses when given nothing else
#pragma once

#include <string_view>

#include "engine/ui/text/text_layout.h"

namespace kvx {

class SpriteAtlas;

// Loads the sheet at path into SpriteAtlas::Get(): the number of sprites added, -1 on failure (logged).
int LoadInlineSprites(std::string_view path = "Sprites/Atlas");

// Reads only the "pivots" object of a sheet's JSON; false when the JSON is not an object.
bool ReadInlineSpritePivots(std::string_view json);
void SetInlineSpritePivot(std::string_view name, float pivotY);
float InlineSpritePivot(std::string_view name);         // 0.2 for a sprite with none

// Looks sprites up in a SpriteAtlas (the world's when none is given).
class SpriteAtlasSource final : public InlineSpriteSource {
public:
    explicit SpriteAtlasSource(const SpriteAtlas* atlas = nullptr) : atlas(atlas) {}
    bool FindSprite(std::string_view name, InlineSprite* out) const override;
    uint64_t Version() const override;

private:
    const SpriteAtlas* Atlas() const;
    const SpriteAtlas* atlas;
};

} // namespace kvx
