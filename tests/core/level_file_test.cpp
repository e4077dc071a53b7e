// Level files: parsing, patterns and repeats, the expanded scene, every
// refusal with its file, line and reason, loading through the scene source,
// and the shipped levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/level_file.h"
#include "core/level_manager.h"
#include "core/register_types.h"
#include "engine/animation/register_types.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/register_types.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/register_types.h"
#include "engine/render/register_types.h"
#include "engine/render/render_extra_types.h"
#include "engine/ui/register_types.h"
#include "gameplay/autoplay.h"
#include "gameplay/gameplay_manager.h"
#include "gameplay/level_object.h"
#include "gameplay/register_types.h"
#include "presentation/register_types.h"
#include "support/fresh_managers.h"
#include "support/temp_dir.h"

namespace kvx {
namespace {

const char* kHeader =
    "level Level_T\n"
    "bpm 120\n"
    "length 32\n"
    "song Song_120\n";

// A file with the header, the lines given and an end portal.
std::string File(const std::string& body) { return std::string(kHeader) + body + "at 28 C EndPortal\n"; }

// Keeps the document and the errors together with the result, so a test can look at the errors of
// a refused text as easily as at the pieces of a good one.
struct Parsed {
    LevelDocument doc;
    std::vector<LevelFileError> errors;
    bool ok = false;
};

// The path is only a label: the text comes from memory, and the path reappears in the file field
// of each error. Its stem matches the name in kHeader, since a level has to be named like its
// file.
Parsed Parse(const std::string& text) {
    Parsed p;
    p.ok = ParseLevelFile(text, "Levels/Level_T.level", &p.doc, &p.errors);
    return p;
}

// The pointers lead into doc.pieces, so the document must outlive the result and its pieces must
// not change meanwhile. Matches keep the order of the document, which the beat and lane
// comparisons rely on.
std::vector<const LevelPiece*> PiecesOf(const LevelDocument& doc, const std::string& name) {
    std::vector<const LevelPiece*> out;
    for (const LevelPiece& p : doc.pieces)
        if (p.templateName == name) out.push_back(&p);
    return out;
}

TEST(LevelFileParse, a_header_track_and_objects_become_a_document) {
    Parsed p = Parse(File("fov 80\n"
                          "background Background_Neon\n"
                          "track 0..32        # every lane\n"
                          "gap 10 C\n"
                          "gap 12..14 LR\n"
                          "at 4 C KillLow\n"
                          "at 6 -1 Diamond air\n"
                          "at 8 +1 Hammer amount=2 every=8\n"));
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // the empty error list of a good parse.
    ASSERT_TRUE(p.ok) << p.errors.front().Text();
    EXPECT_EQ(p.doc.name, "Level_T");
    EXPECT_EQ(p.doc.bpm, 120.0f);
    EXPECT_EQ(p.doc.length, 32);
    EXPECT_EQ(p.doc.fov, 80.0f);
    EXPECT_EQ(p.doc.background, "Background_Neon");
    // The text sets no value for this, so 8 is the default.
    EXPECT_EQ(p.doc.tweenInBeat, 8);
    // Ground is indexed by lane first, with 0 for L, 1 for C and 2 for R, then by beat. That is
    // one more than the lane number of a piece, which runs from -1 to 1.
    EXPECT_FALSE(p.doc.ground[1][10]);
    EXPECT_TRUE(p.doc.ground[0][10]);
    EXPECT_FALSE(p.doc.ground[0][12]);
    EXPECT_FALSE(p.doc.ground[2][13]);
    EXPECT_TRUE(p.doc.ground[1][13]);
    EXPECT_TRUE(p.doc.ground[2][14]);   // a range leaves out its end
    auto hammers = PiecesOf(p.doc, "Hammer");
    ASSERT_EQ(hammers.size(), 1u);
    EXPECT_EQ(hammers[0]->lane, 1);
    EXPECT_EQ(hammers[0]->params.at("amount"), "2");
    EXPECT_EQ(hammers[0]->line, 12);
    auto diamonds = PiecesOf(p.doc, "Diamond");
    ASSERT_EQ(diamonds.size(), 1u);
    EXPECT_EQ(diamonds[0]->lane, -1);
    // The bare word air is stored as a parameter with the value yes, so later code can read it
    // like any key=value pair.
    EXPECT_EQ(diamonds[0]->params.at("air"), "yes");
}

// Beats inside a pattern count from the beat of its use, and mirror swaps L with R and left with
// right. Used at 8, the Diamond at 1 R lands on beat 9 in lane 1; the mirrored use at 16..24/4
// runs at 16 and 20 and puts it on 17 and 21 in lane -1. The end beat 24 is left out.
TEST(LevelFileParse, repeats_lane_runs_and_mirrored_patterns_unroll) {
    Parsed p = Parse(File("track 0..32\n"
                          "pattern step\n"
                          "  at 0 L KillBlock\n"
                          "  at 1 R Diamond\n"
                          "  sign 2 left TUTORIAL_SWIPE_LANE\n"
                          "end\n"
                          "use step 8\n"
                          "use step 16..24/4 mirror\n"
                          "at 2..8/2 LCR KillLow\n"));
    ASSERT_TRUE(p.ok) << p.errors.front().Text();
    std::vector<std::pair<float, int>> blocks;
    for (const LevelPiece* b : PiecesOf(p.doc, "KillBlock")) blocks.emplace_back(b->beat, b->lane);
    EXPECT_EQ(blocks, (std::vector<std::pair<float, int>>{{8, -1}, {16, 1}, {20, 1}}));
    std::vector<std::pair<float, int>> diamonds;
    for (const LevelPiece* d : PiecesOf(p.doc, "Diamond")) diamonds.emplace_back(d->beat, d->lane);
    EXPECT_EQ(diamonds, (std::vector<std::pair<float, int>>{{9, 1}, {17, -1}, {21, -1}}));
    EXPECT_EQ(PiecesOf(p.doc, "KillLow").size(), 9u);   // beats 2, 4, 6 on three lanes
    std::vector<std::string> directions;
    for (const LevelPiece& s : p.doc.pieces)
        if (s.kind == LevelPiece::Kind::sign) directions.push_back(s.direction);
    // One sign comes from the plain use and two from the mirrored repeats, so the direction turns
    // round along with the lanes.
    EXPECT_EQ(directions, (std::vector<std::string>{"left", "right", "right"}));
}

// The hash in color=#FF8800 follows an equals sign and stays part of the value, while the one
// before orange follows a space and ends the line.
TEST(LevelFileParse, a_colour_value_is_not_a_comment_but_a_hash_after_a_space_is) {
    Parsed p = Parse(File("track 0..32\nat 10 C ColorSwitcher color=#FF8800 # orange\n"));
    ASSERT_TRUE(p.ok) << p.errors.front().Text();
    EXPECT_EQ(PiecesOf(p.doc, "ColorSwitcher")[0]->params.at("color"), "#FF8800");
}

// Every refusal names the file and the line where it is, with its reason.
TEST(LevelFileParse, bad_lines_are_refused_with_file_line_and_reason) {
    // The line is the one expected in the whole file, so the first line of body is 5, and 0 stands
    // for an error about the file as a whole. The reason need only be a part of the message, which
    // leaves the rest of its wording free.
    struct Case {
        const char* body;
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"jump 4\n", 5, "unknown command 'jump'"},
        {"at 4 C Spikes\n", 5, "unknown template 'Spikes'"},
        {"at 4 Q KillLow\n", 5, "'Q' is not a lane"},
        {"at 4 2 KillLow\n", 5, "'2' is not a lane"},
        {"at four C KillLow\n", 5, "'four' is not a beat"},
        {"at 40 C KillLow\n", 5, "lies outside the level"},
        {"at -1 C KillLow\n", 5, "lies outside the level"},
        {"at 8..4 C KillLow\n", 5, "is empty"},
        {"at 4..8/0 C KillLow\n", 5, "must be above 0"},
        {"at 4 C Hammer speed=2\n", 5, "unknown parameter 'speed' for Hammer (known: delay, amount, every)"},
        {"at 4 C Hammer amount=lots\n", 5, "amount=lots: expected a whole number"},
        {"at 4 C Hammer amount=1 amount=2\n", 5, "parameter 'amount' is given twice"},
        {"at 4 C Rotator dir=up\n", 5, "dir=up: expected one of left, right"},
        {"at 4 C ColorSwitcher color=#XYZ\n", 5, "expected a colour"},
        {"at 4 LR Pendulum\n", 5, "spans the whole track"},
        {"at 4 C Decor_Pillar\n", 5, "is a decoration; place it with 'decor'"},
        {"decor 4 L KillLow\n", 5, "is not a decoration; place it with 'at'"},
        {"gap 40 C\n", 5, "lies outside the level"},
        {"gap 4.5 C\n", 5, "must be a whole beat here"},
        {"track 0..32 X\n", 5, "'X' is not a lane"},
        {"checkpoint\n", 5, "expected 'checkpoint BEAT'"},
        {"sign 4 sideways TUTORIAL_X\n", 5, "sign direction 'sideways'"},
        {"sign 4 left lower_case\n", 5, "is not a term key"},
        {"use nothing 4\n", 5, "unknown pattern 'nothing'"},
        {"end\n", 5, "'end' without a pattern to close"},
        {"pattern a\nat 0 C KillLow\n", 5, "pattern 'a' has no 'end'"},
        {"pattern a\npattern b\nend\n", 6, "cannot be defined inside pattern 'a'"},
        {"pattern a\nend\npattern a\nend\n", 7, "pattern 'a' is defined twice (first on line 5)"},
        {"pattern a\nuse a 1\nend\nuse a 0\n", 6, "used more than 8 deep"},
        {"pattern a\nbpm 100\nend\nuse a 0\n", 6, "belongs in the header"},
        {"bpm 140\n", 5, "'bpm' is given twice (first on line 2)"},
        {"fov 200\n", 5, "fov must be below 180 degrees"},
        {"at 4 C KillLow\nat 4 C KillLow\n", 6, "KillLow at beat 4 lane C is placed twice (also on line 5)"},
        {"at 20 C EndPortal\n", 0, "has 2 EndPortals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Parsed p = Parse(File(c.body));
        EXPECT_FALSE(p.ok);
        ASSERT_FALSE(p.errors.empty());
        // Only the first error is compared, so a case may cause further ones. An unclosed pattern,
        // for example, also takes in the portal line that File appends.
        const LevelFileError& e = p.errors.front();
        EXPECT_EQ(e.file, "Levels/Level_T.level");
        EXPECT_EQ(e.line, c.line) << e.Text();
        EXPECT_NE(e.reason.find(c.reason), std::string::npos) << e.Text();
        const std::string where = c.line > 0 ? "Levels/Level_T.level:" + std::to_string(c.line) + ": " : "Levels/Level_T.level: ";
        EXPECT_EQ(e.Text().rfind(where, 0), 0u) << e.Text();
    }
}

// Parsing goes on after a missing key, so one run reports all three. The text bypasses File
// because kHeader would supply the keys.
TEST(LevelFileParse, a_header_without_its_required_keys_names_each_missing_key) {
    Parsed p = Parse("length 16\nat 12 C EndPortal\n");
    EXPECT_FALSE(p.ok);
    std::vector<std::string> reasons;
    for (const LevelFileError& e : p.errors) reasons.push_back(e.reason);
    for (const char* key : {"'level'", "'bpm'", "'song'"})
        EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(),
                                [key](const std::string& r) { return r.find(key) != std::string::npos; }))
            << key;
}

