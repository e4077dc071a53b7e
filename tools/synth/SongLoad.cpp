// Reading songs.json.
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "Dsp.h"
#include "JsonFile.h"
#include "Song.h"

namespace kvx::synth {

using nlohmann::json;

namespace {

// Turns the song list JSON into checked SongDesc values, stopping with an exception at the first
// entry that breaks a rule. LoadSongs drives the work: it walks the "songs" array, pulls each
// field through one Reader, and hands the optional "style" object to ParseStyle and section names
// to ParseSection. Reader holds just the file path and puts it in front of each message, while
// callers pass down a growing place string such as songs[2].style.kick, so an error points at the
// exact field. Values are layered: a genre or section kind supplies defaults first, then the
// song's own fields replace them.
class Reader {
 public:
  explicit Reader(std::filesystem::path file) : file_(std::move(file)) {}

  // Being noreturn lets callers go on after a failed check without a return or an else, and lets
  // ParseSection end without returning a value.
  [[noreturn]] void Fail(const std::string& place, const std::string& expected) const {
    throw std::runtime_error(file_.string() + ": " + place + ": expected " + expected);
  }

  // Without a fallback the field is required. Both bounds are inclusive, and a fallback is
  // returned as it is, with no range check.
  double Number(const json& obj, const std::string& key, const std::string& place, double lo, double hi,
                std::optional<double> fallback = std::nullopt) const {
    if (!obj.contains(key)) {
      if (fallback) return *fallback;
      Fail(place + "." + key, "a number from " + Text(lo) + " to " + Text(hi));
    }
    const json& v = obj[key];
    if (!v.is_number() || v.get<double>() < lo || v.get<double>() > hi)
      Fail(place + "." + key, "a number from " + Text(lo) + " to " + Text(hi));
    return v.get<double>();
  }

  // An empty `allowed` list accepts any text, which is how names and keys are read. Passing
  // nullopt as the fallback makes the field required.
  std::string String(const json& obj, const std::string& key, const std::string& place,
                     const std::vector<std::string>& allowed, std::optional<std::string> fallback) const {
    std::string expected = "one of";
    for (const auto& a : allowed) expected += " \"" + a + "\"";
    if (allowed.empty()) expected = "a text";
    if (!obj.contains(key)) {
      if (fallback) return *fallback;
      Fail(place + "." + key, expected);
    }
    const json& v = obj[key];
    if (!v.is_string()) Fail(place + "." + key, expected);
    auto s = v.get<std::string>();
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), s) == allowed.end())
      Fail(place + "." + key, expected);
    return s;
  }

  // A fallback must be given here, so a flag can always be left out. Numbers such as 0 or 1 are
  // rejected.
  bool Bool(const json& obj, const std::string& key, const std::string& place, bool fallback) const {
    if (!obj.contains(key)) return fallback;
    if (!obj[key].is_boolean()) Fail(place + "." + key, "true or false");
    return obj[key].get<bool>();
  }

 private:
  // Shortens to_string's six decimals for messages: 0.125000 becomes 0.125, and 35.000000 becomes
  // "35." and then 35. Zeros are cut just back to the decimal point, so 150 keeps its last digit.
  static std::string Text(double v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  std::filesystem::path file_;
};

// Matching is exact and case-sensitive. `place` is the form entry being read, so the error names
// that pair.
SectionKind ParseSection(const Reader& r, const std::string& s, const std::string& place) {
  if (s == "intro") return SectionKind::kIntro;
  if (s == "build") return SectionKind::kBuild;
  if (s == "main") return SectionKind::kMain;
  if (s == "break") return SectionKind::kBreak;
  if (s == "outro") return SectionKind::kOutro;
  r.Fail(place, "a section: \"intro\", \"build\", \"main\", \"break\" or \"outro\"");
}

