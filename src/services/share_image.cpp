/*
 * Draws a picture of the player's results off-screen and passes it, with a short text, to the
 * platform's share sheet. The card methods hand a lambda to RunCard; the lambda switches the
 * element groups, sets the labels, calls LoadAssets and ends in RenderAndShare. That step copies
 * the pixels into a ShareRequest and starts the Share routine, so RunCard can drop the artwork at
 * once while the request lives on in the routine. The outcome arrives later through
 * FinishedSharing. All cards use the same canvas, camera and sprite members, so what one card
 * leaves set is still there when the next begins.
 */
#include "services/share_image.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/game_manager.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/platform/analytics.h"
#include "engine/platform/services.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/render_texture.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/sprite.h"
#include "engine/ui/text/label.h"
#include "services/share_texts.h"

namespace kvx {

ShareImage* ShareImage::Instance = nullptr;
const Color ShareImage::kCombinedBottomColor{0.22f, 0.08f, 0.12f, 1.0f};

namespace {

// Background names are joined to kBackgroundFolder in capitals, so an id "forest" is loaded from
// "UI/BackgroundIcons/FOREST". The lambda takes unsigned char because std::toupper is undefined
// for negative values, which a plain char can hold for non-ASCII bytes.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// An empty reference is skipped, here and in SetLabel, so a scene that lacks an element still gets
// the rest of its card.
void SetActive(const Ref<SceneObject>& ref, bool active) {
    if (SceneObject* o = ref.Get()) o->SetActive(active);
}

void SetLabel(const Ref<Label>& ref, const std::string& text) {
    if (Label* l = ref.Get()) l->SetText(text);
}

// A whole texture as a sprite; null (and one error from the loader) when the file is missing.
std::shared_ptr<const Sprite> LoadSprite(const std::string& path) {
    std::shared_ptr<Texture> texture = Texture::Load(path);
    if (!texture) return nullptr;
    return Sprite::FromTexture(std::move(texture), path);
}

// An image whose picture is missing is hidden rather than drawn as a plain rectangle.
void SetSprites(const std::vector<Ref<Image>>& images, const std::shared_ptr<const Sprite>& sprite) {
    for (const Ref<Image>& ref : images)
        if (Image* image = ref.Get()) {
            image->SetSprite(sprite);
            image->SetEnabled(sprite != nullptr);
        }
}

} // namespace

// The strings are registered separately from the C++ identifiers: renaming a member here does not
// rename its registered field, and a new designer reference needs its own line.
void ShareImage::RegisterType(TypeBuilder<ShareImage>& t) {
    t.Field("captureCamera", &ShareImage::captureCamera);
    t.Field("shareCanvas", &ShareImage::shareCanvas);
    t.Field("combinedColor", &ShareImage::combinedColor);
    t.Field("shareStatsRoot", &ShareImage::shareStatsRoot);
    t.Field("shareLevelCompleteRoot", &ShareImage::shareLevelCompleteRoot);
    t.Field("inviteRoot", &ShareImage::inviteRoot);
    t.Field("perfectRunAmountRoot", &ShareImage::perfectRunAmountRoot);
    t.Field("perfectRunsLabel", &ShareImage::perfectRunsLabel);
    t.Field("nameAndPercentageLabel", &ShareImage::nameAndPercentageLabel);
    t.Field("collectablesLabel", &ShareImage::collectablesLabel);
    t.Field("statsLabel", &ShareImage::statsLabel);
    t.Field("levelCompleteStatsLabel", &ShareImage::levelCompleteStatsLabel);
    t.Field("bragNameLabel", &ShareImage::bragNameLabel);
    t.Field("percentageLabel", &ShareImage::percentageLabel);
    t.Field("diamondsLabel", &ShareImage::diamondsLabel);
    t.Field("crownsLabel", &ShareImage::crownsLabel);
    t.Field("logoImages", &ShareImage::logoImages);
    t.Field("iconImages", &ShareImage::iconImages);
    t.Field("appstoreBadges", &ShareImage::appstoreBadges);
    t.Field("googleplayBadges", &ShareImage::googleplayBadges);
    t.Field("backgroundImages", &ShareImage::backgroundImages);
    t.Field("bottomImages", &ShareImage::bottomImages);
    t.Field("perfectRunIcons", &ShareImage::perfectRunIcons);
    // Buttons that need no argument (main menu, level-statistics popup).
    t.Method("InviteFriend", &ShareImage::InviteFriend);
    t.Method("ShareCombinedStats", &ShareImage::ShareCombinedStats);
}

void ShareImage::Start() {
    // The last component to start becomes the Instance; an earlier one stays alive but is no
    // longer reached through it.
    Instance = this;
    SetCanvasEnabled(false);
}

void ShareImage::OnDestroy() {
    // The check keeps a component that was already replaced from clearing its successor's
    // registration when it is destroyed.
    if (Instance == this) Instance = nullptr;
}

void ShareImage::SetCanvasEnabled(bool enabled) {
    if (Canvas* canvas = shareCanvas.Get()) canvas->SetEnabled(enabled);
}

// Calls fill before returning, which is why the cards' lambdas may capture their arguments by
// reference. Fill reports failure in two ways: false when RenderAndShare could not make the
// picture, or an exception from any earlier step. Both are logged with the card's name and both
// end in UnloadAssets. A true result means only that the Share routine has started; later failures
// are logged there or in FinishedSharing.
template <typename Fill>
void ShareImage::RunCard(const char* card, Fill&& fill) {
    bool ok = false;
    try {
        ok = fill();
    } catch (const std::exception& e) {
        // The exception may have come between enabling the canvas and the normal clean-up in
        // RenderAndShare, so both are undone here. If it came earlier, the two calls just repeat
        // the idle state. Only types derived from std::exception reach this handler, so a card
        // step should throw nothing else.
        if (Camera* camera = captureCamera.Get()) camera->SetTargetTexture(nullptr);
        SetCanvasEnabled(false);
        Log::Error(Str("Share Failed: the ", card, " card: ", e.what()));
        UnloadAssets();
        return;
    }
    if (!ok) Log::Error(Str("Share Failed: the ", card, " card could not be rendered"));
    UnloadAssets();
}

// Returns a pointer into the GameManager's own vector, so it is good only until that vector
// changes; callers use it at once and don't keep it. Null means there is no manager or no level,
// and the callers then fall back to the combined background and colour.
const GameManager::Level* ShareImage::RandomClassicLevel() const {
    GameManager* game = GameManager::Instance;
    if (!game || game->levels.empty()) return nullptr;
    const int i = World::Get().random.Range(0, static_cast<int>(game->levels.size()));
    return &game->levels[static_cast<size_t>(i)];
}

// Cards ------------------------------------------------------------------------------------

void ShareImage::ShareLevelStats(const GameManager::Level& level) {
    RunCard("level statistics", [&] {
        GameManager* game = GameManager::Instance;
        // Without a GameManager the per-level totals are 0 and the card is still made, showing for
        // example "3 / 0" diamonds.
        const share::LevelStatsCard card =
            share::BuildLevelStats(level, game ? game->diamondsPerLevel : 0, game ? game->crownsPerLevel : 0);
        // The three statistics cards share shareStatsRoot, so each must set the perfect-run amount
        // itself; otherwise the state left by the previous card would show.
        SetActive(perfectRunAmountRoot, false);
        SetActive(shareStatsRoot, true);
        SetActive(shareLevelCompleteRoot, false);
        SetActive(inviteRoot, false);
        SetLabel(nameAndPercentageLabel, card.nameAndPercentage);
        SetLabel(collectablesLabel, card.collectables);
        SetLabel(statsLabel, card.stats);
        LoadAssets(Upper(level.backgroundId), level.levelColor, level.perfectRunCompleted);
        return RenderAndShare(card.shareText);
    });
}

void ShareImage::ShareCombinedStats() {
    RunCard("combined statistics", [&] {
        GameManager* game = GameManager::Instance;
        // Unlike the single-level card, this one has no data at all without the manager. The throw
        // comes before any element is changed and lands in RunCard's handler.
        if (!game) throw std::runtime_error("there is no GameManager");
        const share::CombinedStatsCard card = share::BuildCombinedStats(
            game->GetLevels(game->GetCurrentGameModeType()), game->diamondsPerLevel, game->crownsPerLevel);
        SetActive(perfectRunAmountRoot, true);
        SetActive(shareStatsRoot, true);
        SetActive(shareLevelCompleteRoot, false);
        SetActive(inviteRoot, false);
        SetLabel(nameAndPercentageLabel, card.nameAndPercentage);
        SetLabel(collectablesLabel, card.collectables);
        SetLabel(perfectRunsLabel, card.perfectRuns);
        SetLabel(statsLabel, card.stats);
        LoadAssets(kCombinedBackground, kCombinedBottomColor, true);
        return RenderAndShare(card.shareText);
    });
}

void ShareImage::ShareGameModeStats(const GameManager::GameModeStats& gameMode) {
    RunCard("mode statistics", [&] {
        GameManager* game = GameManager::Instance;
        const share::ModeStatsCard card =
            share::BuildModeStats(gameMode, game ? game->diamondsPerLevel : 0, game ? game->crownsPerLevel : 0);
        SetActive(perfectRunAmountRoot, false);
        SetActive(shareStatsRoot, true);
        SetActive(shareLevelCompleteRoot, false);
        SetActive(inviteRoot, false);
        if (card.hasHeading) {
            SetLabel(nameAndPercentageLabel, card.nameAndPercentage);
            SetLabel(collectablesLabel, card.collectables);
        }
        SetLabel(statsLabel, card.stats);
        // Only the background and bottom colour are borrowed from a random level; the perfect-run
        // icons still follow the mode's own record.
        if (const GameManager::Level* level = RandomClassicLevel())
            LoadAssets(Upper(level->backgroundId), level->levelColor, gameMode.perfectRunCompleted);
        else
            LoadAssets(kCombinedBackground, kCombinedBottomColor, gameMode.perfectRunCompleted);
        return RenderAndShare(card.shareText);
    });
}

void ShareImage::ShareLevelComplete(const GameManager::Level& level) {
    RunCard("level complete", [&] {
        GameManager* game = GameManager::Instance;
        const share::LevelCompleteCard card =
            share::BuildLevelComplete(level, game ? game->diamondsPerLevel : 0, game ? game->crownsPerLevel : 0);
        SetActive(shareStatsRoot, false);
        SetActive(shareLevelCompleteRoot, true);
        SetActive(inviteRoot, false);
        SetLabel(bragNameLabel, card.bragName);
        SetLabel(percentageLabel, card.percentage);
        SetLabel(diamondsLabel, card.diamonds);
        SetLabel(crownsLabel, card.crowns);
        SetLabel(levelCompleteStatsLabel, card.stats);
        LoadAssets(Upper(level.backgroundId), level.levelColor, level.perfectRunCompleted);
        return RenderAndShare(card.shareText);
    });
}

void ShareImage::InviteFriend() {
    RunCard("invitation", [&] {
        SetActive(shareStatsRoot, false);
        SetActive(shareLevelCompleteRoot, false);
        SetActive(inviteRoot, true);
        if (const GameManager::Level* level = RandomClassicLevel())
            LoadAssets(Upper(level->backgroundId), level->levelColor, false);
        else
            LoadAssets(kCombinedBackground, kCombinedBottomColor, false);
        return RenderAndShare(share::InviteText());
    });
}

// Steps --------------------------------------------------------------------------------------

void ShareImage::LoadAssets(const std::string& levelBackground, const Color& bottomColor, bool perfectRunActive) {
    backgroundSprite = LoadSprite(kBackgroundFolder + levelBackground);
    logoSprite = LoadSprite(kLogoPath);
    appStoreSprite = LoadSprite(kAppStoreBadgePath);
    googlePlaySprite = LoadSprite(kGooglePlayBadgePath);
    iconSprite = LoadSprite(kIconPath);

    SetSprites(backgroundImages, backgroundSprite);
    for (const Ref<Image>& ref : backgroundImages) {
        Image* image = ref.Get();
        if (!image) continue;
        // Half as tall as wide. A fixed-size image sets it from its own
        // width; a stretched one from the size the last UI pass gave it.
        if (RectTransform* rt = image->Owner()->GetComponent<RectTransform>()) {
            // With equal anchors sizeDelta is the size itself, so a width of 700 gives a height of
            // 350. With separate anchors sizeDelta is only an offset from the size the anchors
            // give, so the missing difference is added: an image of 700 x 500 gets 350 - 500 =
            // -150 and ends 350 tall. Once the new size is in effect, a repeat adds 0.
            if (rt->anchorMin == rt->anchorMax) {
                rt->sizeDelta.y = rt->sizeDelta.x * 0.5f;
            } else {
                const glm::vec2 size = rt->Size();
                rt->sizeDelta.y += size.x * 0.5f - size.y;
            }
        }
    }
    SetSprites(logoImages, logoSprite);
    SetSprites(appstoreBadges, appStoreSprite);
    SetSprites(googleplayBadges, googlePlaySprite);
    SetSprites(iconImages, iconSprite);
    for (const Ref<Image>& ref : bottomImages)
        if (Image* image = ref.Get()) image->color = bottomColor;
    for (const Ref<SceneObject>& ref : perfectRunIcons) SetActive(ref, perfectRunActive);
}

void ShareImage::UnloadAssets() {
    // Passing null also disables these images, and the next LoadAssets enables them again. The
    // bottom images are not in the list because they receive only a colour, which each card
    // overwrites.
    for (const auto* list : {&backgroundImages, &iconImages, &logoImages, &appstoreBadges, &googleplayBadges})
        SetSprites(*list, nullptr);
    backgroundSprite.reset();
    logoSprite.reset();
    appStoreSprite.reset();
    googlePlaySprite.reset();
    iconSprite.reset();
}

// Runs from enabling the canvas to disabling it in one call without suspending. The checks come
// first, so an early return leaves the camera and canvas untouched.
bool ShareImage::RenderAndShare(const std::string& text) {
    Camera* camera = captureCamera.Get();
    if (!camera || !shareCanvas.Get()) {
        Log::Error("ShareImage: the card needs a capture camera and a card canvas");
        return false;
    }
    const Renderer* renderer = World::Get().FindModule<Renderer>();
    if (!renderer || !renderer->Context()) {
        Log::Error("ShareImage: nothing can be drawn in this run (no render context)");
        return false;
    }
    SetCanvasEnabled(true);
    std::shared_ptr<RenderTexture> target = RenderTexture::Make(kCardSize, kCardSize, 24);
    ShareRequest request;
    request.width = kCardSize;
    request.height = kCardSize;
    request.text = text;
    // Stays false when the target cannot be made or created, so those cases and a failed read-back
    // meet in the one check below.
    bool read = false;
    if (target && target->Create()) {
        camera->SetTargetTexture(target);
        camera->Render();
        read = target->ReadPixels(&request.rgba);
        // The camera lets go of the target before it is released, so it is never left pointing at
        // a released one.
        camera->SetTargetTexture(nullptr);
        target->Release();
    }
    target.reset();
    SetCanvasEnabled(false);
    // A full picture is 700 x 700 x 4 = 1,960,000 bytes; any other size counts as a failure. The
    // size_t cast on the first factor makes the whole product size_t.
    if (!read || request.rgba.size() != size_t(kCardSize) * kCardSize * 4) {
        Log::Error("ShareImage: the card could not be rendered and read back");
        return false;
    }
    StartRoutine(Share(std::move(request)));
    return true;
}

// Takes the request by value because the coroutine outlives RenderAndShare: a reference parameter
// would dangle once the routine is resumed after the wait.
Routine ShareImage::Share(ShareRequest screenshot) {
    // Real time: a card shared from a paused screen still goes.
    co_await WaitRealSeconds{kShareDelay};
    IShareSheet* sheet = Services().shareSheet;
    if (!sheet) {
        Log::Error("Share Failed: there is no share sheet on this platform");
        co_return;
    }
    if (sheet->IsReady()) {
        // The sheet may finish after this component is destroyed, so the callback holds a Ref and
        // looks it up again instead of using the raw pointer. If the component is gone, a failure
        // is still logged but a successful share is not reported to analytics.
        Ref<ShareImage> self(this);
        sheet->Share(std::move(screenshot), [self](const ShareResult& result) {
            if (ShareImage* s = self.Get()) s->FinishedSharing(result);
            else if (!result.Shared()) Log::Error(Str("Share Failed: ", result.reason));
        });
    }
    // A sheet that is not ready shows nothing; the picture goes with the routine.
}

void ShareImage::FinishedSharing(const ShareResult& result) {
    if (!result.Shared()) {
        Log::Error(Str("Share Failed: ", result.reason));
        return;
    }
    // Reached only for a completed share, so cancelled or failed ones are not counted. A platform
    // without analytics skips the event silently.
    if (IAnalytics* analytics = Services().analytics) analytics->SendShare("image", result.activity);
}

} // namespace kvx