// The bad name is reported first, at its own line, and the missing portal last, since that can be
// known only once the whole text has been read.
TEST(LevelFileParse, a_scene_name_that_is_not_a_level_and_a_missing_portal_are_refused) {
    Parsed p = Parse("level Menu\nbpm 120\nlength 16\nsong Song_120\n");
    ASSERT_GE(p.errors.size(), 2u);
    EXPECT_EQ(p.errors[0].line, 1);
    EXPECT_NE(p.errors[0].reason.find("begins with 'Level_'"), std::string::npos);
    EXPECT_NE(p.errors.back().reason.find("has no EndPortal"), std::string::npos);
}

// The expanded scene ---------------------------------------------------------------

Json Expand(const std::string& body) {
    Parsed p = Parse(File(body));
    EXPECT_TRUE(p.ok) << (p.errors.empty() ? "" : p.errors.front().Text());
    Json scene;
    std::vector<LevelFileError> errors;
    EXPECT_TRUE(ExpandLevel(p.doc, &scene, &errors)) << (errors.empty() ? "" : errors.front().Text());
    return scene;
}

// Looks at direct children only and returns a pointer into the object passed in, so that JSON must
// stay alive and unchanged while the result is used. The test for children comes first because
// operator[] on a const Json requires the key to exist.
const Json* FindChild(const Json& object, const std::string& name) {
    if (!object.contains("children")) return nullptr;
    for (const Json& c : object["children"])
        if (c.value("name", "") == name) return &c;
    return nullptr;
}

