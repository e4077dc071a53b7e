/*
 * Enters the sound, quality, effect and UI component types into the shared TypeRegistry under the
 * names scenes use for them. It is one straight run of calls whose order matters, since a
 * component's fields can only refer to records and enums that are already known.
 */
#include "presentation/register_types.h"

#include "core/register_types.h"
#include "engine/core/type_registry.h"
#include "presentation/color_palette.h"
#include "presentation/effects.h"
#include "presentation/glare.h"
#include "presentation/menu_music.h"
#include "presentation/quality.h"
#include "presentation/sound_components.h"
#include "presentation/sound_manager.h"
#include "presentation/ui_effects.h"

namespace kvx {

// A new component is added here, with any record it holds registered on an earlier line. Nested
// records are named "Owner.Record", as in "FontHandler.FontFallback".
void RegisterPresentationTypes() {
    TypeRegistry& r = TypeRegistry::Get();
    r.Register<SoundManager>("SoundManager");
    // The record goes before the component that holds it: a field's codec is made when its owner registers.
    r.RegisterRecord<MenuMusic::MusicSource>("MenuMusic.MusicSource");
    r.Register<MenuMusic>("MenuMusic");
    r.Register<PlaySound>("PlaySound");
    r.Register<PlaySoundEffect>("PlaySoundEffect");
    r.Register<PlaySoundWithManager>("PlaySoundWithManager");

    // Graphics quality. Its records hold GameManager.QualitySetting, which the
    // core registers; registering the core twice is harmless.
    if (!r.FindEnum("GameManager.QualitySetting")) RegisterCoreTypes();
    r.Register<IntroQualityChecker>("IntroQualityChecker");
    // This record has a qualitySettingRequired field, so the enum check above has to stay ahead of
    // it; GraphicsQualityObject below has such a field too.
    r.RegisterRecord<GraphicsQualityMaterial::MaterialLod>("GraphicsQualityMaterial.MaterialLod");
    r.Register<GraphicsQualityMaterial>("GraphicsQualityMaterial");
    r.Register<GraphicsQualityObject>("GraphicsQualityObject");

    // Effects: records before the components that hold them.
    r.RegisterRecord<ShieldEffect::Hexagon>("ShieldEffect.Hexagon");
    r.Register<ShieldEffect>("ShieldEffect");
    r.RegisterRecord<KovaAnimation::Kova>("KovaAnimation.Kova");
    r.Register<KovaAnimation>("KovaAnimation");
    r.Register<ScreenEffects>("ScreenEffects");
    r.Register<FlashDimmer>("FlashDimmer");
    r.Register<ColorPaletteSwitcher>("ColorPaletteSwitcher");
    r.Register<PlayParticle>("PlayParticle");
    r.RegisterRecord<PopupFadeParticles::Triangle>("PopupFadeParticles.Triangle");
    r.Register<PopupFadeParticles>("PopupFadeParticles");
    r.Register<Glare>("Glare");

    // The small UI helpers.
    r.Register<OverrideParticleSystemAlpha>("OverrideParticleSystemAlpha");
    r.Register<FadeImage>("FadeImage");
    r.Register<AnimateAlpha>("AnimateAlpha");
    r.Register<CopyImageColor>("CopyImageColor");
    r.Register<DisableAnimationWithButton>("DisableAnimationWithButton");
    r.Register<SortingOrder>("SortingOrder");
    r.Register<SetRenderQueue>("SetRenderQueue");
    r.Register<ScaleWithScreen>("ScaleWithScreen");
    r.Register<AspectPositionChanger>("AspectPositionChanger");
    r.Register<OffsetOrientationiPhoneX>("OffsetOrientationiPhoneX");
    // FontHandler keeps a list of these, so the record comes first.
    r.RegisterRecord<FontHandler::FontFallback>("FontHandler.FontFallback");
    r.Register<FontHandler>("FontHandler");
    // The namespace must be spelled out, because a plain AnimationEvent in kvx is the engine's
    // keyed-call record. The registered names leave it off, since scenes bind the component simply
    // as "AnimationEvent".
    r.RegisterRecord<presentation::AnimationEvent::CallFunction>("AnimationEvent.CallFunction");
    r.Register<presentation::AnimationEvent>("AnimationEvent");
}

} // namespace kvx
