// Image and RawImage: graphics that show a sprite or a texture.
//
// Image
//   sprite          a name in the SpriteAtlas, else a texture resource path; empty: a plain colour rect
//   type            simple (the sprite stretched over the rect) or filled (part of it, by fillAmount);
//                   "imageType" in scene data, where "type" names the component
//   fillMethod      horizontal (origin 0 left, 1 right), vertical (0 bottom, 1 top),
//                   radial360 (origin 0 bottom, 1 right, 2 top, 3 left; clockwise or not)
//   fillAmount      0..1; radial fills sweep an angle proportional to it, measured in the
//                   rect's own square space, so 0.25 from the top covers one quadrant
//   preserveAspect  simple images keep the sprite's aspect, centred in the rect
//   override sprite set in code (SetOverrideSprite): shown instead of the sprite while set
// RawImage
//   texture         a texture resource path, or one set in code (SetTexture)
//   uvRect          x, y, width, height of the texture shown, in texture coordinates
//
// A named sprite is looked up when the name changes or the atlas gains sprites,
// not every frame. Drawing an image adds one quad (filled radial: up to six
// triangles) and allocates nothing.
#pragma once

#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "engine/ui/graphic.h"
#include "engine/ui/sprite.h"

namespace kvx {

enum class ImageType { Simple = 0, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial360 = 4 };

// The filled part of a rect as a polygon that fans out from points[0].
struct FillGeometry {
    static constexpr int kMaxPoints = 8;
    glm::vec2 points[kMaxPoints];
    glm::vec2 uvs[kMaxPoints];
    int count = 0;        // 0: nothing to draw; 4 for bars; centre + boundary points for radial fills
};

// The geometry of a filled image over `rect` (local units) with the sprite's uvs.
void BuildFillGeometry(const Rect& rect, const glm::vec2& uvMin, const glm::vec2& uvMax, FillMethod method,
                       int origin, bool clockwise, float amount, FillGeometry* out);
// The area of a fill polygon (for tests and tools).
float FillGeometryArea(const FillGeometry& g);

class Image : public Graphic {
public:
    // Designer data ---------------------------------------------------------
    std::string sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    float fillAmount = 1.0f;
    bool fillClockwise = true;
    bool preserveAspect = false;

    static void RegisterType(TypeBuilder<Image>& t);

    // The sprite shown when no override is set; setting one in code replaces the named one.
    void SetSprite(std::shared_ptr<const Sprite> value);
    const Sprite* GetSprite() const;
    void SetOverrideSprite(std::shared_ptr<const Sprite> value) { overrideSprite = std::move(value); }
    const Sprite* GetOverrideSprite() const { return overrideSprite.get(); }
    const Sprite* ActiveSprite() const;       // the override, else the sprite; null: plain colour

    void Draw(UiDrawContext& ctx) override;
    glm::vec2 PreferredSize() const override;

private:
    void ResolveSprite() const;
    std::shared_ptr<const Sprite> overrideSprite;
    mutable std::shared_ptr<const Sprite> resolved;
    mutable std::string resolvedName;
    mutable uint64_t resolvedVersion = ~0ull;
    mutable bool spriteSetInCode = false;
};

class RawImage : public Graphic {
public:
    std::string texture;                      // resource path
    glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};

    static void RegisterType(TypeBuilder<RawImage>& t);

    void SetTexture(std::shared_ptr<Texture> value);   // overrides the path
    const Texture* GetTexture() const;

    void Draw(UiDrawContext& ctx) override;
    glm::vec2 PreferredSize() const override;

private:
    std::shared_ptr<Texture> codeTexture;
    mutable std::shared_ptr<Texture> loaded;
    mutable std::string loadedPath;
};

} // namespace kvx