// The body gives no fov, so 90 is the default. References between objects are written as paths
// from the root, and the object names in them are built from template, beat and lane, as in
// KillLow_8_L. The decoration placed on LR becomes two objects, one for each lane.
TEST(LevelFileExpand, the_root_carries_the_level_its_route_and_the_music) {
    Json scene = Expand("track 0..32\nat 8 L KillLow\nat 4 C Diamond\ncheckpoint 16\ndecor 12 LR Decor_Pillar\n");
    EXPECT_EQ(scene["name"], "Level_T");
    ASSERT_EQ(scene["objects"].size(), 1u);
    const Json& root = scene["objects"][0];
    EXPECT_EQ(root["name"], "Level_T");
    const Json& level = root["components"][0];
    EXPECT_EQ(level["type"], "Level");
    EXPECT_EQ(level["levelBPM"], 120.0f);
    EXPECT_EQ(level["length"], 32);
    EXPECT_EQ(level["levelFOV"], 90.0f);
    EXPECT_EQ(level["tweenInBeat"], 8);
    EXPECT_EQ(level["music"], "Level_T/Music");
    EXPECT_EQ(level["rotateRoots"], Json::array({"Level_T/World"}));
    EXPECT_EQ(level["checkpoints"], Json::array({"Level_T/World/Checkpoint_16_C"}));
    EXPECT_EQ(level["levelDecore"], Json::array({"Level_T/World/Decor_Pillar_12_L", "Level_T/World/Decor_Pillar_12_R"}));
    // 96 tiles, the diamond, the barrier and the portal, in ascending z.
    ASSERT_EQ(level["levelObjects"].size(), 96u + 3u);
    const Json* world = FindChild(root, "World");
    ASSERT_NE(world, nullptr);
    // The level lists its objects by path only, so their z is looked up by name to check the
    // order. KillLow stands before Diamond in the text but lies at beat 8 against beat 4, so file
    // order would fail.
    std::map<std::string, float> z;
    for (const Json& c : (*world)["children"]) z[c["name"]] = c["position"][2];
    float last = -1.0f;
    for (const Json& path : level["levelObjects"]) {
        const std::string name = path.get<std::string>().substr(std::string("Level_T/World/").size());
        ASSERT_TRUE(z.count(name)) << name;
        // Equal values pass because the three tiles of a beat share one z.
        EXPECT_GE(z[name], last) << name;
        last = z[name];
    }
    EXPECT_EQ(z["KillLow_8_L"], 12.0f);
    const Json* music = FindChild(root, "Music");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ((*music)["components"][0]["clip"], "Sound/Music/Song_120");
    EXPECT_EQ((*music)["components"][0]["playOnAwake"], false);
    EXPECT_EQ(root["components"][1]["type"], "LevelRoute");
}

