/*
 * Offers the places in the selected level where a practice run can begin and starts the chosen
 * one. Initialize clones a template button into a pool; Setup resets the popup on each opening and
 * shows a loading text; Tick waits until the level is loaded and then calls Fill, which gets the
 * list from StartsOf and puts it on the buttons. From then on Tick reads the keyboard. Clicks and
 * the Enter key both end in OnClickStart, which takes an index into startBeats; that list is empty
 * until Fill has run, so earlier calls are refused.
 */
#include "ui/popup_practice.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/game_manager.h"
#include "core/level_launcher.h"
#include "core/level_manager.h"
#include "engine/audio/audio_source.h"
#include "engine/core/localization.h"
#include "engine/core/strings.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_file.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/persistent_call.h"
#include "gameplay/gameplay_manager.h"
#include "ui/ui_manager.h"

namespace kvx {

namespace {

// Length of one beat along the level's z axis. StartsOf divides a checkpoint's z by it, so 48
// units are beat 32.
constexpr float kBeatLength = 1.5f;
constexpr int kBeatsPerBar = 4;
// Eight bars of four beats put a fallback start at each 32nd beat.
constexpr int kFallbackSectionBars = 8;



// Multiplies before dividing because both values are integers: beat 50 of 300 gives 5000 / 300 =
// 16, cut off and not rounded. A length of zero gives "0%" instead of a division by zero.
std::string Percent(int beat, int length) {
    return std::to_string(length > 0 ? beat * 100 / length : 0) + "%";
}

// The song's sections as (first beat, kind), from the generated sound manifest ("Sound/sounds",
// each song's `sections`); empty when the song is not in it.
std::vector<std::pair<int, std::string>> SongSections(const std::string& songName) {
    std::vector<std::pair<int, std::string>> out;
    std::string text;
    // An empty result also covers a missing or unreadable manifest. StartsOf answers it with
    // evenly spaced starts.
    if (songName.empty() || !Resources::LoadText("Sound/sounds", &text, nullptr, {".json"})) return out;
    Json doc;
    std::string error;
    if (!SceneFile::ParseJson(text, doc, &error) || !doc.is_object() || !doc.contains("music") || !doc["music"].is_array()) return out;
    for (const Json& song : doc["music"]) {
        if (!song.is_object() || song.value("name", std::string()) != songName || !song.contains("sections") ||
            !song["sections"].is_array())
            continue;
        for (const Json& part : song["sections"]) {
            // One malformed section discards the whole list, including the parts already read, so
            // the caller uses even spacing and not a list with gaps. A missing kind is accepted
            // and leads to a numbered label.
            if (!part.is_object() || !part.contains("startBeat") || !part["startBeat"].is_number_integer()) return {};
            out.emplace_back(part["startBeat"].get<int>(), part.value("kind", std::string()));
        }
    }
    return out;
}

} // namespace

void Popup_Practice::RegisterType(TypeBuilder<Popup_Practice>& t) {
    RegisterPopupFields(t);
    t.Field("buttonTemplate", &Popup_Practice::buttonTemplate);
    t.Field("levelLabel", &Popup_Practice::levelLabel);
    t.Field("deathLabel", &Popup_Practice::deathLabel);
    t.Field("statusLabel", &Popup_Practice::statusLabel);
    t.Field("buttonColor", &Popup_Practice::buttonColor);
    t.Field("highlightColor", &Popup_Practice::highlightColor);
    t.Field("startBeats", &Popup_Practice::startBeats);
    t.Field("selected", &Popup_Practice::selected);
    t.Method("OnClickStart", &Popup_Practice::OnClickStart);
    t.Method("OnClickClose", &Popup_Practice::OnClickClose);
}

// Merges the beginning, the checkpoints and the song's sections into one list ordered by beat. The
// order in which the three are added matters, because it decides whose label survives on a shared
// beat.
std::vector<Popup_Practice::Start> Popup_Practice::StartsOf(const Level& level) {
    Localization& text = Localization::Get();
    std::vector<Start> starts;
    starts.push_back({0, text.GetText("PRACTICE_START")});
    // Checkpoints, numbered in the order they come.
    std::vector<int> checkpoints;
    // Rounding to the nearest beat absorbs small placement errors: z 47.9 / 1.5 is 31.93 and
    // becomes 32, where a plain cast would give 31.
    for (const Ref<Checkpoint>& ref : level.checkpoints)
        if (const Checkpoint* c = ref.Get())
            checkpoints.push_back(static_cast<int>(std::lround(c->GetTransform()->Position().z / kBeatLength)));
    // Sorted before numbering, so the numbers follow the position in the level and not the order
    // of level.checkpoints.
    std::sort(checkpoints.begin(), checkpoints.end());
    for (size_t i = 0; i < checkpoints.size(); ++i)
        starts.push_back({checkpoints[i], ReplaceAll(text.GetText("PRACTICE_CHECKPOINT"), "<AMOUNT>", std::to_string(i + 1))});
    // The song's sections.
    std::string song;
    if (const AudioSource* music = level.music.Get()) {
        song = music->clipPath;
        // Songs are matched by bare name, so the folder part is cut off: "Music/Song" is looked up
        // as "Song".
        if (const size_t slash = song.rfind('/'); slash != std::string::npos) song = song.substr(slash + 1);
    }
    std::vector<std::pair<int, std::string>> sections = SongSections(song);
    // A level of 100 beats gets starts at 32, 64 and 96; their empty names turn them into numbered
    // sections.
    if (sections.empty())
        for (int beat = kFallbackSectionBars * kBeatsPerBar; beat < level.length; beat += kFallbackSectionBars * kBeatsPerBar)
            sections.emplace_back(beat, "");
    // Begins at 1 because the stretch from beat 0 counts as the first part, so the first numbered
    // section reads 2. Sections with a translated name don't advance it.
    int part = 1;
    for (const auto& [beat, name] : sections) {
        // Beat 0 is in the list already, and from the level's end on there is nothing left to
        // play.
        if (beat <= 0 || beat >= level.length) continue;
        const std::string term = "SECTION_" + UpperAscii(name);
        const std::string label = !name.empty() && text.HasTerm(term)
                                      ? text.GetText(term)
                                      : ReplaceAll(text.GetText("PRACTICE_SECTION"), "<AMOUNT>", std::to_string(++part));
        starts.push_back({beat, label});
    }
    // In the level's order; where a checkpoint and a section meet, the checkpoint's name stays.
    std::stable_sort(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.beat < b.beat; });
    // unique keeps the first of equal neighbours, and the stable sort has kept them in the order
    // they were added. An unstable sort would leave it open which label survives.
    starts.erase(std::unique(starts.begin(), starts.end(), [](const Start& a, const Start& b) { return a.beat == b.beat; }), starts.end());
    // The pool has at most kMaxStarts buttons, so the starts furthest into the level are dropped.
    if (starts.size() > static_cast<size_t>(kMaxStarts)) starts.resize(kMaxStarts);
    for (Start& s : starts) s.label += "  " + Percent(s.beat, level.length);
    return starts;
}

