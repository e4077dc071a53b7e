/*
 * Fills a statistics popup from GameManager's data and hands data on to ShareImage when a share
 * button is clicked. Setup does nearly all the work: it drops old pictures, derives three mode
 * flags from the current mode, shows the matching root, then writes its texts and loads its
 * pictures. The flags stay set afterwards and steer OnClickShare. Two sprite slots, each paired
 * with a path string, hold the pictures; LoadPicture fills a slot, and ReleasePictures empties
 * both at the start of Setup and from OnDisable. The tab handlers touch just the animator and the
 * title.
 */
#include "ui/popup_level_stats.h"

#include <algorithm>
#include <cctype>

#include "core/game_manager.h"
#include "engine/core/localization.h"
#include "engine/render/texture.h"
#include "engine/ui/sprite.h"
#include "services/share_image.h"
#include "services/share_texts.h"

namespace kvx {

using GameModeType = GameManager::GameModeType;
using Level = GameManager::Level;

namespace {

// A reference that resolves to null is skipped, so a scene that lacks one of the labels still gets
// the others filled.
void SetLabel(const Ref<Label>& ref, const std::string& text) {
    if (Label* l = ref.Get()) l->SetText(text);
}

void SetActive(const Ref<SceneObject>& ref, bool active) {
    if (SceneObject* o = ref.Get()) o->SetActive(active);
}

// Looks the term up at the moment of the call, so a text already on a label keeps its language
// until that label is written again.
std::string Term(const char* key) { return Localization::Get().GetText(key); }

void SetCategory(const Ref<Animator>& ref, bool combined) {
    if (Animator* a = ref.Get()) a->SetBool("Combined", combined);
}

} // namespace

// The strings are the names under which data finds these members, so a change to one has to be
// matched by whatever refers to it. The path strings and mode flags are exposed too, while the
// sprite pointers and levelSpriteImage are left out.
void Popup_LevelStats::RegisterType(TypeBuilder<Popup_LevelStats>& t) {
    RegisterPopupFields(t);
    t.Field("levelPlayedRoot", &Popup_LevelStats::levelPlayedRoot);
    t.Field("gameModeRoot", &Popup_LevelStats::gameModeRoot);
    t.Field("nameAndPercentLabel", &Popup_LevelStats::nameAndPercentLabel);
    t.Field("collectablesLabel", &Popup_LevelStats::collectablesLabel);
    t.Field("statsLabel", &Popup_LevelStats::statsLabel);
    t.Field("backgroundImage", &Popup_LevelStats::backgroundImage);
    t.Field("perfectRunBadge", &Popup_LevelStats::perfectRunBadge);
    t.Field("combinedPercentLabel", &Popup_LevelStats::combinedPercentLabel);
    t.Field("combinedCollectablesLabel", &Popup_LevelStats::combinedCollectablesLabel);
    t.Field("combinedStatsLabel", &Popup_LevelStats::combinedStatsLabel);
    t.Field("combinedPerfectRunAmount", &Popup_LevelStats::combinedPerfectRunAmount);
    t.Field("combinedBackgroundImage", &Popup_LevelStats::combinedBackgroundImage);
    t.Field("gameModeScoreLabel", &Popup_LevelStats::gameModeScoreLabel);
    t.Field("gameModeCollectablesLabel", &Popup_LevelStats::gameModeCollectablesLabel);
    t.Field("gameModeStatsLabel", &Popup_LevelStats::gameModeStatsLabel);
    t.Field("gameModePerfectRunBadge", &Popup_LevelStats::gameModePerfectRunBadge);
    t.Field("gameModeBackgroundImage", &Popup_LevelStats::gameModeBackgroundImage);
    t.Field("titleLabel", &Popup_LevelStats::titleLabel);
    t.Field("categoryAnimator", &Popup_LevelStats::categoryAnimator);
    t.Field("loadedSprite", &Popup_LevelStats::loadedSprite);
    t.Field("combinedLoadedSprite", &Popup_LevelStats::combinedLoadedSprite);
    t.Field("isBlitz", &Popup_LevelStats::isBlitz);
    t.Field("isClassic", &Popup_LevelStats::isClassic);
    t.Field("isNightmare", &Popup_LevelStats::isNightmare);
    t.Method("OnClickClose", &Popup_LevelStats::OnClickClose);
    t.Method("OnClickShare", &Popup_LevelStats::OnClickShare);
    t.Method("OnClickShareCombined", &Popup_LevelStats::OnClickShareCombined);
    t.Method("OnClickCombined", &Popup_LevelStats::OnClickCombined);
    t.Method("OnClickSeparate", &Popup_LevelStats::OnClickSeparate);
}

// Texts ------------------------------------------------------------------------------------

std::string Popup_LevelStats::LevelNameText(const std::string& name, float percentageCompleted) {
    // Takes completion as a fraction and lets share::Percentage turn it into whole percent, so 0.5
    // puts "50%" on the second line. CombinedPercentText gets a whole percent already and sets a
    // blank before the sign.
    return "<color=black><size=-90>" + name + "<color=white></size>\n" +
           std::to_string(share::Percentage(percentageCompleted)) + "%";
}

std::string Popup_LevelStats::CombinedPercentText(int percent) {
    return "<color=black><size=-90>Kovalux<color=white></size>\n" + std::to_string(percent) + " %";
}

std::string Popup_LevelStats::BlitzScoreText(const std::string& name, int highscore) {
    return "<color=black><size=-90>" + name + "<color=white></size>\n" + std::to_string(highscore) +
           "<size=-70>p</size>";
}

// Callers pass the maximum that fits their page: the per-level constant for one level, that
// constant times the number of levels for a sum.
std::string Popup_LevelStats::CollectablesText(int diamonds, int diamondsMax, int crowns, int crownsMax) {
    return std::to_string(diamonds) + "/" + std::to_string(diamondsMax) + " <sprite name=diamond>          " +
           std::to_string(crowns) + "/" + std::to_string(crownsMax) + " <sprite name=crown>";
}

std::string Popup_LevelStats::LevelPicturePath(const std::string& backgroundId) {
    std::string id = backgroundId;
    // The lambda takes an unsigned char because toupper is undefined for most negative values,
    // which bytes above 127 would have where char is signed. The id "forest" gives
    // "UI/BackgroundIcons/FOREST".
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return kBackgroundFolder + id;
}

// Opening ------------------------------------------------------------------------------------

void Popup_LevelStats::Setup() {
    Popup::Setup();
    ReleasePictures();   // a second Setup without a close in between does not leak the first pictures

    GameManager* game = GameManager::Instance;
    // Without a GameManager the mode falls back to classic, so the level root is shown and Setup
    // returns below before writing a text.
    const GameModeType mode = game ? game->GetCurrentGameModeType() : GameModeType::classic;
    // The plus variants share the flag of their base mode. A mode outside these five leaves all
    // three flags false: both roots are hidden, and neither the branches below nor OnClickShare do
    // anything.
    isBlitz = mode == GameModeType::blitz || mode == GameModeType::blitzPlus;
    isClassic = mode == GameModeType::classic || mode == GameModeType::classicPlus;
    isNightmare = mode == GameModeType::nightmare;

    SetActive(levelPlayedRoot, isClassic || isNightmare);
    SetActive(gameModeRoot, isBlitz);
    if (!game) return;
    const int diamondsPerLevel = game->diamondsPerLevel;
    const int crownsPerLevel = game->crownsPerLevel;

    if (isClassic || isNightmare) {
        SetLabel(titleLabel, Term("POPUP_LEVELSTATS_TITLE"));
        // With no selected level the texts of the level page are left as they were, and the
        // combined page below is still filled.
        if (const Level* level = game->GetSelectedLevel()) {
            SetLabel(nameAndPercentLabel, LevelNameText(level->name, level->percentageCompleted));
            SetLabel(collectablesLabel, CollectablesText(level->diamondsCollected, diamondsPerLevel,
                                                         level->crownsCollected, crownsPerLevel));
            SetActive(perfectRunBadge, level->perfectRunCompleted);
            SetLabel(statsLabel, share::LevelStatsText(level->timeSpentInSeconds, level->totalRetries,
                                                       level->checkpointsUsed, level->shieldsUsed));
            LoadPicture(LevelPicturePath(level->backgroundId), backgroundImage, loadedSprite, levelSprite);
            // Remembers which image shows levelSprite, because the blitz branch puts that sprite
            // into a different image and ReleasePictures has to clear the right one.
            levelSpriteImage = backgroundImage;
        }

        // A mode without an available level shows 0 % and 0/0 rather than an undefined average.
        const share::CombinedStats sums = share::SumLevels(game->GetLevels(mode));
        SetLabel(combinedPerfectRunAmount, std::to_string(sums.perfectRuns) + "/" + std::to_string(sums.levels));
        SetLabel(combinedPercentLabel, CombinedPercentText(share::CombinedPercentage(sums)));
        // The maxima grow with the number of levels summed: at 10 diamonds per level and 12
        // levels, 85 collected diamonds read "85/120".
        SetLabel(combinedCollectablesLabel, CollectablesText(sums.diamondsCollected, diamondsPerLevel * sums.levels,
                                                             sums.crownsCollected, crownsPerLevel * sums.levels));
        LoadPicture(kCombinedPicture, combinedBackgroundImage, combinedLoadedSprite, combinedSprite);
        SetLabel(combinedStatsLabel, share::LevelStatsText(sums.timeSpentInSeconds, sums.totalRetries,
                                                           sums.checkpointsUsed, sums.shieldsUsed));
    } else if (isBlitz) {
        const GameManager::GameModeStats* stats = game->GetCurrentGameModeStats();
        std::string title = Term("POPUP_GAMEMODESTATS_TITLE");
        static constexpr std::string_view kPlaceholder = "<GAMEMODE>";
        const std::string name = stats ? stats->name : std::string();
        // The search resumes behind the inserted name, so a name that itself contains the
        // placeholder can't loop forever. With the title "<GAMEMODE> stats" and the name "Rush",
        // the match at 0 is replaced and the search goes on from 4. Missing stats give an empty
        // name, which just removes the placeholder.
        for (size_t at = title.find(kPlaceholder); at != std::string::npos; at = title.find(kPlaceholder, at + name.size()))
            title.replace(at, kPlaceholder.size(), name);
        SetLabel(titleLabel, title);
        // The title is the one text that can be written without stats, so it comes before this
        // return.
        if (!stats) return;
        SetActive(gameModePerfectRunBadge, stats->perfectRunCompleted);
        SetLabel(gameModeScoreLabel, BlitzScoreText(stats->name, stats->highscore));
        SetLabel(gameModeCollectablesLabel,
                 CollectablesText(stats->diamondsCollected, stats->levels * diamondsPerLevel, stats->crownsCollected,
                                  stats->levels * crownsPerLevel));
        // The blitz page borrows the level slot for the combined picture, so combinedSprite stays
        // empty in these modes.
        LoadPicture(kCombinedPicture, gameModeBackgroundImage, loadedSprite, levelSprite);
        levelSpriteImage = gameModeBackgroundImage;
        SetLabel(gameModeStatsLabel, share::ModeStatsText(stats->timeSpentInSeconds, stats->totalRetries));
    }
}

// Pictures ------------------------------------------------------------------------------------------

void Popup_LevelStats::LoadPicture(const std::string& path, const Ref<Image>& image, std::string& heldPath,
                                   std::shared_ptr<const Sprite>& held) {
    // A failed load empties the slot and passes null on, so it also takes away a picture the image
    // showed before. The path is kept only together with a sprite, which lets an empty path stand
    // for an empty slot.
    std::shared_ptr<Texture> texture = Texture::Load(path);   // null without a renderer or a file
    held = texture ? std::shared_ptr<const Sprite>(Sprite::FromTexture(std::move(texture), path)) : nullptr;
    heldPath = held ? path : std::string();
    if (Image* i = image.Get()) i->SetSprite(held);
}

// An image is cleared only if its slot holds a sprite, so a popup that loaded nothing leaves its
// images alone. Clearing comes before the resets, so an image is not left set to a sprite this
// popup has already let go. A repeated call finds empty slots and changes nothing, which is why
// both Setup and OnDisable can call it.
void Popup_LevelStats::ReleasePictures() {
    if (levelSprite) {
        if (Image* i = levelSpriteImage.Get()) i->SetSprite(nullptr);
    }
    if (combinedSprite) {
        if (Image* i = combinedBackgroundImage.Get()) i->SetSprite(nullptr);
    }
    levelSprite.reset();
    combinedSprite.reset();
    levelSpriteImage = Ref<Image>();
    loadedSprite.clear();
    combinedLoadedSprite.clear();
}

void Popup_LevelStats::OnDisable() { ReleasePictures(); }

// Buttons --------------------------------------------------------------------------------------------

void Popup_LevelStats::OnClickClose() { PopOut(); }

// Setup has filled both pages, so switching needs no data. The title is a single label shared by
// the two pages and has to be rewritten with each switch.
void Popup_LevelStats::OnClickCombined() {
    SetCategory(categoryAnimator, true);
    SetLabel(titleLabel, Term("POPUP_LEVELSTATS_TITLECOMB"));
}

void Popup_LevelStats::OnClickSeparate() {
    SetCategory(categoryAnimator, false);
    SetLabel(titleLabel, Term("POPUP_LEVELSTATS_TITLE"));
}

// Branches on the flags Setup stored but fetches the level or the stats anew from GameManager, so
// a click does nothing if neither is available by then.
void Popup_LevelStats::OnClickShare() {
    ShareImage* share = ShareImage::Instance;
    GameManager* game = GameManager::Instance;
    if (!share || !game) return;
    if (isClassic || isNightmare) {
        if (const Level* level = game->GetSelectedLevel()) share->ShareLevelStats(*level);
    } else if (isBlitz) {
        if (const GameManager::GameModeStats* stats = game->GetCurrentGameModeStats()) share->ShareGameModeStats(*stats);
    }
}

void Popup_LevelStats::OnClickShareCombined() {
    if (ShareImage* share = ShareImage::Instance) share->ShareCombinedStats();
}

} // namespace kvx