// Times given in beats become seconds: visible=2 at 120 BPM is 2 * 60 / 120 = 1.0. The Pendulum is
// written in lane L but ends up in C under a name to match, and a Mover with dir=left is turned by
// 180 degrees about y.
TEST(LevelFileExpand, pieces_sit_on_their_lane_and_beat_with_their_parameters) {
    Json scene = Expand("track 0..32\nat 8 L Hammer amount=2\nat 6 R Diamond air\nat 10 C Crown\n"
                        "at 12 R Mover dir=left\nat 14 L Pendulum\nat 18 C Tile_Disappearing visible=2 toggles=3\n"
                        "checkpoint 20\ncheckpoint 24\n");
    const Json* world = FindChild(scene["objects"][0], "World");
    ASSERT_NE(world, nullptr);
    // Looking up a missing name here adds an empty entry and lets the comparison fail without a
    // crash. The checks for absence use count() for the same reason.
    std::map<std::string, Json> by;
    for (const Json& c : (*world)["children"]) by[c["name"]] = c;
    EXPECT_EQ(by["Hammer_8_L"]["template"], "Level/Hammer");
    EXPECT_EQ(by["Hammer_8_L"]["position"], Json::array({-1.5f, 0.0f, 12.0f}));
    EXPECT_EQ(by["Hammer_8_L"]["fields"]["LevelObject_Hammer"]["hammerAmount"], 2);
    EXPECT_EQ(by["Hammer_8_L"]["fields"]["LevelObject_Hammer"]["level"], "Level_T");
    EXPECT_GT(by["Diamond_6_R"]["position"][1].get<float>(), 1.0f);   // in the air
    EXPECT_EQ(by["Crown_10_C"]["fields"]["LevelObject_Collectable"]["type"], "crown");
    EXPECT_EQ(by["Mover_12_R"]["rotation"], Json::array({0.0f, 180.0f, 0.0f}));
    EXPECT_EQ(by["Pendulum_14_C"]["position"][0], 0.0f);   // spans the track
    // Seconds from beats at 120 BPM; the plain tile of that slot gives way.
    EXPECT_EQ(by["Tile_Disappearing_18_C"]["fields"]["LevelObject_Disappearing"]["timeVisible"], 1.0f);
    EXPECT_EQ(by["Tile_Disappearing_18_C"]["fields"]["LevelObject_Disappearing"]["toggleIterations"], 3);
    // Only the tile in the lane of the special one is replaced; its neighbour on the same beat
    // stays.
    EXPECT_EQ(by.count("Tile_18_C"), 0u);
    EXPECT_EQ(by.count("Tile_18_L"), 1u);
    // Checkpoints are numbered from 1.
    EXPECT_EQ(by["Checkpoint_20_C"]["fields"]["Checkpoint"]["checkpointIndex"], 1);
    EXPECT_EQ(by["Checkpoint_24_C"]["fields"]["Checkpoint"]["checkpointIndex"], 2);
}

