// Small components for UI alpha and colours, sorting, render queues, screen
// aspect, font fallbacks and animation events.
//
//   OverrideParticleSystemAlpha  every live particle's start alpha = alpha (8-bit)
//   FadeImage                    the image's alpha = alpha x its own alpha; hidden at 0
//   AnimateAlpha                 the image's alpha = alpha
//   CopyImageColor               an image takes a button's normal or disabled colour
//   DisableAnimationWithButton   an animator runs only while a button is interactable
//   SortingOrder                 sorting layer and order of the object's renderer
//   SetRenderQueue               render queue of the renderer's material
//   ScaleWithScreen              x scale times (aspect - 0.33)
//   AspectPositionChanger        one of two anchored positions by screen aspect
//   OffsetOrientationiPhoneX     removes itself: notched-phone offsets do not apply here
//   FontHandler                  a font's fallback face follows the language
//   AnimationEvent               calls a method by name on every component of a target
#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/color.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/type_registry.h"

namespace kvx {

class Animator;
class Button;
class GameManager;
class Graphic;
class Image;
class ParticleSystem;
class RectTransform;
class SceneObject;

class OverrideParticleSystemAlpha : public Component {
public:
    float alpha = 1.0f;
    Ref<ParticleSystem> particleSys;   // found on the object when first updated

    void Start() override;
    void Update() override;
    static void RegisterType(TypeBuilder<OverrideParticleSystemAlpha>& t);
};

class FadeImage : public Component {
public:
    float alpha = 1.0f;
    float maxAlpha = 1.0f;

    void Start() override;
    void Update() override;
    void SetAlpha();                   // takes the image's present colour as the one to fade
    static void RegisterType(TypeBuilder<FadeImage>& t);

private:
    Ref<Graphic> image;
    Color imageColor;
    float lastAlpha = 1.0f;
};

class AnimateAlpha : public Component {
public:
    float alpha = 1.0f;
    Ref<Graphic> image;

    void OnEnable() override;
    void Update() override;
    static void RegisterType(TypeBuilder<AnimateAlpha>& t);

private:
    void Apply();
};

class CopyImageColor : public Component {
public:
    Ref<Button> sourceButton;
    Ref<Graphic> targetImage;

    void Update() override;
    static void RegisterType(TypeBuilder<CopyImageColor>& t);
};

class DisableAnimationWithButton : public Component {
public:
    Ref<Animator> animator;
    Ref<Button> button;
    bool playing = true;

    void Start() override;
    void Update() override;
    static void RegisterType(TypeBuilder<DisableAnimationWithButton>& t);
};

// Sorting layers are numbers in this renderer; sortLayer is "Default" (0) or a
// whole number ("-1", "2"). Transparent draws sort by layer, then by order.
class SortingOrder : public Component {
public:
    std::string sortLayer = "Default";
    int sortOrder = 0;

    void Awake() override;
    static int SortingLayerFromName(const std::string& name);   // 0 with a warning when not a layer
    static void RegisterType(TypeBuilder<SortingOrder>& t);
};

class SetRenderQueue : public Component {
public:
    bool sharedMaterial = false;       // true: every user of the material; false: this renderer's instance
    int queue = 3000;

    void Start() override;
    static void RegisterType(TypeBuilder<SetRenderQueue>& t);
};

class ScaleWithScreen : public Component {
public:
    void Start() override;
    static void RegisterType(TypeBuilder<ScaleWithScreen>& t);
};

class AspectPositionChanger : public Component {
public:
    glm::vec2 lowAspectPos{0.0f}, wideAspectPos{0.0f};
    Ref<RectTransform> rect;           // none: the object's own

    void Awake() override;
    static void RegisterType(TypeBuilder<AspectPositionChanger>& t);
};

class OffsetOrientationiPhoneX : public Component {
public:
    glm::vec2 offsetLandscapeLeft{0.0f}, offsetLandscapeRight{0.0f};
    Ref<RectTransform> offsetRect;
    float updateInterval = 1.0f;

    void Start() override;
    static void RegisterType(TypeBuilder<OffsetOrientationiPhoneX>& t);
};

// A font here is a family list as labels take it ("DejaVu Sans Bold"); its
// fallback is one face read from the resource "UI/Fonts/" + languageFont, a
// JSON object {"family": "Noto Sans CJK JP"}. Every label in the loaded scenes
// whose font begins with fontAsset gets fontAsset plus the fallback (or
// fontAsset alone when no fallback matches the language).
class FontHandler : public Component {
public:
    struct FontFallback {
        std::string languageCode;      // upper case: "JA", "RU"
        std::string languageFont;      // resource name under "UI/Fonts/"
        static void RegisterFields(FieldBuilder<FontFallback>& f);
    };

    std::string fontAsset = "DejaVu Sans";
    std::vector<FontFallback> fontFallbacks;

    void Start() override;             // subscribes to GameManager.ChangedLanguage and checks now
    void OnDestroy() override;
    void CheckFont();
    const std::string& CurrentFallback() const { return fallbackFamily; }   // empty: none

    // The family a font resource names; empty (and one error) when it cannot be read.
    static std::string LoadFontFamily(const std::string& languageFont);

    static void RegisterType(TypeBuilder<FontHandler>& t);

private:
    void ApplyToLabels();
    std::string fallbackFamily;
    Ref<GameManager> director;
    EventHandle languageHandle = 0;
};

// In a namespace of its own: the engine's animation clips have an AnimationEvent
// record (a keyed call) in kvx. Registered and bound in scenes as "AnimationEvent".
namespace presentation {

class AnimationEvent : public Component {
public:
    struct CallFunction {
        Ref<SceneObject> target;
        std::string functionName;
        static void RegisterFields(FieldBuilder<CallFunction>& f);
    };

    std::vector<CallFunction> functions;

    // Calls functions[index].functionName on every component of its target that has it.
    void TriggerFunction(int index);
    static void RegisterType(TypeBuilder<AnimationEvent>& t);
};

} // namespace presentation

} // namespace kvx