// The sound of a genre; a song's own style fields are read over it.
SongStyle GenreDefaults(const std::string& genre) {
  // Starts from the SongStyle member defaults, so a branch lists just what its genre changes.
  // House, for example, leaves reverbDecay at 2.2.
  SongStyle s;
  s.genre = genre;
  if (genre == "synthwave") {
    s.kick = {50.0, 0.17, 0.4};
    s.bass = "octave";
    s.arp = "up";
    s.arpWave = "saw";
    s.lead = "saw";
    s.hats = "sixteenths";
    s.clap = false;
    s.reverb = 0.32;
    s.reverbDecay = 2.8;
    s.delay = 0.26;
  } else if (genre == "house") {
    s.kick = {54.0, 0.15, 0.6};
    s.bass = "offbeat";
    s.arp = "none";
    s.lead = "none";
    s.keys = "epiano";
    s.hats = "offbeat";
    s.brightness = 0.5;
    s.reverb = 0.22;
    s.delay = 0.18;
  } else if (genre == "dnb") {
    s.kick = {58.0, 0.09, 0.7};
    s.bass = "reese";
    s.arp = "none";
    // With the arp off this has no say yet, but a song that sets only "arp" then gets the bell
    // wave rather than the square default.
    s.arpWave = "bell";
    s.lead = "bell";
    s.hats = "sixteenths";
    s.clap = false;
    s.brightness = 0.55;
    s.reverb = 0.3;
    s.reverbDecay = 3.0;
    s.delay = 0.22;
    s.delayBeats = 0.75;
  } else if (genre == "chiptune") {
    s.kick = {60.0, 0.08, 0.0};
    s.bass = "chip";
    s.arp = "up";
    s.arpWave = "pulse";
    s.lead = "pulse";
    s.pad = "none";
    s.hats = "sixteenths";
    s.clap = false;
    s.brightness = 0.75;
    s.reverb = 0.06;
    s.delay = 0.16;
    s.delayBeats = 0.5;
    s.drive = 1.5;
  } else if (genre == "breakbeat") {
    s.kick = {52.0, 0.13, 0.65};
    s.bass = "acid";
    s.arp = "none";
    s.lead = "square";
    s.pad = "square";
    s.padMode = "stab";
    s.hats = "sixteenths";
    s.clap = false;
    s.swing = 0.14;
    s.brightness = 0.6;
    s.reverb = 0.24;
  }
  return s;
}

// Each read passes the field's current value as its fallback, so a missing field keeps what the
// genre chose.
SongStyle ParseStyle(const Reader& r, const json& j, const std::string& place) {
  if (!j.is_object()) r.Fail(place, "an object");
  // The genre has to be read before the other fields, because it fills in the values they fall
  // back on.
  SongStyle s =
      GenreDefaults(r.String(j, "genre", place, {"synthwave", "house", "dnb", "chiptune", "breakbeat"}, "synthwave"));
  // The kick is merged field by field: a house song giving only "decay" keeps the genre's 54 Hz
  // tuning and 0.6 click.
  if (j.contains("kick")) {
    const json& k = j["kick"];
    std::string kp = place + ".kick";
    if (!k.is_object()) r.Fail(kp, "an object");
    s.kick.tuneHz = r.Number(k, "tuneHz", kp, 35, 90, s.kick.tuneHz);
    s.kick.decay = r.Number(k, "decay", kp, 0.05, 0.4, s.kick.decay);
    s.kick.click = r.Number(k, "click", kp, 0, 1, s.kick.click);
  }
  s.bass = r.String(j, "bass", place, {"offbeat", "rolling", "octave", "pulse", "reese", "acid", "chip"}, s.bass);
  s.arp = r.String(j, "arp", place, {"up", "down", "updown", "random", "none"}, s.arp);
  s.arpRate = static_cast<int>(r.Number(j, "arpRate", place, 8, 16, s.arpRate));
  // The range check alone would let 12 through; only the two ends are valid rates.
  if (s.arpRate != 8 && s.arpRate != 16) r.Fail(place + ".arpRate", "8 or 16");
  s.arpWave = r.String(j, "arpWave", place, {"square", "saw", "triangle", "pulse", "bell"}, s.arpWave);
  s.lead = r.String(j, "lead", place, {"saw", "square", "triangle", "pulse", "bell", "none"}, s.lead);
  s.pad = r.String(j, "pad", place, {"saw", "square", "none"}, s.pad);
  s.keys = r.String(j, "keys", place, {"none", "epiano", "organ"}, s.keys);
  s.swing = r.Number(j, "swing", place, 0, 0.3, s.swing);
  s.padMode = r.String(j, "padMode", place, {"sustain", "stab"}, s.padMode);
  s.hats = r.String(j, "hats", place, {"offbeat", "sixteenths"}, s.hats);
  s.sevenths = r.Bool(j, "sevenths", place, s.sevenths);
  s.clap = r.Bool(j, "clap", place, s.clap);
  s.brightness = r.Number(j, "brightness", place, 0, 1, s.brightness);
  s.reverb = r.Number(j, "reverb", place, 0, 1, s.reverb);
  s.reverbDecay = r.Number(j, "reverbDecay", place, 0.3, 6, s.reverbDecay);
  s.delay = r.Number(j, "delay", place, 0, 1, s.delay);
  s.delayBeats = r.Number(j, "delayBeats", place, 0.125, 2, s.delayBeats);
  s.drive = r.Number(j, "drive", place, 0, 6, s.drive);
  s.leadOctave = static_cast<int>(r.Number(j, "leadOctave", place, 3, 6, s.leadOctave));
  return s;
}

}  // namespace