// Each box keeps the line of the text it came from, so KillLow gives 7 after the track and gap
// lines. The gap at beat 5 in lane L is centred at x -1.5 and z 7.5 and reaches 0.75 each way,
// which gives the expected z of 6.75 and x of -0.75.
TEST(LevelFileExpand, the_route_holds_a_box_for_each_demand_and_each_gap) {
    Json scene = Expand("track 0..32\ngap 5 L\nat 8 C KillLow\nat 10 R Diamond\n");
    const Json& boxes = scene["objects"][0]["components"][1]["boxes"];
    int kills = 0, collects = 0, gaps = 0;
    // Other kinds of box would pass uncounted, so this loop checks the three kinds and not the
    // total.
    for (const Json& b : boxes) {
        const std::string kind = b["kind"];
        if (kind == "kill") {
            ++kills;
            EXPECT_EQ(b["line"], 7);
            EXPECT_NEAR(b["min"][2].get<float>(), 12.0f - 0.15f, 1e-4);
            EXPECT_LT(b["max"][1].get<float>(), 1.4f);   // below a jumping runner
        } else if (kind == "collect") {
            ++collects;
            EXPECT_NEAR((b["min"][0].get<float>() + b["max"][0].get<float>()) * 0.5f, 1.5f, 1e-4);
        } else if (kind == "gap") {
            ++gaps;
            EXPECT_NEAR(b["min"][2].get<float>(), 6.75f, 1e-4);
            EXPECT_NEAR(b["max"][0].get<float>(), -0.75f, 1e-4);
        }
    }
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(collects, 1);
    EXPECT_EQ(gaps, 1);
}

