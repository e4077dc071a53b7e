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

// Typed access to JSON fields for the parsers below. A missing field takes its fallback or,
// without one, throws; a field that is present but has the wrong type or range throws even if a
// fallback exists. The place argument is the path of the enclosing object, to which the key is
// added for the message.
class Reader {
 public:
  explicit Reader(std::filesystem::path file) : file_(std::move(file)) {}

  [[noreturn]] void Fail(const std::string& place, const std::string& expected) const {
    throw std::runtime_error(file_.string() + ": " + place + ": expected " + expected);
  }

  // Both bounds are inclusive. The fallback is returned without a range check, so a default has to
  // lie within lo to hi by itself.
  double Number(const json& obj, const std::string& key, const std::string& place, double lo, double hi,
                std::optional<double> fallback = std::nullopt) const {
    if (!obj.contains(key)) {
      if (fallback) return *fallback;
      Fail(place + "." + key, "a number from " + Text(lo) + " to " + Text(hi));
    }
    // The object is const, so operator[] cannot insert a missing key and must not be used on one;
    // the contains test above has to come first.
    const json& v = obj[key];
    if (!v.is_number() || v.get<double>() < lo || v.get<double>() > hi)
      Fail(place + "." + key, "a number from " + Text(lo) + " to " + Text(hi));
    return v.get<double>();
  }

  // An empty allowed list accepts any text, the empty string included, so a caller that needs
  // content checks for that itself, as LoadSongs does for the name.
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

  bool Bool(const json& obj, const std::string& key, const std::string& place, bool fallback) const {
    if (!obj.contains(key)) return fallback;
    if (!obj[key].is_boolean()) Fail(place + "." + key, "true or false");
    return obj[key].get<bool>();
  }