// Only the fields that describe the kind are set. startBar and bars stay 0 until the caller places
// the section, and drums stays true except in a break.
Section DefaultSection(SectionKind kind) {
  Section s;
  s.kind = kind;
  switch (kind) {
    case SectionKind::kIntro: s.energy = 0.3, s.energyEnd = 0.45; break;
    case SectionKind::kBuild: s.energy = 0.5, s.energyEnd = 0.75; break;
    case SectionKind::kMain: s.energy = s.energyEnd = 0.85; break;
    case SectionKind::kBreak: s.energy = s.energyEnd = 0.3, s.drums = false; break;
    case SectionKind::kOutro: s.energy = 0.55, s.energyEnd = 0.25; break;
  }
  return s;
}

// Counts four beats to the bar, as Seconds() does, so the two must change together if the metre
// ever does.
int64_t SongDesc::Frames() const { return BeatToSample(bars * 4.0, bpm); }

std::vector<Section> DefaultForm(int bars) {
  // Fixed sections first, the two main sections share the rest.
  int intro = bars >= 48 ? 8 : 4;
  int build = 4;
  int brk = bars >= 40 ? 8 : 4;
  int outro = 4;
  int rest = bars - intro - 2 * build - brk - outro;
  // Halves the rest and rounds down to whole 4-bar phrases, with a minimum of 4. At 48 bars the
  // rest is 20, so the first main gets 8 and the second 12.
  int main1 = std::max(4, (rest / 2) / 4 * 4);
  // Takes what is left over, so it need not be a multiple of 4: at 50 bars the rest is 22, split 8
  // and 14.
  int main2 = rest - main1;
  std::vector<Section> form;
  int at = 0;
  auto add = [&](SectionKind k, int n) {
    // Drops a section with no bars. At 24 bars the first main uses up the whole rest of 4, so the
    // second gets 0 and is left out.
    if (n <= 0) return;
    Section s = DefaultSection(k);
    s.startBar = at;
    s.bars = n;
    form.push_back(s);
    at += n;
  };
  add(SectionKind::kIntro, intro);
  add(SectionKind::kBuild, build);
  add(SectionKind::kMain, main1);
  add(SectionKind::kBreak, brk);
  add(SectionKind::kBuild, build);
  add(SectionKind::kMain, main2);
  add(SectionKind::kOutro, outro);
  return form;
}