// Texts and signs are parallel lists, but the sign objects are numbered from 1: texts[1] points at
// Sign_2. That sign is at beat 20, hence z 30. Without the word countdown the flag is written as
// false, not left out.
TEST(LevelFileExpand, tutorial_signs_become_a_handler_with_a_canvas_camera_and_marks_on_the_track) {
    Json scene = Expand("track 0..32\nsign 12 left TUTORIAL_SWIPE_LANE countdown\nsign 20 up TUTORIAL_SWIPE_JUMP\n");
    const Json& root = scene["objects"][0];
    const Json* tutorial = FindChild(root, "Tutorial");
    ASSERT_NE(tutorial, nullptr);
    const Json& handler = (*tutorial)["components"][0];
    EXPECT_EQ(handler["type"], "TutorialHandler");
    EXPECT_EQ(handler["tutorialCanvas"], "Level_T/Tutorial/Canvas");
    EXPECT_EQ(handler["tutorialCamera"], "Level_T/Tutorial/Camera");
    ASSERT_EQ(handler["texts"].size(), 2u);
    EXPECT_EQ(handler["texts"][0]["id"], "TUTORIAL_SWIPE_LANE");
    EXPECT_EQ(handler["texts"][0]["direction"], "left");
    EXPECT_EQ(handler["texts"][0]["countDown"], true);
    EXPECT_EQ(handler["texts"][1]["countDown"], false);
    EXPECT_EQ(handler["texts"][1]["textTransform"], "Level_T/World/Signs/Sign_2");
    const Json* signs = FindChild(*FindChild(root, "World"), "Signs");
    ASSERT_NE(signs, nullptr);
    EXPECT_EQ((*signs)["children"][1]["position"][2], 30.0f);
}

// An intro is accepted without an end portal, so the text is parsed without File, which would add
// one.
TEST(LevelFileExpand, an_intro_has_a_level_intro_root_whose_objects_count_from_the_moving_world) {
    Parsed p = Parse("level Level_T\nkind intro\nbpm 110\nlength 16\nsong Menu_Theme\ntrack 0..16\nat 8 C Hammer\n");
    ASSERT_TRUE(p.ok) << p.errors.front().Text();
    Json scene;
    std::vector<LevelFileError> errors;
    ASSERT_TRUE(ExpandLevel(p.doc, &scene, &errors));
    const Json& root = scene["objects"][0];
    EXPECT_EQ(root["components"][0]["type"], "LevelIntro");
    // Collected into a set because only the first component has a fixed place here; the others may
    // come in any order.
    std::set<std::string> types;
    for (const Json& c : root["components"]) types.insert(c["type"]);
    EXPECT_TRUE(types.count("IntroEvents"));
    EXPECT_TRUE(types.count("Animator"));
    for (const Json& c : (*FindChild(root, "World"))["children"]) {
        const Json& fields = c["fields"];
        // The override is stored under the component type of the template. Tiles and the Hammer
        // are the only pieces in this text, so one comparison tells them apart.
        const std::string type = c["template"] == "Level/Tile" ? "LevelObject" : "LevelObject_Hammer";
        EXPECT_EQ(fields[type]["objectParent"], "Level_T/World") << c["name"];
    }
}

