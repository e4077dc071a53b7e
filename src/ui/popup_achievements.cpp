/*
 * Fills a list of achievement rows from the game service and holds their pictures only while the
 * popup is enabled. Initialize clones the template row for the service's entries; each Setup then
 * copies the entry of the same index into its row and writes texts, colours and progress from that
 * copy. Pictures come through LoadIcon, whose cache the rows share, and OnDisable empties the
 * cache together with the rows' overrides. The service must exist before Initialize runs, since
 * later openings refresh rows but never add any.
 */
#include "ui/popup_achievements.h"

#include <algorithm>
#include <cctype>

#include "core/game_manager.h"
#include "engine/core/localization.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/texture.h"

namespace kvx {

using AchievementType = GameServiceManager::AchievementType;
using GameModeType = GameManager::GameModeType;

namespace {

std::string ReplaceData(std::string text, const std::string& value) {
    static constexpr std::string_view kData = "<DATA>";
    // The search resumes behind the inserted value, so a value that itself contains the
    // placeholder is not expanded again and cannot keep the loop running forever.
    for (size_t at = text.find(kData); at != std::string::npos; at = text.find(kData, at + value.size()))
        text.replace(at, kData.size(), value);
    return text;
}

std::string UpperTypeName(AchievementType type) {
    std::string name = GameServiceManager::AchievementTypeName(type);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char can hold.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

} // namespace

void Popup_Achievements_Template::RegisterType(TypeBuilder<Popup_Achievements_Template>& t) {
    t.Field("achievement", &Popup_Achievements_Template::achievement);
    t.Field("titleLabel", &Popup_Achievements_Template::titleLabel);
    t.Field("descLabel", &Popup_Achievements_Template::descLabel);
    t.Field("icon", &Popup_Achievements_Template::icon);
    t.Field("frame", &Popup_Achievements_Template::frame);
    t.Field("progressImage", &Popup_Achievements_Template::progressImage);
}

// Only the name is registered; the sprite pointer is run-time state and stays out of the data.
void Popup_Achievements::LoadedIcon::RegisterFields(FieldBuilder<LoadedIcon>& f) { f.Field("name", &LoadedIcon::name); }

void Popup_Achievements::RegisterType(TypeBuilder<Popup_Achievements>& t) {
    RegisterPopupFields(t);
    // The data key is a C++ keyword, so the member needs another name; the string must stay as the
    // data spells it.
    t.Field("template", &Popup_Achievements::rowTemplate);
    t.Field("unlockedFrameColor", &Popup_Achievements::unlockedFrameColor);
    t.Field("lockedFrameColor", &Popup_Achievements::lockedFrameColor);
    t.Field("unlockedIconColor", &Popup_Achievements::unlockedIconColor);
    t.Field("lockedIconColor", &Popup_Achievements::lockedIconColor);
    t.Field("achievements", &Popup_Achievements::achievements);
    t.Field("loadedIcons", &Popup_Achievements::loadedIcons);
    t.Method("OnClickClose", &Popup_Achievements::OnClickClose);
}

void Popup_Achievements::Initialize() {
    Popup::Initialize();
    achievements.clear();
    Popup_Achievements_Template* row = rowTemplate.Get();
    if (!row || !row->Owner()) return;
    SceneObject* original = row->Owner();
    Transform* parent = original->Parent() ? original->Parent()->GetTransform() : nullptr;
    // Taken from the template once and set again on each copy, so rows keep its size whatever
    // cloning under the parent does to the scale.
    const glm::vec3 scale = original->GetTransform()->LocalScale();
    GameServiceManager* services = GameServiceManager::Instance;
    if (!services)
        Log::Info("Popup_Achievements: no GameServiceManager when the screens start; list UI/UIManager after it in the "
                  "LogicSystem's managerOrder. The list stays empty");
    if (services) {
        for (const GameServiceManager::Achievement& a : services->achievements) {
            SceneObject* copy = SceneFile::Clone(original, parent);
            if (!copy) continue;
            copy->SetName("Achievement_" + a.id);
            copy->GetTransform()->SetLocalScale(scale);
            copy->SetActive(true);
            auto* made = copy->GetComponent<Popup_Achievements_Template>();
            if (!made) continue;
            made->achievement = a;
            // Setup pairs rows with service entries by position, so rows must be added in the
            // service's order.
            achievements.emplace_back(made);
        }
    }
    // The template is not a row itself. It goes even when the list stays empty, and only after the
    // loop, which clones from it. With the reference gone, Initialize can build the rows only
    // once.
    rowTemplate.Reset();
    World::Get().Destroy(original);
}

std::string Popup_Achievements::DescriptionText(const GameServiceManager::Achievement& a, const std::string& title) {
    Localization& text = Localization::Get();
    const std::string description = text.GetText(a.description);
    switch (a.achievementType) {
    case AchievementType::PerfectLevel:
        if (a.gameModeType == GameModeType::blitz || a.gameModeType == GameModeType::blitzPlus) {
            const GameManager::GameModeStats* mode =
                GameManager::Instance ? GameManager::Instance->GetGameModeStats(a.gameModeType) : nullptr;
            // Without a game manager or stats for the mode, the placeholder is replaced by nothing
            // rather than left visible.
            return ReplaceData(description, mode ? mode->name : std::string());
        }
        // The amount is a zero-based level index here, while the terms count from one: 4 looks up
        // "LEVEL5".
        return ReplaceData(description, text.GetText("LEVEL" + std::to_string(a.achievementAmount + 1)));
    case AchievementType::CompleteLevel:
        return ReplaceData(description, title);
    default:
        return ReplaceData(description, std::to_string(a.achievementAmount));
    }
}

void Popup_Achievements::Setup() {
    Popup::Setup();
    const GameServiceManager* services = GameServiceManager::Instance;
    Localization& text = Localization::Get();
    for (size_t i = 0; i < achievements.size(); ++i) {
        Popup_Achievements_Template* row = achievements[i].Get();
        if (!row) continue;
        // Refreshes the unlocked flag and progress since the last opening. A row with no matching
        // entry keeps the copy it already has.
        if (services && i < services->achievements.size()) row->achievement = services->achievements[i];
        const GameServiceManager::Achievement& a = row->achievement;
        const std::string title = text.GetText(a.id);
        if (Label* l = row->titleLabel.Get()) l->SetText(title);
        if (Label* l = row->descLabel.Get()) l->SetText(DescriptionText(a, title));
        if (Image* icon = row->icon.Get()) {
            icon->SetOverrideSprite(LoadIcon(UpperTypeName(a.achievementType)));
            icon->color = a.isUnlocked ? unlockedIconColor : lockedIconColor;
        }
        if (Image* frame = row->frame.Get()) frame->color = a.isUnlocked ? unlockedFrameColor : lockedFrameColor;
        // Progress is a fraction and is held to the bar's range: 1.3 fills it completely and -0.2
        // leaves it empty.
        if (Image* bar = row->progressImage.Get()) bar->fillAmount = static_cast<float>(std::clamp(a.progress, 0.0, 1.0));
    }
}

std::shared_ptr<const Sprite> Popup_Achievements::LoadIcon(const std::string& name) {
    for (const LoadedIcon& cached : loadedIcons)
        if (cached.name == name) return cached.sprite;
    std::shared_ptr<Texture> texture = Texture::Load(kIconFolder + name);
    // A failed load is not cached, so the next row of the same type tries the file again.
    if (!texture) return nullptr;
    // A sprite of its own, not the atlas's: it goes with the last holder.
    std::shared_ptr<const Sprite> sprite = Sprite::FromTexture(std::move(texture), name);
    loadedIcons.push_back({name, sprite});
    return sprite;
}

void Popup_Achievements::OnDisable() { ReleaseIcons(); }

void Popup_Achievements::ReleaseIcons() {
    // A sprite lives as long as any shared pointer to it, so the rows' overrides are dropped as
    // well as the cache. The rows themselves stay, and the next Setup loads the pictures again.
    for (const auto& ref : achievements)
        if (Popup_Achievements_Template* row = ref.Get())
            if (Image* icon = row->icon.Get()) icon->SetOverrideSprite(nullptr);
    loadedIcons.clear();
}

} // namespace kvx