// Can't be repeated on the same popup: the template is destroyed at the end, so a second call
// would clear the entries and find nothing to clone.
void Popup_Practice::Initialize() {
    Popup::Initialize();
    entries.clear();
    Button* templateButton = buttonTemplate.Get();
    if (!templateButton || !templateButton->Owner()) {
        Log::Warning("Popup_Practice: no buttonTemplate; practice lists no starts");
        return;
    }
    SceneObject* original = templateButton->Owner();
    Transform* parent = original->Parent() ? original->Parent()->GetTransform() : nullptr;
    for (int i = 0; i < kMaxStarts; ++i) {
        SceneObject* copy = SceneFile::Clone(original, parent);
        if (!copy) continue;
        copy->SetName("Start_" + std::to_string(i));
        copy->SetActive(false);
        Entry e;
        e.button = Ref<Button>(copy->GetComponent<Button>());
        e.label = Ref<Label>(copy->GetComponentInChildren<Label>(true));
        e.plate = Ref<Image>(copy->GetComponent<Image>());
        if (Button* b = e.button.Get()) {
            // Bound by name like every button of the screens, so data and the harness see it.
            b->onClickCalls = {PersistentCall::WithInt(Owner(), "Popup_Practice", "OnClickStart", i)};
        }
        entries.push_back(e);
    }
    // The reference is dropped along with its object, so nothing here goes on pointing at the
    // destroyed template. The original has to live until the last clone is made.
    buttonTemplate.Reset();
    World::Get().Destroy(original);
}