TEST(LevelFileExpand, a_mover_that_would_slide_off_the_track_is_refused_at_its_line) {
    Parsed p = Parse(File("track 0..32\nat 8 R Mover\n"));
    ASSERT_TRUE(p.ok);
    Json scene;
    std::vector<LevelFileError> errors;
    EXPECT_FALSE(ExpandLevel(p.doc, &scene, &errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text(), "Levels/Level_T.level:6: a Mover in lane R cannot slide right off the track; give it dir=left");
}

// Loading through the scene source -------------------------------------------------

void RegisterEveryType() {
    RegisterPhysicsTypes();
    RegisterAnimationTypes();
    RegisterRenderTypes();
    RegisterRenderExtraTypes();
    RegisterUiTypes();
    RegisterAudioTypes();
    RegisterCoreTypes();
    RegisterGameplayTypes();
    RegisterPresentationTypes();
}

// Resource roots and scene sources are reached through static calls and would outlast a test, so
// the constructor saves the roots before replacing them and the destructor puts them back. The
// temporary directory, the shipped content and the content beside the test binaries are all roots,
// so a test can write its own level and still use the game's templates and songs.
class LevelFileLoadTest : public ::testing::Test {
protected:
    LevelFileLoadTest() {
        saved = Resources::Roots();
        Resources::SetRoots({dir.path, KVX_TEST_CONTENT_DIR, std::string(KVX_TEST_BIN_DIR) + "/content"});
        RegisterEveryType();
        RegisterLevelFiles();
    }
    ~LevelFileLoadTest() override {
        World::RemoveSceneSource("levels");
        Resources::SetRoots(saved);
    }
    // Members are destroyed in reverse order, after the destructor body has run. Declared first,
    // the directory therefore outlives the world that loaded from it.
    test::TempDir dir;
    std::vector<std::string> saved;
    World world;
    test::FreshManagers managers;
};

TEST_F(LevelFileLoadTest, the_world_loads_a_level_file_as_a_scene_with_its_objects_in_place) {
    dir.Write("Levels/Level_Small.level", "level Level_Small\nbpm 160\nlength 16\nsong Song_160\n"
                                          "track 0..16\nat 4 C KillLow\nat 6 L Diamond\nat 12 C EndPortal\n");
    // The capture has to exist before the load, or messages logged during the load would be
    // missed.
    Log::Capture log;
    EXPECT_TRUE(world.SceneExists("Level_Small"));
    Scene* scene = world.LoadScene("Level_Small", LoadSceneMode::Additive);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u) << (log.Lines().empty() ? "" : log.Lines()[0]);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << (log.Lines().empty() ? "" : log.Lines()[0]);
    ASSERT_EQ(scene->Roots().size(), 1u);
    Level* level = scene->Roots()[0]->GetComponent<Level>();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->length, 16);
    EXPECT_EQ(level->levelBPM, 160.0f);
    // Sixteen beats on three lanes give 48 tiles; KillLow, Diamond and the portal make up the
    // rest.
    ASSERT_EQ(level->levelObjects.size(), 48u + 3u);
    for (const auto& o : level->levelObjects) EXPECT_TRUE(o) << "a level object reference did not resolve";
    ASSERT_TRUE(level->music);
    EXPECT_EQ(level->music->clipPath, "Sound/Music/Song_160");
    ASSERT_EQ(level->rotateRoots.size(), 1u);
    SceneObject* diamond = world.Find("Level_Small/World/Diamond_6_L");
    ASSERT_NE(diamond, nullptr);
    EXPECT_EQ(diamond->GetTransform()->LocalPosition(), glm::vec3(-1.5f, 0.0f, 9.0f));
    LevelRoute* route = scene->Roots()[0]->GetComponent<LevelRoute>();
    ASSERT_NE(route, nullptr);
    // One box each for KillLow and Diamond. The portal adds none, and the unbroken track has no
    // gaps.
    EXPECT_EQ(route->boxes.size(), 2u);
}

// The file also lacks an end portal, yet the log holds a single error, the one for the first bad
// line.
TEST_F(LevelFileLoadTest, a_bad_level_file_is_refused_with_one_error_naming_file_and_line_and_nothing_loads) {
    dir.Write("Levels/Level_Bad.level", "level Level_Bad\nbpm 160\nlength 16\nsong Song_160\nat 4 C Spikes\n");
    Log::Capture log;
    EXPECT_EQ(world.LoadScene("Level_Bad", LoadSceneMode::Additive), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_EQ(log.Count("Levels/Level_Bad.level:5: unknown template 'Spikes'"), 1u);
    EXPECT_EQ(world.GetSceneByName("Level_Bad"), nullptr);
}

// The text is complete apart from its name, so the mismatch with the file name is the only ground
// for refusal.
TEST_F(LevelFileLoadTest, a_file_naming_another_level_is_refused) {
    dir.Write("Levels/Level_A.level", "level Level_B\nbpm 160\nlength 16\nsong Song_160\nat 12 C EndPortal\n");
    Log::Capture log;
    EXPECT_EQ(world.LoadScene("Level_A", LoadSceneMode::Additive), nullptr);
    EXPECT_EQ(log.Count("it must be 'Level_A' like the file"), 1u);
}

// The music object and the reference to it remain and only the clip path is empty, so code that
// uses level->music still finds a source.
TEST_F(LevelFileLoadTest, a_missing_song_loads_the_level_without_music_and_warns_once) {
    dir.Write("Levels/Level_Quiet.level", "level Level_Quiet\nbpm 160\nlength 16\nsong Song_999\ntrack 0..16\nat 12 C EndPortal\n");
    Log::Capture log;
    Scene* scene = world.LoadScene("Level_Quiet", LoadSceneMode::Additive);
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0u);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Song_999"), 1u);
    Level* level = scene->Roots()[0]->GetComponent<Level>();
    ASSERT_TRUE(level->music);
    EXPECT_TRUE(level->music->clipPath.empty());
}

