/*
 * Applies alpha, colour, draw order, scale, position and font settings held in component fields to
 * graphics, renderers and labels. The components work independently: some write their value once
 * in Awake or Start, others check or copy it in every Update. FontHandler also listens for events:
 * a language change runs CheckFont, which stores the family found by LoadFontFamily in
 * fallbackFamily, from where ApplyToLabels reads it. AnimationEvent turns an index into method
 * calls by name through the type registry, so the methods it names must have been registered
 * first.
 */
#include "presentation/ui_effects.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/game_manager.h"
#include "engine/animation/animator.h"
#include "engine/animation/particle_system.h"
#include "engine/core/localization.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/core/strings.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particle_renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text/label.h"
#include "engine/ui/ui_system.h"
#include "presentation/effects.h"

namespace kvx {

// OverrideParticleSystemAlpha ------------------------------------------------------

void OverrideParticleSystemAlpha::Start() {
    // A particle system assigned by the scene wins; the one on the same object is only a fallback,
    // looked up this once.
    if (!particleSys) particleSys = GetComponent<ParticleSystem>();
}

// Writes the alpha again every frame, so particles born since the last frame get it too. An alpha
// of 0.5 becomes 127.5, rounds to 128 and is stored as 128/255, about 0.502.
void OverrideParticleSystemAlpha::Update() {
    ParticleSystem* s = particleSys.Get();
    if (!s) return;
    // Colours are 8-bit per channel on the device: the alpha snaps to 1/255 steps.
    const float a = std::round(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) / 255.0f;
    for (Particle& p : s->Particles()) p.startColor.a = a;   // edited in place: no copy, no allocation
}

void OverrideParticleSystemAlpha::RegisterType(TypeBuilder<OverrideParticleSystemAlpha>& t) {
    t.Field("alpha", &OverrideParticleSystemAlpha::alpha);
    t.Field("particleSys", &OverrideParticleSystemAlpha::particleSys);
}

// FadeImage ---------------------------------------------------------------------

void FadeImage::Start() { SetAlpha(); }

// Takes the colour shown at this moment as full strength. A call in mid-fade therefore lowers the
// ceiling: a graphic then at 0.4 gets a maxAlpha of 0.4, and later fades scale from that.
void FadeImage::SetAlpha() {
    image = GetComponent<Graphic>();
    if (!image) return;
    imageColor = image->color;
    maxAlpha = lastAlpha = imageColor.a;
}

void FadeImage::Update() {
    Graphic* g = image.Get();
    if (!g || alpha == lastAlpha) return;
    Color c = imageColor;
    // The field alpha is a fraction of the captured strength, not the final value: with maxAlpha
    // 0.8 and alpha 0.5 the graphic gets 0.4. Red, green and blue come from imageColor, so a tint
    // set elsewhere is overwritten at the next change of alpha.
    c.a = maxAlpha * alpha;
    g->color = c;
    lastAlpha = alpha;
    // Only the graphic is switched off at zero, not this component, so Update keeps running and
    // can show it again once alpha rises.
    g->SetEnabled(alpha > 0.0f);
}

void FadeImage::RegisterType(TypeBuilder<FadeImage>& t) {
    t.Field("alpha", &FadeImage::alpha);
    t.Field("maxAlpha", &FadeImage::maxAlpha);
    t.Field("image", &FadeImage::image);
    t.Field("imageColor", &FadeImage::imageColor);
    t.Field("lastAlpha", &FadeImage::lastAlpha);
    t.Method("SetAlpha", &FadeImage::SetAlpha);
}

// AnimateAlpha -----------------------------------------------------------------

void AnimateAlpha::OnEnable() { Apply(); }
void AnimateAlpha::Update() { Apply(); }

// Sets the alpha outright, with no scaling by an original value, and leaves the other channels
// alone. OnEnable calls it too, so the value takes effect without waiting for the next Update.
void AnimateAlpha::Apply() {
    if (Graphic* g = image.Get()) g->color.a = alpha;
}

void AnimateAlpha::RegisterType(TypeBuilder<AnimateAlpha>& t) {
    t.Field("alpha", &AnimateAlpha::alpha);
    t.Field("image", &AnimateAlpha::image);
}

// CopyImageColor ----------------------------------------------------------------

void CopyImageColor::Update() {
    Button* b = sourceButton.Get();
    Graphic* g = targetImage.Get();
    if (!b || !g) return;
    // Only two button states are told apart, so other entries of the button's colour set are not
    // mirrored. The whole colour is copied, including its alpha.
    g->color = b->IsInteractable() ? b->colors.normalColor : b->colors.disabledColor;
}

void CopyImageColor::RegisterType(TypeBuilder<CopyImageColor>& t) {
    t.Field("sourceButton", &CopyImageColor::sourceButton);
    t.Field("targetImage", &CopyImageColor::targetImage);
}

// DisableAnimationWithButton ---------------------------------------------------

void DisableAnimationWithButton::Start() {
    // The animator and the playing flag start out in step. If the button is not interactable, the
    // first Update sees the difference and stops the animator.
    if (Animator* a = animator.Get()) a->SetEnabled(true);
    playing = true;
}

void DisableAnimationWithButton::Update() {
    Animator* a = animator.Get();
    Button* b = button.Get();
    if (!a || !b) return;
    const bool want = b->IsInteractable();
    // Acts only when the button's state flips. If other code switches the animator in between,
    // that stays in force until the next flip.
    if (want == playing) return;
    playing = want;
    a->SetEnabled(want);
}

void DisableAnimationWithButton::RegisterType(TypeBuilder<DisableAnimationWithButton>& t) {
    t.Field("animator", &DisableAnimationWithButton::animator);
    t.Field("button", &DisableAnimationWithButton::button);
    t.Field("playing", &DisableAnimationWithButton::playing);
}

// SortingOrder ------------------------------------------------------------------

int SortingOrder::SortingLayerFromName(const std::string& name) {
    if (name.empty() || EqualsNoCase(name, "Default")) return 0;
    int value = 0;
    const char* end = name.data() + name.size();
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over; name[0]
    // exists because an empty name has already returned. "+5" gives 5 and "-2" gives -2. "12a"
    // stops before the end and a number too large for int sets an error, so both end in the
    // warning and 0.
    auto [ptr, ec] = std::from_chars(name.data() + (name[0] == '+' ? 1 : 0), end, value);
    if (ec == std::errc() && ptr == end) return value;
    Log::Warning(Str("SortingOrder: \"", name, "\" is not a sorting layer (\"Default\" or a number); using 0"));
    return 0;
}

void SortingOrder::Awake() {
    const int layer = SortingLayerFromName(sortLayer);
    // A particle renderer writes its own order to the mesh renderer it draws through, so it goes first.
    if (auto* p = GetComponent<ParticleRenderer>()) {
        p->sortingLayer = layer;
        p->sortingOrder = sortOrder;
    }
    if (auto* m = GetComponent<MeshRenderer>()) {
        m->sortingLayer = layer;
        m->sortingOrder = sortOrder;
    }
}

void SortingOrder::RegisterType(TypeBuilder<SortingOrder>& t) {
    t.Field("sortLayer", &SortingOrder::sortLayer);
    t.Field("sortOrder", &SortingOrder::sortOrder);
}

// SetRenderQueue ----------------------------------------------------------------

void SetRenderQueue::Start() {
    MeshRenderer* r = GetComponent<MeshRenderer>();
    if (!r) return;
    const std::shared_ptr<Material>& m = sharedMaterial ? r->SharedMaterial() : r->GetMaterial();
    // The queue is stored in the material, not in the renderer, so everything that draws with this
    // same material object is affected.
    if (m) m->SetRenderQueue(queue);
}

void SetRenderQueue::RegisterType(TypeBuilder<SetRenderQueue>& t) {
    t.Field("sharedMaterial", &SetRenderQueue::sharedMaterial);
    t.Field("queue", &SetRenderQueue::queue);
}

// ScaleWithScreen ---------------------------------------------------------------

void ScaleWithScreen::Start() {
    glm::vec3 s = GetTransform()->LocalScale();
    // At an aspect of 1.33 the factor is 1 and the width stays; at 1.78 it is 1.45, so a width of
    // 2 becomes 2.9. The factor multiplies the present scale, so applying it twice would compound.
    s.x *= ScreenAspect() - 0.33f;
    GetTransform()->SetLocalScale(s);
}

void ScaleWithScreen::RegisterType(TypeBuilder<ScaleWithScreen>&) {}

// AspectPositionChanger ---------------------------------------------------------

void AspectPositionChanger::Awake() {
    RectTransform* r = rect ? rect.Get() : GetComponent<RectTransform>();
    if (!r) return;
    // Whole-number division, as phones report it: 16:9 gives 1, 2:1 and wider give 2.
    const glm::vec2 size = UiSystem::Get().ScreenSize();
    const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
    // The height test guards the integer division against zero. 2400 by 1080 gives 2 and counts as
    // wide; 1920 by 1080 gives 1, and an upright 1080 by 2400 gives 0, so both use lowAspectPos.
    const bool wide = h > 0 && w / h >= 2;
    r->anchoredPosition = wide ? wideAspectPos : lowAspectPos;
}

void AspectPositionChanger::RegisterType(TypeBuilder<AspectPositionChanger>& t) {
    t.Field("lowAspectPos", &AspectPositionChanger::lowAspectPos);
    t.Field("wideAspectPos", &AspectPositionChanger::wideAspectPos);
    t.Field("rect", &AspectPositionChanger::rect);
}

// OffsetOrientationiPhoneX ------------------------------------------------------

void OffsetOrientationiPhoneX::Start() { World::Get().Destroy(this); }

void OffsetOrientationiPhoneX::RegisterType(TypeBuilder<OffsetOrientationiPhoneX>& t) {
    t.Field("offsetLandscapeLeft", &OffsetOrientationiPhoneX::offsetLandscapeLeft);
    t.Field("offsetLandscapeRight", &OffsetOrientationiPhoneX::offsetLandscapeRight);
    t.Field("offsetRect", &OffsetOrientationiPhoneX::offsetRect);
    t.Field("updateInterval", &OffsetOrientationiPhoneX::updateInterval);
}

// FontHandler -------------------------------------------------------------------

std::string FontHandler::LoadFontFamily(const std::string& languageFont) {
    const std::string path = "UI/Fonts/" + languageFont;
    std::string text, file;
    // A file that cannot be loaded yields an empty family, which the callers read as no fallback.
    if (!Resources::LoadText(path, &text, &file, {".json"})) return {};
    try {
        // Malformed text makes parse throw, which the catch below turns into a log entry and an
        // empty result. Well-formed text of the wrong shape, such as a numeric family, drops
        // through to the second error instead.
        const nlohmann::json j = nlohmann::json::parse(text);
        if (j.is_object() && j.contains("family") && j["family"].is_string()) return j["family"].get<std::string>();
    } catch (const std::exception& e) {
        Log::Error(Str("FontHandler: ", file, ": ", e.what()));
        return {};
    }
    Log::Error(Str("FontHandler: ", file, ": expected an object with a \"family\" name"));
    return {};
}

void FontHandler::Start() {
    if (GameManager* gm = GameManager::Instance) {
        // Keeps the manager that was subscribed to, so that OnDestroy removes the handler from
        // that same object even if Instance has changed by then.
        director = gm;
        languageHandle = gm->ChangedLanguage.Add([this] { CheckFont(); });
    }
    // Stands outside the condition so that the current language's font is applied even without a
    // GameManager.
    CheckFont();
}

void FontHandler::OnDestroy() {
    if (GameManager* gm = director.Get()) gm->ChangedLanguage.Remove(languageHandle);
    director.Reset();
}

void FontHandler::CheckFont() {
    std::string code = Localization::Get().CurrentLanguage();
    // The cast to unsigned char is needed because toupper is undefined for negative values. The
    // comparison below is exact, so languageCode must be written in capitals: "de" becomes "DE"
    // and does not match an entry "de".
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Cleared first, so a switch to a language without an entry returns the labels to fontAsset
    // alone.
    fallbackFamily.clear();
    for (const FontFallback& f : fontFallbacks) {
        if (f.languageCode != code) continue;
        fallbackFamily = LoadFontFamily(f.languageFont);
        // The first matching entry decides, even if its font file could not be loaded; later
        // duplicates are not tried.
        break;
    }
    ApplyToLabels();
}

void FontHandler::ApplyToLabels() {
    if (fontAsset.empty()) return;
    // With fontAsset "Main" and the family "Extra" the labels get "Main, Extra".
    const std::string font = fallbackFamily.empty() ? fontAsset : fontAsset + ", " + fallbackFamily;
    std::vector<Label*> labels;
    World::Get().FindObjectsOfType(labels, true);
    for (Label* l : labels) {
        // The label's own first name decides whether it uses this font.
        const std::string& current = l->font;
        const size_t comma = current.find(',');
        // Without a comma, find returns npos and substr keeps the whole name. A label already set
        // to "Main, Extra" still yields "Main", which is how a later language change finds it
        // again and replaces the old fallback.
        std::string primary = current.substr(0, comma);
        while (!primary.empty() && primary.back() == ' ') primary.pop_back();
        if (EqualsNoCase(primary, fontAsset) && current != font) l->font = font;
    }
}

void FontHandler::FontFallback::RegisterFields(FieldBuilder<FontFallback>& f) {
    f.Field("languageCode", &FontFallback::languageCode);
    f.Field("languageFont", &FontFallback::languageFont);
}

void FontHandler::RegisterType(TypeBuilder<FontHandler>& t) {
    t.Field("fontAsset", &FontHandler::fontAsset);
    t.Field("fontFallbacks", &FontHandler::fontFallbacks);
    t.Method("CheckFont", &FontHandler::CheckFont);
}

// AnimationEvent ----------------------------------------------------------------

namespace presentation {

void AnimationEvent::TriggerFunction(int index) {
    if (index < 0 || static_cast<size_t>(index) >= functions.size()) return;
    // This is a reference into functions, so a method invoked below must not resize that list
    // while the loop still reads functionName.
    const CallFunction& call = functions[static_cast<size_t>(index)];
    SceneObject* target = call.target.Get();
    if (!target) return;
    bool called = false;
    // By index: a called method may add components to the target.
    const auto& components = target->Components();
    // The size is read anew on each pass, so a component added by a call gets its turn as well.
    // The loop does not stop at the first match: every component with a method of that name is
    // invoked.
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if (!c || !c->Type() || !c->Type()->FindMethod(call.functionName)) continue;
        TypeRegistry::Get().InvokeMethod(c, call.functionName);
        called = true;
    }
    if (!called)
        Log::Warning(Str("AnimationEvent: no component of '", target->Name(), "' has a method '", call.functionName, "'"));
}

void AnimationEvent::CallFunction::RegisterFields(FieldBuilder<CallFunction>& f) {
    f.Field("target", &CallFunction::target);
    f.Field("functionName", &CallFunction::functionName);
}

void AnimationEvent::RegisterType(TypeBuilder<AnimationEvent>& t) {
    t.Field("functions", &AnimationEvent::functions);
    t.Method("TriggerFunction", &AnimationEvent::TriggerFunction);
}

} // namespace presentation

} // namespace kvx
