/*
 * Turns scale degrees into pitch classes and those into playable MIDI notes. A Key stacks thirds
 * as 0-based degrees, Semitone maps them through the scale table, and the tonic is added modulo
 * 12. VoiceChord then picks octaves by trying the combinations and keeping the cheapest. Passing
 * its last result back in as previous is what links one chord to the next. Nothing is stored
 * between calls.
 */
#include "Theory.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace kvx::synth {

// On an unknown name out is left untouched.
bool FindScale(const std::string& name, Scale& out) {
  static const std::array<Scale, 7> kScales = {{
      {"major", {0, 2, 4, 5, 7, 9, 11}},
      {"minor", {0, 2, 3, 5, 7, 8, 10}},
      {"dorian", {0, 2, 3, 5, 7, 9, 10}},
      {"phrygian", {0, 1, 3, 5, 7, 8, 10}},
      {"lydian", {0, 2, 4, 6, 7, 9, 11}},
      {"mixolydian", {0, 2, 4, 5, 7, 9, 10}},
      {"harmonicMinor", {0, 2, 3, 5, 7, 8, 11}},
  }};
  for (const Scale& s : kScales) {
    if (s.name == name) {
      out = s;
      return true;
    }
  }
  return false;
}

int PitchClassOf(const std::string& noteName) {
  if (noteName.empty()) return -1;
  static const int kNatural[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  char letter = noteName[0];
  if (letter >= 'a' && letter <= 'g') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'G') return -1;
  int pc = kNatural[letter - 'A'];
  // Accidentals add up, and a b counts as a flat only after the first letter: "bb" is 11 - 1 = 10.
  for (size_t i = 1; i < noteName.size(); ++i) {
    if (noteName[i] == '#') ++pc;
    else if (noteName[i] == 'b') --pc;
    else return -1;
  }
  return ((pc % 12) + 12) % 12;
}

int Key::Semitone(int degree) const {
  // Division rounds down for negative degrees too, keeping the index in 0 to 6. Degree -1 gives
  // octave -1 and index 6, in minor -12 + 10 = -2.
  int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
  int index = degree - octave * 7;
  return octave * 12 + scale.steps[static_cast<size_t>(index)];
}

std::vector<int> Key::ChordDegrees(int chordDegree, bool seventh) const {
  int root = chordDegree - 1;
  std::vector<int> d = {root, root + 2, root + 4};
  if (seventh) d.push_back(root + 6);
  return d;
}

std::vector<int> Key::ChordPitchClasses(int chordDegree, bool seventh) const {
  std::vector<int> pcs;
  for (int d : ChordDegrees(chordDegree, seventh)) pcs.push_back(((tonic + Semitone(d)) % 12 + 12) % 12);
  return pcs;
}

int PlaceInRange(int pc, int lo) {
  // The second modulo handles pc below lo: pc 0 with lo 57 gives -9, then 3, so note 60.
  int n = lo + ((pc - lo) % 12 + 12) % 12;
  return n;
}

std::vector<int> VoiceChord(const std::vector<int>& pitchClasses, const std::vector<int>& previous, int lo, int hi,
                            int centre) {
  // Every way of placing each pitch class once in the range; at most 3
  // octaves each, so a four-note chord has under a hundred candidates.
  std::vector<std::vector<int>> options;
  for (int pc : pitchClasses) {
    std::vector<int> notes;
    // hi must be at least lo + 11, so that each pitch class has a note to pick.
    for (int n = PlaceInRange(pc, lo); n <= hi; n += 12) notes.push_back(n);
    options.push_back(notes);
  }
  std::vector<int> best;
  double bestCost = std::numeric_limits<double>::max();
  std::vector<size_t> pick(options.size(), 0);
  for (;;) {
    std::vector<int> v;
    for (size_t i = 0; i < options.size(); ++i) v.push_back(options[i][pick[i]]);
    std::sort(v.begin(), v.end());
    double cost = 0.0;
    // Sorted voices are compared lowest to lowest, so previous must be ascending. A change of
    // chord size falls back to the centre.
    if (previous.size() == v.size()) {
      for (size_t i = 0; i < v.size(); ++i) cost += std::abs(v[i] - previous[i]);
    } else {
      double mean = 0.0;
      for (int n : v) mean += n;
      cost += std::abs(mean / static_cast<double>(v.size()) - centre) * 2.0;
    }
    for (size_t i = 1; i < v.size(); ++i) {
      int gap = v[i] - v[i - 1];
      if (gap < 3) cost += 6.0;  // seconds sound muddy in a pad
    }
    if (v.back() - v.front() > 14) cost += 8.0;
    if (cost < bestCost) {
      bestCost = cost;
      best = v;
    }
    // Counts pick up like an odometer: a wheel that wraps to 0 carries into the next, and a carry
    // past the last ends the search.
    size_t i = 0;
    while (i < pick.size() && ++pick[i] == options[i].size()) pick[i++] = 0;
    if (i == pick.size()) break;
  }
  return best;
}

}  // namespace kvx::synth