// The shipped levels ------------------------------------------------------------

// Every level file of the content, by its scene name.
std::vector<std::string> ShippedLevelNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::string(KVX_TEST_CONTENT_DIR) + "/Levels"))
        if (e.path().extension() == ".level") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(LevelFileLoadTest, every_shipped_level_loads_without_a_warning_and_holds_what_a_perfect_run_needs) {
    const std::vector<std::string> shipped = ShippedLevelNames();
    EXPECT_EQ(shipped.size(), 20u);   // eight levels, their plus versions, three nightmares and the intro
    for (const std::string& name : shipped) {
        SCOPED_TRACE(name);
        Log::Capture log;
        Scene* scene = world.LoadScene(name, LoadSceneMode::Additive);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(log.Count(LogLevel::Error), 0u) << (log.Lines().empty() ? "" : log.Lines()[0]);
        EXPECT_EQ(log.Count(LogLevel::Warning), 0u) << (log.Lines().empty() ? "" : log.Lines()[0]);
        Level* level = scene->Roots()[0]->GetComponent<Level>();
        ASSERT_NE(level, nullptr);
        // The intro is checked for its type only, as the counts below are for levels that are
        // played to a portal.
        if (name == "Level_Intro") {
            EXPECT_NE(dynamic_cast<LevelIntro*>(level), nullptr);
            continue;
        }
        int diamonds = 0, crowns = 0, portals = 0;
        for (const auto& o : level->levelObjects) {
            ASSERT_TRUE(o);
            const std::string n = o->Owner()->Name();
            // Object names begin with the template name and an underscore, so a prefix match
            // counts the pieces of one template. Each comparison adds 0 or 1.
            diamonds += n.rfind("Diamond_", 0) == 0;
            crowns += n.rfind("Crown_", 0) == 0;
            portals += n.rfind("EndPortal_", 0) == 0;
        }
        EXPECT_EQ(diamonds, 20);
        EXPECT_EQ(crowns, 3);
        EXPECT_EQ(portals, 1);
        EXPECT_GE(level->checkpoints.size(), 1u);
        world.UnloadSceneAsync(scene);
        world.Step(1.0f / 60.0f, 1.0 / 60.0);
    }
}

// Works on the expanded JSON and needs no loaded scene. A new level object template has to be
// placed in at least one of these three levels, or this test fails.
TEST_F(LevelFileLoadTest, the_three_main_levels_together_use_every_level_object_template) {
    std::set<std::string> used;
    for (const char* name : {"Level_1", "Level_2", "Level_3"}) {
        Json scene;
        std::vector<LevelFileError> errors;
        ASSERT_TRUE(ExpandLevelResource(name, &scene, &errors)) << errors.front().Text();
        // Children without a template are skipped. The six characters cut off are the prefix
        // Level/, which leaves the bare name that LevelTemplateNames gives.
        for (const Json& c : (*FindChild(scene["objects"][0], "World"))["children"])
            if (c.contains("template")) used.insert(c["template"].get<std::string>().substr(6));
    }
    for (const std::string& t : LevelTemplateNames()) EXPECT_TRUE(used.count(t)) << t << " is in no main level";
}

} // namespace
} // namespace kvx
