/*
 * Shows the outcome of a finished run and leads the player to the next one. Setup copies the run's
 * results into the screen's own state, picks at most one offer and arms two timers. Tick then
 * counts these down while no menu is in transition: one drains the shown collectables of a failed
 * run, the other leads to the celebration. RefreshLevelInfo redraws the numbers from that state,
 * both in Setup and after each drain step. The buttons rely on the mode flags and level index left
 * by Setup, so it must run before them for each finished run.
 */
#include "ui/menu_endscreen.h"

#include <cmath>

#include "core/game_manager.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/localization.h"
#include "engine/core/world.h"
#include "gameplay/gameplay_manager.h"
#include "services/share_image.h"
#include "ui/ui_manager.h"

namespace kvx {

using GameModeType = GameManager::GameModeType;
using GameplayState = GameplayManager::GameplayState;
using Level = GameManager::Level;

namespace {

// These four helpers skip a reference that yields no object, so a scene that leaves out a label,
// panel or animator still runs the rest of the screen.
void SetActive(const Ref<SceneObject>& ref, bool active) {
    if (SceneObject* o = ref.Get()) o->SetActive(active);
}

void SetLabel(const Ref<Label>& ref, const std::string& text) {
    if (Label* l = ref.Get()) l->SetText(text);
}

void SetActiveParameter(const Ref<Animator>& ref, bool active) {
    if (Animator* a = ref.Get()) a->SetBool("Active", active);
}

void Trigger(const Ref<Animator>& ref, const char* trigger) {
    if (Animator* a = ref.Get()) a->SetTrigger(trigger);
}

// The threshold is exactly 1.0, with no rounding: 0.999 counts as a failed run, in step with
// CompletionText, which floors it to 99.
bool IsCompleted(float percent) { return percent >= 1.0f; }

} // namespace

// The leaderboard row -----------------------------------------------------------------

void Menu_Endscreen_LeaderboardEntry::RegisterType(TypeBuilder<Menu_Endscreen_LeaderboardEntry>& t) {
    // Each string is the name the registry knows the member by, separate from the C++ identifier,
    // so renaming one does not rename the other.
    t.Field("playerColor", &Menu_Endscreen_LeaderboardEntry::playerColor);
    t.Field("othersColor", &Menu_Endscreen_LeaderboardEntry::othersColor);
    t.Field("nameLabel", &Menu_Endscreen_LeaderboardEntry::nameLabel);
    t.Field("scoreLabel", &Menu_Endscreen_LeaderboardEntry::scoreLabel);
    t.Field("positionLabel", &Menu_Endscreen_LeaderboardEntry::positionLabel);
    t.Field("profileImage", &Menu_Endscreen_LeaderboardEntry::profileImage);
    t.Field("frame", &Menu_Endscreen_LeaderboardEntry::frame);
    t.Field("loadingAnimation", &Menu_Endscreen_LeaderboardEntry::loadingAnimation);
}

void Menu_Endscreen_LeaderboardEntry::Setup(const std::string& name, const std::string& score,
                                            const std::string& position, std::shared_ptr<Texture> profile,
                                            bool isPlayer) {
    SetLabel(nameLabel, name);
    SetLabel(scoreLabel, score);
    SetLabel(positionLabel, position);
    // Must be read before the std::move below, which leaves profile empty; testing it afterwards
    // would hide every picture.
    const bool hasPicture = profile != nullptr;
    if (RawImage* image = profileImage.Get()) {
        image->SetTexture(std::move(profile));
        image->SetEnabled(hasPicture);
    }
    // Exactly one of picture and loading animation is on, so a reused row cannot keep the state of
    // its previous score.
    SetActive(loadingAnimation, !hasPicture);
    if (Image* f = frame.Get()) f->color = isPlayer ? playerColor : othersColor;
}

// Registration --------------------------------------------------------------------------

void Menu_Endscreen::RegisterType(TypeBuilder<Menu_Endscreen>& t) {
    RegisterMenuFields(t);
    t.Field("infoRect", &Menu_Endscreen::infoRect);
    t.Field("particleAlpha", &Menu_Endscreen::particleAlpha);
    t.Field("particlesToOverride", &Menu_Endscreen::particlesToOverride);
    t.Field("percentSlider", &Menu_Endscreen::percentSlider);
    t.Field("fadeColor", &Menu_Endscreen::fadeColor);
    t.Field("winColor", &Menu_Endscreen::winColor);
    t.Field("failedColor", &Menu_Endscreen::failedColor);
    t.Field("statusLabel", &Menu_Endscreen::statusLabel);
    t.Field("percentLabel", &Menu_Endscreen::percentLabel);
    t.Field("diamondsCollectedLabel", &Menu_Endscreen::diamondsCollectedLabel);
    t.Field("crownsCollectedLabel", &Menu_Endscreen::crownsCollectedLabel);
    t.Field("highscoreLabel", &Menu_Endscreen::highscoreLabel);
    t.Field("playButton", &Menu_Endscreen::playButton);
    t.Field("playAgainRoot", &Menu_Endscreen::playAgainRoot);
    t.Field("playNextLevelRoot", &Menu_Endscreen::playNextLevelRoot);
    t.Field("leaderboardButton", &Menu_Endscreen::leaderboardButton);
    t.Field("followAnimator", &Menu_Endscreen::followAnimator);
    t.Field("rateAnimator", &Menu_Endscreen::rateAnimator);
    t.Field("perfectRunInfoAnimator", &Menu_Endscreen::perfectRunInfoAnimator);
    t.Field("perfectRunAnimator", &Menu_Endscreen::perfectRunAnimator);
    t.Field("loseDiamondsParticle", &Menu_Endscreen::loseDiamondsParticle);
    t.Field("loseCrownsParticle", &Menu_Endscreen::loseCrownsParticle);
    t.Field("winLevelParticles", &Menu_Endscreen::winLevelParticles);
    t.Field("leaderboardEntries", &Menu_Endscreen::leaderboardEntries);
    // From here on the fields are run-time state, which Setup writes anew for each finished run.
    // playedLevelIndex is not registered, so the registry does not know it.
    t.Field("offerState", &Menu_Endscreen::offerState);
    t.Field("playedLevel", &Menu_Endscreen::playedLevel);
    t.Field("levelCompletedFirstTime", &Menu_Endscreen::levelCompletedFirstTime);
    t.Field("perfectRunAchieved", &Menu_Endscreen::perfectRunAchieved);
    t.Field("gotNewHighscore", &Menu_Endscreen::gotNewHighscore);
    t.Field("rewardTimer", &Menu_Endscreen::rewardTimer);
    t.Field("diamondsCollected", &Menu_Endscreen::diamondsCollected);
    t.Field("crownsCollected", &Menu_Endscreen::crownsCollected);
    t.Field("loseCollectablesTimer", &Menu_Endscreen::loseCollectablesTimer);
    t.Field("gameMode", &Menu_Endscreen::gameMode);
    t.Field("isBlitz", &Menu_Endscreen::isBlitz);
    t.Field("isClassic", &Menu_Endscreen::isClassic);
    t.Field("isNightmare", &Menu_Endscreen::isNightmare);
    t.Method("OnClickPlay", &Menu_Endscreen::OnClickPlay);
    t.Method("OnClickNext", &Menu_Endscreen::OnClickNext);
    t.Method("OnClickHome", &Menu_Endscreen::OnClickHome);
    t.Method("OnClickFollow", &Menu_Endscreen::OnClickFollow);
    t.Method("OnClickRate", &Menu_Endscreen::OnClickRate);
    t.Method("OnClickLeaderboard", &Menu_Endscreen::OnClickLeaderboard);
    t.Method("OnClickPerfectRunInfo", &Menu_Endscreen::OnClickPerfectRunInfo);
    t.Method("OnClickStats", &Menu_Endscreen::OnClickStats);
    t.Method("OnClickShare", &Menu_Endscreen::OnClickShare);
    t.Method("SetupOfferState", &Menu_Endscreen::SetupOfferState);
    t.Method("RefreshLevelInfo", &Menu_Endscreen::RefreshLevelInfo);
    t.Method("CheckRate", &Menu_Endscreen::CheckRate);
}

// Texts -----------------------------------------------------------------------------------

std::string Menu_Endscreen::CompletionText(float percent) {
    // Rounding down keeps 100 for a run that really finished: 0.739 gives 73 and 0.999 gives 99,
    // where rounding to nearest would show 100 beside the failed status.
    return std::to_string(static_cast<int>(std::floor(percent * 100.0f))) + "<size=-25>%</size>";
}

std::string Menu_Endscreen::ScoreText(int score) { return std::to_string(score) + "<size=-25>p</size>"; }

std::string Menu_Endscreen::DiamondsText(int shown, int maximum) {
    return "<sprite name=diamond> " + std::to_string(shown) + "/" + std::to_string(maximum);
}

std::string Menu_Endscreen::CrownsText(int shown, int maximum) {
    return "<sprite name=crown> " + std::to_string(shown) + "/" + std::to_string(maximum);
}

std::string Menu_Endscreen::LeaderboardScoreText(int value) { return std::to_string(value) + "<size=-20>p"; }

// The size tag is closed before the number, so only the # is shrunk and the rank keeps the label's
// full size.
std::string Menu_Endscreen::LeaderboardPositionText(int rank) { return "<size=-20>#</size>" + std::to_string(rank); }

// Lifecycle ---------------------------------------------------------------------------------

void Menu_Endscreen::Initialize() {
    // GameServiceManager must already exist when this runs. Nothing subscribes later, so without
    // it the leaderboard rows would stay unfilled.
    Menu::Initialize();
    // The screen lives as long as the manager, so it never unsubscribes.
    if (GameServiceManager* services = GameServiceManager::Instance)
        services->ScoresChanged.Add([this](const std::vector<GameServiceManager::ScoreEntry>& scores) {
            // Scores may arrive at a moment unrelated to Setup, so the handler touches only the
            // rows and none of the timers or run state.
            OnLeaderboardLoaded(scores);
        });
}

void Menu_Endscreen::Setup() {
    Menu::Setup();   // no move pending
    // Game and run may both be missing. Every read below then falls back to a neutral value:
    // classic mode, 0 percent, nothing collected, no level.
    GameManager* game = GameManager::Instance;
    const GameplayManager* run = GameplayManager::Instance;
    // The mode and its three flags come first because ChooseOffer, LevelAt and RefreshLevelInfo
    // all read them further down. In a mode that sets none of the flags, only the steps shared by
    // all modes run.
    gameMode = game ? game->GetCurrentGameModeType() : GameModeType::classic;
    isBlitz = gameMode == GameModeType::blitz || gameMode == GameModeType::blitzPlus;
    isClassic = gameMode == GameModeType::classic || gameMode == GameModeType::classicPlus;
    isNightmare = gameMode == GameModeType::nightmare;

    SetActive(leaderboardButton, isBlitz);

    // A celebration or a drain left running by the previous end screen (left
    // before it played) must not carry over into this one.
    rewardTimer = 0.0f;
    loseCollectablesTimer = 0.0f;
    gotNewHighscore = false;
    // Stays -1 unless a classic or nightmare level is found below; LevelAt turns -1 into null, so
    // blitz has no played level to replay.
    playedLevelIndex = -1;

    // Kept for OnClickShare, which picks between the completion picture and the statistics picture
    // long after Setup has returned.
    levelCompletedFirstTime = game && game->GetShouldPlayerBeRewarded();
    perfectRunAchieved = game && game->GetAchievedPerfectRun();
    const float percent = run ? run->GetPercentCompleted() : 0.0f;
    // This is the default for any completed run. The perfect-run and highscore cases below may
    // overwrite it, so it has to be set before them.
    if (IsCompleted(percent)) rewardTimer = kRewardDelay;

    ChooseOffer();

    // These are the screen's own counts. The drain in Tick lowers them without changing what the
    // run itself recorded.
    diamondsCollected = run ? run->GetDiamondsCollected() : 0;
    crownsCollected = run ? run->GetCrownsCollected() : 0;

    GameServiceManager* services = GameServiceManager::Instance;
    if (isClassic || isNightmare) {
        if (Label* l = highscoreLabel.Get()) l->SetEnabled(false);
        const int index = game ? game->GetSelectedLevelIndex(gameMode) : 0;
        const Level* selected = game ? game->GetSelectedLevel() : nullptr;
        // A copy, so the screen keeps the record as it was at the end of the run; with nothing
        // selected it is a default record.
        playedLevel = selected ? *selected : Level{};
        playedLevelIndex = selected ? index : -1;
        // Null past the end of the mode's array. In a mode of 10 levels, index 9 asks for 10 and
        // gets null, which keeps the next-level button hidden.
        const Level* next = LevelAt(playedLevelIndex + 1);
        Localization& terms = Localization::Get();
        // Uses the same floor as CompletionText, so the status and the printed percentage cannot
        // disagree: 99.9 percent prints 99 and reads as failed.
        if (static_cast<int>(std::floor(percent * 100.0f)) < 100) {
            SetLabel(statusLabel, terms.GetText("MENU_ENDSCREEN_FAILED"));
            if (Image* i = fadeColor.Get()) i->color = failedColor;
            loseCollectablesTimer = kLoseDelay;
        } else {
            SetLabel(statusLabel, terms.GetText("MENU_ENDSCREEN_COMPLETE"));
            if (Image* i = fadeColor.Get()) i->color = winColor;
            loseCollectablesTimer = 0.0f;
            if (services) services->CompleteAchievement(GameServiceManager::LevelAchievementId(index), true);
        }
        if (perfectRunAchieved) {
            if (services) services->CompleteAchievement(GameServiceManager::PerfectRunAchievementId(index), true);
            // Replaces the 1.5 s of a plain completion. Tick adds kPerfectRunPause after it, so
            // the celebration starts 2.0 + 1.2 = 3.2 s after the menus have settled.
            rewardTimer = kPerfectRunDelay;
            Trigger(perfectRunAnimator, "Collected");
        } else if (playedLevel.perfectRunCompleted) {
            // The perfect run dates from an earlier attempt, so the badge is only brought in; no
            // timer changes.
            Trigger(perfectRunAnimator, "In");
        }
        // All three conditions are needed: a following level exists, it is available, and this run
        // was completed. Otherwise the play-again root takes its place, so exactly one of the two
        // is shown.
        const bool showNext = next && !next->notYetAvailable && IsCompleted(percent);
        SetActive(playNextLevelRoot, showNext);
        SetActive(playAgainRoot, !showNext);
    } else if (isBlitz) {
        SetLabel(statusLabel, Localization::Get().GetText("GAMEMODE_BLITZ"));
        if (Image* i = fadeColor.Get()) i->color = winColor;
        // Blitz keeps its collectables however far the run went, so the drain never starts.
        loseCollectablesTimer = 0.0f;
        gotNewHighscore = game && game->GetGotNewHighscore();
        if (Label* l = highscoreLabel.Get()) l->SetEnabled(gotNewHighscore);
        if (perfectRunAchieved) {
            if (services) services->CompleteAchievement(GameServiceManager::ModePerfectRunAchievementId(gameMode), true);
            Trigger(perfectRunAnimator, "Collected");
        } else {
            // A highscore is celebrated even when the run was not completed, so the delay is set
            // here regardless of the percentage.
            if (gotNewHighscore) rewardTimer = kRewardDelay;
            const GameManager::GameModeStats* stats = game ? game->GetCurrentGameModeStats() : nullptr;
            if (stats && stats->perfectRunCompleted) Trigger(perfectRunAnimator, "In");
        }
        SetActive(playNextLevelRoot, false);
        SetActive(playAgainRoot, true);
    }

    // Needs the counts and flags set above. SetupOfferState comes after ChooseOffer because it may
    // still withdraw the chosen offer.
    RefreshLevelInfo();
    SetupOfferState();
}

// The tests run in order, so later offers share what earlier ones leave. If Value is uniform over
// 0 to 1, an unrated classic game gets follow 25%, rate 0.75 x 0.25 = 18.75%, and perfect-run info
// and none about 28% each. Once rated, the second draw is skipped and the last two get 37.5% each.
// Outside the classic modes the share of perfect-run info falls to none.
void Menu_Endscreen::ChooseOffer() {
    Random& random = World::Get().random;
    const GameManager* game = GameManager::Instance;
    // Each number is drawn only when its test is reached, so a seeded run repeats its offers.
    if (random.Value() > 0.75f)
        offerState = OfferState::follow;
    else if (!(game && game->GetHasRatedVersion()) && random.Value() > 0.75f)
        offerState = OfferState::rate;
    else if (random.Value() > 0.5f && isClassic)
        offerState = OfferState::perfectRunInfo;
    else
        offerState = OfferState::none;
}

void Menu_Endscreen::RefreshLevelInfo() {
    const GameManager* game = GameManager::Instance;
    const GameplayManager* run = GameplayManager::Instance;
    const int diamondsPerLevel = game ? game->diamondsPerLevel : 0;
    const int crownsPerLevel = game ? game->crownsPerLevel : 0;
    // The maxima start as those of a single level, which is right for classic and nightmare; blitz
    // widens them to its whole chain.
    int diamondsMax = diamondsPerLevel, crownsMax = crownsPerLevel;
    if (isClassic || isNightmare) {
        const float percent = run ? run->GetPercentCompleted() : 0.0f;
        SetLabel(percentLabel, CompletionText(percent));
        if (Slider* s = percentSlider.Get()) s->SetValueWithoutNotify(percent);
    } else if (isBlitz) {
        SetLabel(percentLabel, ScoreText(run ? run->GetFinalScore() : 0));
        const GameManager::GameModeStats* stats =
            GameManager::Instance ? GameManager::Instance->GetCurrentGameModeStats() : nullptr;
        const int levels = stats ? stats->levels : 0;
        const float done = run ? run->GetBlitzPercentageComplete() : 0.0f;
        // Dividing by the number of levels brings the value into the slider's 0 to 1: 2.5 over 5
        // levels gives 0.5. The test for 0 levels avoids a division by zero when there are no
        // stats.
        if (Slider* s = percentSlider.Get()) s->SetValueWithoutNotify(levels > 0 ? done / static_cast<float>(levels) : 0.0f);
        // A blitz run passes through several levels, so 5 levels with 10 diamonds each show a
        // maximum of 50.
        diamondsMax = levels * diamondsPerLevel;
        crownsMax = levels * crownsPerLevel;
    }
    SetLabel(diamondsCollectedLabel, DiamondsText(diamondsCollected, diamondsMax));
    SetLabel(crownsCollectedLabel, CrownsText(crownsCollected, crownsMax));
}

void Menu_Endscreen::SetupOfferState() {
    // While the screen is inactive nothing is touched, not even offerState, so the choice is kept
    // for a later call.
    if (!Owner() || !Owner()->ActiveInHierarchy()) return;
    const GameManager* game = GameManager::Instance;
    // Offers wait until the player has finished the first level once.
    if (!(game && game->IsFirstLevelCompleted())) offerState = OfferState::none;
    // All three animators are written each time, so a panel left open by the previous end screen
    // closes when another offer, or none, is chosen.
    SetActiveParameter(followAnimator, offerState == OfferState::follow);
    SetActiveParameter(rateAnimator, offerState == OfferState::rate);
    SetActiveParameter(perfectRunInfoAnimator, offerState == OfferState::perfectRunInfo);
    SetActive(playButton, true);
    if (RectTransform* r = infoRect.Get())
        r->anchoredPosition.y = offerState != OfferState::none ? kInfoYWithOffer : kInfoYWithoutOffer;
}

void Menu_Endscreen::Tick() {
    Menu::Tick();
    const float dt = World::Get().time.deltaTime;
    const UIManager* ui = UIManager::Instance;
    // Without a UIManager nothing counts as moving, and the timers simply run.
    const bool moving = ui && ui->IsAnyMenuInTransition();

    // A failed run loses what it collected, one diamond and one crown every 0.1 s.
    if (loseCollectablesTimer > 0.0f && !moving) {
        // Traced with 3 diamonds and 1 crown: the first step at 1.5 s leaves 2 and 0, the next 1
        // and 0, the third 0 and 0, and the timer then stops at 0. Each frame takes at most one
        // step, however long the frame was.
        loseCollectablesTimer -= dt;
        if (loseCollectablesTimer <= 0.0f) {
            if (diamondsCollected > 0) {
                if (ParticleSystem* p = loseDiamondsParticle.Get()) p->Play();
                --diamondsCollected;
            }
            if (crownsCollected > 0) {
                if (ParticleSystem* p = loseCrownsParticle.Get()) p->Play();
                --crownsCollected;
            }
            // Once both are gone nothing more drains; the labels stay as they are.
            loseCollectablesTimer = (diamondsCollected > 0 || crownsCollected > 0) ? kLoseInterval : 0.0f;
            RefreshLevelInfo();
        }
    }

    for (const Ref<OverrideParticleSystemAlpha>& ref : particlesToOverride)
        if (OverrideParticleSystemAlpha* o = ref.Get()) o->alpha = particleAlpha;

    if (moving) return;
    // Set on every settled frame, because the timers count scaled time and a scale of 0 left from
    // the run would hold them still.
    World::Get().time.timeScale = 1.0f;
    // A perfect run is dealt with first: when its timer ends, its flag is cleared and the pause
    // begins. What follows depends on the other flag. With a highscore this branch is entered
    // again and celebrates; without one the branch below does, provided the run was completed.
    if (perfectRunAchieved || gotNewHighscore) {
        if (rewardTimer > 0.0f) rewardTimer -= dt;
        if (rewardTimer <= 0.0f) {
            if (gotNewHighscore) {
                if (perfectRunAchieved) {
                    // Clearing the flag is what lets the sequence move on; left set, each expiry
                    // would start the pause again.
                    perfectRunAchieved = false;
                    rewardTimer = kPerfectRunPause;   // the perfect-run animation plays first
                } else {
                    PlayCelebration();
                    // Cleared together with the celebration, because the timer stays at or below 0
                    // and the sound would otherwise play again on every frame.
                    gotNewHighscore = false;
                }
            } else {
                perfectRunAchieved = false;
                rewardTimer = kPerfectRunPause;
            }
        }
    } else if (rewardTimer > 0.0f) {
        const GameplayManager* run = GameplayManager::Instance;
        // The completion is asked of the run again, since Setup kept no copy of the percentage.
        // The celebration plays once, as an expired timer no longer enters this branch.
        if (run && IsCompleted(run->GetPercentCompleted())) {
            rewardTimer -= dt;
            if (rewardTimer <= 0.0f) PlayCelebration();
        }
    }
}

void Menu_Endscreen::PlayCelebration() {
    if (AudioManager* audio = AudioManager::Instance()) audio->Play(kWinSound);
    for (const Ref<ParticleSystem>& ref : winLevelParticles)
        if (ParticleSystem* p = ref.Get()) p->Play();
}

void Menu_Endscreen::OnBackKey() { OnClickHome(); }

// Buttons ---------------------------------------------------------------------------------------

Level* Menu_Endscreen::LevelAt(int index) const {
    // Bounds are checked on both sides, so callers may pass playedLevelIndex + 1 or -1 unchecked.
    // The result points into the manager's own vector, so use it at once and do not store it
    // across changes to that vector.
    if (index < 0 || !GameManager::Instance) return nullptr;
    std::vector<Level>& levels = GameManager::Instance->GetLevels(gameMode);
    return index < static_cast<int>(levels.size()) ? &levels[static_cast<size_t>(index)] : nullptr;
}

void Menu_Endscreen::SelectAndStart(Level* level) {
    // The level is selected before the run is told to restart. With a null level the current
    // selection stands, and the restart and the menu change still happen.
    if (level && GameManager::Instance) GameManager::Instance->SelectLevel(level, true, gameMode);
    if (GameplayManager* run = GameplayManager::Instance) run->SetState(GameplayState::restart);
    if (UIManager* ui = UIManager::Instance) ui->PushIn("MENU_INGAME");
}

void Menu_Endscreen::OnClickHome() {
    World::Get().time.timeScale = 1.0f;
    // The rating check belongs to going home and going on to the next level; OnClickPlay leaves it
    // out, so a replay does not prompt.
    CheckRate();
    if (GameplayManager* run = GameplayManager::Instance) run->SetState(GameplayState::restart);
    if (UIManager* ui = UIManager::Instance) ui->PushIn("MENU_MAINMENU");
}

void Menu_Endscreen::OnClickPlay() {
    // Classic modes and nightmare replay the level played; blitz starts its chain again.
    Level* level = nullptr;
    // The chain begins at index 0, whichever level the blitz run ended in.
    if (isBlitz) level = LevelAt(0);
    else if (isClassic || isNightmare) level = LevelAt(playedLevelIndex);
    SelectAndStart(level);
}

void Menu_Endscreen::OnClickNext() {
    CheckRate();
    // Availability is not tested here; Setup does that when it decides whether to show
    // playNextLevelRoot.
    Level* level = LevelAt(playedLevelIndex + 1);
    if (!level) level = LevelAt(playedLevelIndex);   // the last level of the mode plays again
    SelectAndStart(level);
}

void Menu_Endscreen::OnClickStats() {
    if (UIManager* ui = UIManager::Instance) ui->PopIn("POPUP_LEVELSTATS", false);
}

void Menu_Endscreen::OnClickFollow() {
    if (UIManager* ui = UIManager::Instance) ui->PopIn("POPUP_FOLLOW", false);
}

void Menu_Endscreen::OnClickPerfectRunInfo() {
    if (UIManager* ui = UIManager::Instance) ui->PopIn("POPUP_PERFECTRUNINFO", false);
}

void Menu_Endscreen::OnClickRate() {
    // Passes true for a rating the player asked for, whereas CheckRate passes false for its
    // automatic request.
    if (GameManager* game = GameManager::Instance) game->RateGame(true);
}

void Menu_Endscreen::OnClickLeaderboard() {
    if (GameServiceManager* services = GameServiceManager::Instance) services->OpenCurrentLeaderboard();
}

void Menu_Endscreen::OnClickShare() {
    ShareImage* share = ShareImage::Instance;
    GameManager* game = GameManager::Instance;
    if (!share || !game) return;
    if (isClassic || isNightmare) {
        // Reads the manager's live record and not the playedLevel copy, so the picture shows the
        // level as it stands now.
        const Level* level = game->GetSelectedLevel();
        if (!level) return;
        if (levelCompletedFirstTime)
            share->ShareLevelComplete(*level);
        else
            share->ShareLevelStats(*level);
    } else if (isBlitz) {
        // Blitz shares the stats of the whole mode, as no single level stands for the run.
        if (const GameManager::GameModeStats* stats = game->GetCurrentGameModeStats()) share->ShareGameModeStats(*stats);
    }
}

void Menu_Endscreen::CheckRate() {
    GameManager* game = GameManager::Instance;
    if (!game) return;
    const Level* level = game->GetLevel("LEVEL3");
    // Looks at the stored completion of that level and not at the run just finished, so once it is
    // met the request is made on each later visit that ends in home or next.
    if (level && level->percentageCompleted >= 1.0f) game->RateGame(false);
}

void Menu_Endscreen::OnLeaderboardLoaded(const std::vector<GameServiceManager::ScoreEntry>& scores) {
    // Rows and scores are paired by position, in the order delivered. With 5 rows and 3 scores,
    // rows 0 to 2 are filled and 3 and 4 are blanked; scores beyond the last row are dropped.
    for (size_t i = 0; i < leaderboardEntries.size(); ++i) {
        Menu_Endscreen_LeaderboardEntry* row = leaderboardEntries[i].Get();
        if (!row) continue;
        if (i < scores.size()) {
            const GameServiceManager::ScoreEntry& e = scores[i];
            row->Setup(e.score.userAlias, LeaderboardScoreText(e.score.value), LeaderboardPositionText(e.score.rank),
                       e.profile, e.isPlayer);
        } else {
            // Blanking removes the texts and picture of an earlier, longer list, which would
            // otherwise remain in the row.
            row->Setup("", "", "", nullptr, false);
        }
    }
}

} // namespace kvx
