// kvx_levels' own knowledge: the rules a shipped level keeps, its difficulty
// figures, the composer, and what holds across the shipped levels (each Plus
// harder than its level, every piece in two levels or more, neighbours on
// different backgrounds).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/core/resources.h"
#include "level_tools.h"

namespace kvx::levels {
namespace {

// Runs level text through one path, CheckText: parse it, plan a route, work out figures from that
// route and hold them against the shipped rules. The first tests feed it small levels written
// inline, the composer tests feed it generated text, and the last group feeds it level files from
// disk through CheckFile, so all three are judged alike. The outcome comes back as a Checked,
// whose list of broken rules is plain text that tests search by wording. The song table is loaded
// once and shared.
const std::string kContent = KVX_TEST_CONTENT_DIR;

// Loaded on the first call and kept for the whole run, so references and pointers into the map
// stay valid between tests.
const std::map<std::string, SongInfo>& Songs() {
    static const std::map<std::string, SongInfo> songs = LoadSongInfos(kContent);
    return songs;
}

// A path that cannot be opened gives an empty string, not an error; the caller sees it only
// through what the parser makes of empty text.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Checked {
    LevelDocument doc;
    RoutePlan plan;
    LevelFigures figures;
    std::vector<std::string> broken;
    bool fair = false;
};

// A parse error is recorded as a failure but does not stop the run, so the later steps still work
// on whatever was read. Fairness is only returned, because some tests use levels where it is
// beside the point; callers that need it assert it themselves.
Checked CheckText(const std::string& text) {
    Resources::SetRoots({kContent});
    Checked c;
    std::vector<LevelFileError> errors;
    EXPECT_TRUE(ParseLevelFile(text, "test.level", &c.doc, &errors)) << (errors.empty() ? "" : errors[0].Text());
    c.fair = PlanLevel(c.doc, &c.plan, &errors);
    // A song name missing from the table becomes a null pointer here, where at() alone would
    // throw.
    const SongInfo* song = Songs().count(c.doc.song) ? &Songs().at(c.doc.song) : nullptr;
    c.figures = FiguresOf(c.doc, c.plan, song);
    // 20 and 3 are the diamonds and crowns a level must hold; the first test below expects both
    // numbers in the messages.
    c.broken = ShippedRules(c.doc, c.figures, song, 20, 3);
    return c;
}

Checked CheckFile(const std::string& scene) { return CheckText(ReadText(kContent + "/Levels/" + scene + ".level")); }

// Matches part of a message, so a test can leave out the rest of the wording.
bool Mentions(const std::vector<std::string>& broken, const std::string& words) {
    for (const std::string& b : broken)
        if (b.find(words) != std::string::npos) return true;
    return false;
}

TEST(ShippedRules, ALevelThatDiffersFromItsSongOrMissesWhatItMustHoldIsToldEachFault) {
    // Song_120 is 200 beats; this level runs 196 at 121 BPM, holds one diamond,
    // no crown, a checkpoint off the bar line, and nothing in the centre.
    const Checked c = CheckText(
        "level Level_T\nbpm 121\nlength 196\nsong Song_120\ntrack 0..196\n"
        "at 40 L KillBlock\nat 50 C Diamond\ncheckpoint 66\nat 190 C EndPortal\n");
    EXPECT_TRUE(Mentions(c.broken, "runs at 121 BPM, its song at 120")) << c.broken.size();
    EXPECT_TRUE(Mentions(c.broken, "196 beats long, its song 200"));
    EXPECT_TRUE(Mentions(c.broken, "holds 1 diamonds, not 20"));
    EXPECT_TRUE(Mentions(c.broken, "holds 0 crowns, not 3"));
    // Bars are four beats, so the nearest bar lines are 64 and 68.
    EXPECT_TRUE(Mentions(c.broken, "checkpoint at beat 66, off the bar line"));
    EXPECT_TRUE(Mentions(c.broken, "an idle run would not die early"));
}

TEST(ShippedRules, ABreakAsBusyAsTheMainsIsTold) {
    // Song_120's break is beats 96 to 128 without drums; walls every two beats there.
    std::string text = "level Level_T\nbpm 120\nlength 200\nsong Song_120\ntrack 0..200\nat 196 C EndPortal\n";
    // Six walls, at 52, 60 and so on to 92, each leaving the centre free: a runner who stays there
    // passes them all, which keeps the part before the break calm.
    for (int b = 52; b < 96; b += 8) text += "at " + std::to_string(b) + " LR KillBlock\n";
    // Steps of four give eight walls, 98 to 126. 98 % 8 is 2, so that wall blocks left and centre;
    // 102 % 8 is 6, so the next blocks right and centre. The free lane flips from one side to the
    // other at each wall.
    for (int b = 98; b < 128; b += 4) text += "at " + std::to_string(b) + (b % 8 == 2 ? " LC" : " RC") + " KillBlock\n";
    const Checked c = CheckText(text);
    ASSERT_TRUE(c.fair);
    EXPECT_TRUE(Mentions(c.broken, "in the break at beat 96")) << (c.broken.empty() ? "" : c.broken[0]);
}

TEST(LevelFigures, MovesAreCountedPerBarAndPerSectionAndCloseMovesAreOneAction) {
    // Walls two beats apart whose free lane swaps between the left and the centre: a lane change each time.
    std::string text = "level Level_T\nbpm 120\nlength 200\nsong Song_120\ntrack 0..200\nat 196 C EndPortal\n";
    // Eight walls, 48 to 62. 48 divides by four and leaves the left free, 50 does not and leaves
    // the centre free, and so on in turn.
    for (int b = 48; b < 64; b += 2) text += "at " + std::to_string(b) + (b % 4 == 0 ? " CR" : " LR") + " KillBlock\n";
    const Checked c = CheckText(text);
    ASSERT_TRUE(c.fair);
    EXPECT_GE(c.figures.moves, 8);
    // 200 beats are 50 bars of four, and the average is taken over the whole length, empty bars
    // included.
    EXPECT_NEAR(c.figures.movesPerBar, c.figures.moves / 50.0, 1e-9);
    // Every move but the first (made in the build, before the first wall at beat 48) falls in the first main.
    int inMain = 0, inBuild = 0;
    for (const auto& s : c.figures.sections) {
        inMain += s.kind == "main" && s.startBeat == 48 ? s.moves : 0;
        inBuild += s.kind == "build" && s.startBeat == 32 ? s.moves : 0;
    }
    // Equality also shows that no move was counted in another section or in two at once.
    EXPECT_EQ(inMain + inBuild, c.figures.moves);
    EXPECT_LE(inBuild, 1);
    // Two beats at 120 BPM is a second; lane changes through swapping walls come no closer than about that.
    EXPECT_GT(c.figures.shortestGapSeconds, 0.5);
    // Blocks are counted per lane, not per wall: eight walls of two lanes each.
    EXPECT_EQ(c.figures.kinds.at("KillBlock"), 16);
}

class ComposeTest : public ::testing::TestWithParam<int> {};

// The composed text goes back through the parser and planner like a file from disk, so the
// composer is held to what it wrote, not to what it meant to write.
TEST_P(ComposeTest, AComposedLevelIsFairAndKeepsEveryShippedRule) {
    ComposeSpec spec;
    spec.level = "Level_T";
    spec.background = "Background_Neon";
    spec.difficulty = GetParam();
    spec.seed = 5;
    std::vector<std::string> errors;
    const std::string text = Compose(spec, Songs().at("Song_174"), &errors);
    ASSERT_TRUE(errors.empty()) << errors[0];
    const Checked c = CheckText(text);
    EXPECT_TRUE(c.fair);
    // One failure per broken rule, so a run shows them all at once.
    for (const std::string& b : c.broken) ADD_FAILURE() << b;
}

// Range leaves out its end, so this runs difficulties 1 to 8.
INSTANTIATE_TEST_SUITE_P(EveryDifficulty, ComposeTest, ::testing::Range(1, 9));

TEST(Compose, AHigherDifficultyAsksForMoreMovesOnTheSameSong) {
    // Starting from zero means even difficulty 1 must ask for some moves. Song and seed stay fixed
    // through the loop, so only the difficulty changes the figure.
    double last = 0.0;
    for (int d : {1, 3, 5, 8}) {
        ComposeSpec spec;
        spec.level = "Level_T";
        spec.background = "Background_Neon";
        spec.difficulty = d;
        spec.seed = 9;
        std::vector<std::string> errors;
        const Checked c = CheckText(Compose(spec, Songs().at("Song_144"), &errors));
        EXPECT_GT(c.figures.movesPerBar, last) << "difficulty " << d;
        last = c.figures.movesPerBar;
    }
}

// The shipped set --------------------------------------------------------------

TEST(ShippedLevels, EachPlusLevelAsksMoreMovesABarThanItsLevelWithNoLongerRestBetweenThem) {
    for (int n = 1; n <= 8; ++n) {
        const std::string base = "Level_" + std::to_string(n);
        SCOPED_TRACE(base);
        const Checked a = CheckFile(base), b = CheckFile(base + "_Plus");
        EXPECT_GT(b.figures.movesPerBar, a.figures.movesPerBar);
        // Moves must strictly rise, but an equal shortest gap is accepted; the tiny margin keeps
        // rounding from failing a tie.
        EXPECT_LE(b.figures.shortestGapSeconds, a.figures.shortestGapSeconds + 1e-9);
        EXPECT_EQ(a.doc.song, b.doc.song);
    }
}

TEST(ShippedLevels, EveryKindOfPieceStandsInTwoLevelsOrMore) {
    // Counts level files, not pieces: ten of a kind in one level still add one. A level and its
    // Plus are separate files and count as two.
    std::map<std::string, int> levelsWith;
    for (const auto& e : std::filesystem::directory_iterator(kContent + "/Levels")) {
        if (e.path().stem() == "Level_Intro") continue;
        const Checked c = CheckFile(e.path().stem().string());
        for (const auto& [kind, n] : c.figures.kinds) levelsWith[kind] += n > 0 ? 1 : 0;
        // Decorations are gathered from the document's pieces by template name, and the set
        // reduces repeats within a level to one.
        std::set<std::string> decorations;
        for (const LevelPiece& p : c.doc.pieces)
            if (p.kind == LevelPiece::Kind::decor) decorations.insert(p.templateName);
        for (const std::string& d : decorations) ++levelsWith[d];
    }
    for (const std::string& t : LevelTemplateNames()) {
        if (t == "Tile") continue;
        // Looking up a template no level uses creates a zero entry, so it fails here by name.
        EXPECT_GE(levelsWith[t], 2) << t;
    }
    EXPECT_GE(levelsWith["gap"], 2);
}

TEST(ShippedLevels, TheLevelsFollowEachOtherOnDifferentBackgroundsAndTheirSongsDifferInTempoOrGenre) {
    std::vector<std::string> backgrounds;
    std::set<std::pair<double, std::string>> sounds;
    for (int n = 1; n <= 8; ++n) {
        const Checked c = CheckFile("Level_" + std::to_string(n));
        backgrounds.push_back(c.doc.background);
        const SongInfo& s = Songs().at(c.doc.song);
        sounds.insert({s.bpm, s.genre});
    }
    // Level n sits at index n - 1, hence the i + 1 in the message.
    for (size_t i = 1; i < backgrounds.size(); ++i) EXPECT_NE(backgrounds[i], backgrounds[i - 1]) << "level " << i + 1;
    EXPECT_GE(std::set<std::string>(backgrounds.begin(), backgrounds.end()).size(), 6u);
    // Eight distinct pairs from eight levels means no two share both tempo and genre; two levels
    // on the same song would fail too.
    EXPECT_EQ(sounds.size(), 8u);
}

} // namespace
} // namespace kvx::levels