// All or nothing: an exception in a later entry discards the songs already read. Songs are
// returned in file order.
std::vector<SongDesc> LoadSongs(const std::filesystem::path& path) {
  Reader r(path);
  const json root = ReadJsonFile(path);
  // The order of the tests matters, since "songs" may be indexed only once it is known to exist.
  if (!root.is_object() || !root.contains("songs") || !root["songs"].is_array())
    r.Fail("top level", "an object with an array \"songs\"");
  std::vector<SongDesc> songs;
  for (size_t i = 0; i < root["songs"].size(); ++i) {
    const json& j = root["songs"][i];
    std::string place = "songs[" + std::to_string(i) + "]";
    if (!j.is_object()) r.Fail(place, "an object");
    SongDesc s;
    s.name = r.String(j, "name", place, {}, std::nullopt);
    if (s.name.empty()) r.Fail(place + ".name", "a non-empty name");
    // Compares with the songs accepted so far, so the later of two equal names is the one
    // reported.
    for (const SongDesc& other : songs)
      if (other.name == s.name) r.Fail(place + ".name", "a name no other song has");
    // From here on messages carry the name as well as the index, which is why the name is read and
    // checked first.
    place += " (" + s.name + ")";
    s.bpm = r.Number(j, "bpm", place, 60, 200);
    s.lengthSeconds = r.Number(j, "lengthSeconds", place, 60, 150);
    // A bar lasts 240 / bpm seconds. For example, 100 s at 125 BPM is 52.08 bars, rounded to 52,
    // which really lasts 99.84 s.
    s.bars = static_cast<int>(std::lround(s.lengthSeconds * s.bpm / 240.0));
    // Rounding can push a length that passed the range check out of it: 60 s at 125 BPM is 31.25
    // bars, and 31 bars last only 59.52 s.
    if (s.Seconds() < 60.0 || s.Seconds() > 150.0)
      r.Fail(place + ".lengthSeconds", "a length that rounds to whole bars between 60 and 150 s");
    s.keyName = r.String(j, "key", place, {}, std::nullopt);
    s.key.tonic = PitchClassOf(s.keyName);
    if (s.key.tonic < 0) r.Fail(place + ".key", "a note name such as \"A\", \"F#\" or \"Bb\"");
    std::string scale = r.String(
        j, "scale", place, {"major", "minor", "dorian", "phrygian", "lydian", "mixolydian", "harmonicMinor"},
        std::nullopt);
    // The result needs no check because the list above admits only the scale names FindScale
    // knows. A new scale has to be added in both places.
    FindScale(scale, s.key.scale);
    if (!j.contains("progression") || !j["progression"].is_array() || j["progression"].empty())
      r.Fail(place + ".progression", "an array of scale degrees 1 to 7");
    // Degrees are stored 1-based as written, which is what Key's chord methods take.
    for (const json& d : j["progression"]) {
      if (!d.is_number_integer() || d.get<int>() < 1 || d.get<int>() > 7)
        r.Fail(place + ".progression", "an array of scale degrees 1 to 7");
      s.progression.push_back(d.get<int>());
    }
    s.barsPerChord = static_cast<int>(r.Number(j, "barsPerChord", place, 1, 4, 1));
    s.loop = r.Bool(j, "loop", place, false);
    if (j.contains("form")) {
      const json& f = j["form"];
      if (!f.is_array() || f.empty()) r.Fail(place + ".form", "an array of [section, bars] pairs");
      // Running bar count: it gives each section its start and at the end must equal the song's
      // length.
      int at = 0;
      for (size_t k = 0; k < f.size(); ++k) {
        std::string fp = place + ".form[" + std::to_string(k) + "]";
        const char* shape = "[section, bars] or [section, bars, energy] or [section, bars, energy, end energy], "
                            "bars at least 1, energies 0 to 1";
        // The size is tested before the elements are indexed, and the bar count must be a JSON
        // integer, so 4.0 is refused.
        if (!f[k].is_array() || f[k].size() < 2 || f[k].size() > 4 || !f[k][0].is_string() ||
            !f[k][1].is_number_integer() || f[k][1].get<int>() < 1)
          r.Fail(fp, shape);
        for (size_t e = 2; e < f[k].size(); ++e)
          if (!f[k][e].is_number() || f[k][e].get<double>() < 0.0 || f[k][e].get<double>() > 1.0) r.Fail(fp, shape);
        Section sec = DefaultSection(ParseSection(r, f[k][0].get<std::string>(), fp));
        sec.startBar = at;
        sec.bars = f[k][1].get<int>();
        // A single energy makes the section level: ["build", 4, 0.6] holds 0.6 throughout instead
        // of the usual rise from 0.5 to 0.75. A fourth element then replaces the end value alone.
        if (f[k].size() >= 3) sec.energy = sec.energyEnd = f[k][2].get<double>();
        if (f[k].size() == 4) sec.energyEnd = f[k][3].get<double>();
        s.form.push_back(sec);
        at += sec.bars;
      }
      // The sum is held against the rounded bar count, not the written seconds, so the message
      // spells out how that count came about.
      if (at != s.bars)
        r.Fail(place + ".form", "sections adding up to " + std::to_string(s.bars) + " bars (" +
                                    std::to_string(s.lengthSeconds) + " s at " + std::to_string(s.bpm) +
                                    " BPM), not " + std::to_string(at));
    } else {
      s.form = DefaultForm(s.bars);
    }
    if (j.contains("style")) s.style = ParseStyle(r, j["style"], place + ".style");
    songs.push_back(std::move(s));
  }
  return songs;
}

}  // namespace kvx::synth