 private:
  static std::string Text(double v) {
    std::string s = std::to_string(v);
    // Trims the six decimals of std::to_string: 0.125000 becomes 0.125. For 60.000000 the trim
    // stops at the point, which the next line drops, so the zero of 60 survives.
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  std::filesystem::path file_;
};

SectionKind ParseSection(const Reader& r, const std::string& s, const std::string& place) {
  if (s == "intro") return SectionKind::kIntro;
  if (s == "build") return SectionKind::kBuild;
  if (s == "main") return SectionKind::kMain;
  if (s == "break") return SectionKind::kBreak;
  if (s == "outro") return SectionKind::kOutro;
  // Fail is marked noreturn, so no return value is needed after it.
  r.Fail(place, "a section: \"intro\", \"build\", \"main\", \"break\" or \"outro\"");
}

// The fallbacks are the defaults already in s, so SongStyle stays the one place that defines them.
// Keys not read here are ignored without an error.
SongStyle ParseStyle(const Reader& r, const json& j, const std::string& place) {
  SongStyle s;
  if (!j.is_object()) r.Fail(place, "an object");
  if (j.contains("kick")) {
    const json& k = j["kick"];
    std::string kp = place + ".kick";
    if (!k.is_object()) r.Fail(kp, "an object");
    s.kick.tuneHz = r.Number(k, "tuneHz", kp, 35, 90, s.kick.tuneHz);
    s.kick.decay = r.Number(k, "decay", kp, 0.05, 0.4, s.kick.decay);
    s.kick.click = r.Number(k, "click", kp, 0, 1, s.kick.click);
  }
  s.bass = r.String(j, "bass", place, {"offbeat", "rolling", "octave", "pulse"}, s.bass);
  s.arp = r.String(j, "arp", place, {"up", "down", "updown", "random"}, s.arp);
  s.arpRate = static_cast<int>(r.Number(j, "arpRate", place, 8, 16, s.arpRate));
  // The range check alone would let values between the two rates through, such as 12.
  if (s.arpRate != 8 && s.arpRate != 16) r.Fail(place + ".arpRate", "8 or 16");
  s.arpWave = r.String(j, "arpWave", place, {"square", "saw", "triangle"}, s.arpWave);
  s.lead = r.String(j, "lead", place, {"saw", "square", "triangle", "none"}, s.lead);
  s.pad = r.String(j, "pad", place, {"saw", "square"}, s.pad);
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

int64_t SongDesc::Frames() const { return BeatToSample(bars * 4.0, bpm); }

// Worked example: 48 bars give intro 8, build 4, main 8, break 8, build 4, main 12, outro 4.
std::vector<Section> DefaultForm(int bars) {
  // Fixed sections first, the two main sections share the rest.
  int intro = bars >= 48 ? 8 : 4;
  int build = 4;
  int brk = bars >= 40 ? 8 : 4;
  int outro = 4;
  int rest = bars - intro - 2 * build - brk - outro;
  // Half the rest, rounded down to a 4-bar phrase but at least 4. The second main takes what is
  // left, including bars that fill no phrase: 50 bars leave a rest of 22, split into 8 and 14.
  int main1 = std::max(4, (rest / 2) / 4 * 4);
  int main2 = rest - main1;
  std::vector<Section> form;
  int at = 0;
  auto add = [&](SectionKind k, int n) {
    // An empty section is left out: with 24 bars the rest is 4, the first main takes it all and
    // the second gets 0.
    if (n <= 0) return;
    form.push_back({k, at, n});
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

std::vector<SongDesc> LoadSongs(const std::filesystem::path& path) {
  Reader r(path);
  const json root = ReadJsonFile(path);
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
    // Compares with the songs already accepted, so of two equal names the later entry is the one
    // reported.
    for (const SongDesc& other : songs)
      if (other.name == s.name) r.Fail(place + ".name", "a name no other song has");
    // From here on messages carry the name as well as the index. This waits until the name has
    // been checked.
    place += " (" + s.name + ")";
    s.bpm = r.Number(j, "bpm", place, 60, 200);
    s.lengthSeconds = r.Number(j, "lengthSeconds", place, 60, 120);
    // A bar is 4 beats of 60 / bpm seconds, hence 240 / bpm seconds per bar: 90 s at 128 BPM is 48
    // bars.
    s.bars = static_cast<int>(std::lround(s.lengthSeconds * s.bpm / 240.0));
    // Rounding can push a permitted length over a limit: 60 s at 125 BPM is 31.25 bars, which
    // becomes 31 bars or 59.52 s and is rejected.
    if (s.Seconds() < 60.0 || s.Seconds() > 120.0)
      r.Fail(place + ".lengthSeconds", "a length that rounds to whole bars between 60 and 120 s");
    s.keyName = r.String(j, "key", place, {}, std::nullopt);
    // PitchClassOf returns -1 for a name it cannot read, which the next line turns into an error.
    s.key.tonic = PitchClassOf(s.keyName);
    if (s.key.tonic < 0) r.Fail(place + ".key", "a note name such as \"A\", \"F#\" or \"Bb\"");
    std::string scale = r.String(
        j, "scale", place, {"major", "minor", "dorian", "phrygian", "lydian", "mixolydian", "harmonicMinor"},
        std::nullopt);
    // The result needs no check because String has just limited the name to the seven that
    // FindScale knows. A scale added to one list must be added to the other.
    FindScale(scale, s.key.scale);
    if (!j.contains("progression") || !j["progression"].is_array() || j["progression"].empty())
      r.Fail(place + ".progression", "an array of scale degrees 1 to 7");
    for (const json& d : j["progression"]) {
      // Degrees stay 1-based here; Key::ChordDegrees subtracts the 1. A number written as 1.0 is
      // refused because JSON parsing makes it a float.
      if (!d.is_number_integer() || d.get<int>() < 1 || d.get<int>() > 7)
        r.Fail(place + ".progression", "an array of scale degrees 1 to 7");
      s.progression.push_back(d.get<int>());
    }
    s.barsPerChord = static_cast<int>(r.Number(j, "barsPerChord", place, 1, 4, 1));
    s.loop = r.Bool(j, "loop", place, false);
    if (j.contains("form")) {
      const json& f = j["form"];
      if (!f.is_array() || f.empty()) r.Fail(place + ".form", "an array of [section, bars] pairs");
      int at = 0;
      for (size_t k = 0; k < f.size(); ++k) {
        std::string fp = place + ".form[" + std::to_string(k) + "]";
        // The order matters: array, size and element types are tested before get<int> reads the
        // bar count.
        if (!f[k].is_array() || f[k].size() != 2 || !f[k][0].is_string() || !f[k][1].is_number_integer() ||
            f[k][1].get<int>() < 1)
          r.Fail(fp, "a pair [section, bars] with bars of at least 1");
        int n = f[k][1].get<int>();
        // Start bars are the running sum of the earlier lengths, so sections follow one another
        // without gaps or overlaps.
        s.form.push_back({ParseSection(r, f[k][0].get<std::string>(), fp), at, n});
        at += n;
      }
      // The sum is compared with the rounded bar count, not with the length as written, so the
      // form covers the song exactly.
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