void Popup_Practice::Setup() {
    Popup::Setup();
    filled = false;
    startBeats.clear();
    selected = 0;
    for (Entry& e : entries)
        if (Button* b = e.button.Get()) b->Owner()->SetActive(false);
    GameManager* game = GameManager::Instance;
    const GameManager::Level* level = game ? game->GetSelectedLevel() : nullptr;
    if (Label* l = levelLabel.Get()) l->SetText(level ? level->name : "");
    if (Label* l = deathLabel.Get()) {
        // A negative value means that no death is recorded, which is also how a missing level is
        // shown. Otherwise the fraction is cut to whole percent: 0.376 reads 37%.
        const float death = level ? game->GetLastDeath(level->levelId) : -1.0f;
        l->SetText(death < 0.0f ? Localization::Get().GetText("PRACTICE_NO_DEATH")
                                : ReplaceAll(Localization::Get().GetText("PRACTICE_LAST_DEATH"), "<PERCENTAGE>",
                                          std::to_string(static_cast<int>(std::floor(death * 100.0f))) + "%"));
    }
    if (Label* l = statusLabel.Get()) l->SetText(Localization::Get().GetText("PRACTICE_LOADING"));
}

void Popup_Practice::Fill() {
    const LevelManager* levels = LevelManager::Instance;
    const Level* level = levels ? levels->GetLoadedLevel() : nullptr;
    // filled stays false on this return, so Tick tries again in the next frame.
    if (!level) return;
    filled = true;
    const std::vector<Start> starts = StartsOf(*level);
    startBeats.clear();
    for (size_t i = 0; i < entries.size(); ++i) {
        Button* b = entries[i].button.Get();
        if (!b) continue;
        const bool used = i < starts.size();
        b->Owner()->SetActive(used);
        if (!used) continue;
        startBeats.push_back(starts[i].beat);
        if (Label* l = entries[i].label.Get()) l->SetText(starts[i].label);
    }
    if (Label* l = statusLabel.Get()) l->SetText(Localization::Get().GetText("PRACTICE_CHOOSE"));
    Highlight();
}

void Popup_Practice::Highlight() {
    // Recolours the whole pool, so the previous selection doesn't have to be remembered.
    for (size_t i = 0; i < entries.size(); ++i)
        if (Image* plate = entries[i].plate.Get()) plate->color = static_cast<int>(i) == selected ? highlightColor : buttonColor;
}

void Popup_Practice::Tick() {
    Popup::Tick();
    // Keys are ignored until the list exists, and also in the frame that fills it.
    if (!filled) {
        if (IsSelectedLevelLoaded()) Fill();
        return;
    }
    const Input& input = Input::Get();
    const int count = static_cast<int>(startBeats.size());
    // Also guards the clamp below, which is undefined when its upper bound, count - 1, lies under
    // 0.
    if (count == 0) return;
    int move = 0;
    if (input.GetKeyDown(Key::Left)) move = -1;
    else if (input.GetKeyDown(Key::Right)) move = 1;
    else if (input.GetKeyDown(Key::Up)) move = -kColumns;
    else if (input.GetKeyDown(Key::Down)) move = kColumns;
    if (move != 0) {
        // A move past either end stops there: with 5 starts, Right on index 4 stays at 4, and Up
        // from the first row lands on 0.
        selected = std::clamp(selected + move, 0, count - 1);
        Highlight();
    }
    if (input.GetKeyDown(Key::Enter)) OnClickStart(selected);
}

void Popup_Practice::OnClickStart(int index) {
    if (index < 0 || index >= static_cast<int>(startBeats.size())) return;
    GameplayManager* gameplay = GameplayManager::Instance;
    // A refused start returns before PopOut, so the popup stays open for another try.
    if (!gameplay || !IsSelectedLevelLoaded()) return;
    gameplay->StartPractice(startBeats[static_cast<size_t>(index)]);
    if (UIManager* ui = UIManager::Instance) ui->PushIn("MENU_INGAME");
    PopOut();
}

} // namespace kvx
