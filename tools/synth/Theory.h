// Keys, scales, diatonic chords and voicings.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace kvx::synth {

struct Scale {
  std::string name;
  std::array<int, 7> steps{};  // semitones above the tonic of each degree
};

// "major", "minor", "dorian", "phrygian", "lydian", "mixolydian",
// "harmonicMinor". Returns false for an unknown name.
bool FindScale(const std::string& name, Scale& out);

// Pitch class 0 to 11 of a note name such as "A", "F#" or "Bb"; -1 if unknown.
int PitchClassOf(const std::string& noteName);

// A key: tonic pitch class and scale. Degrees are 0-based and may run past
// 6 or below 0 (degree 7 is the tonic an octave up).
struct Key {
  int tonic = 9;  // A
  Scale scale;

  // Semitones of a degree above the tonic (negative below it).
  int Semitone(int degree) const;
  // The chord on a 1-based scale degree: its degrees, stacked in thirds.
  std::vector<int> ChordDegrees(int chordDegree, bool seventh) const;
  // Pitch classes of those degrees.
  std::vector<int> ChordPitchClasses(int chordDegree, bool seventh) const;
};

// The MIDI note of pitch class `pc` in [lo, lo + 12).
int PlaceInRange(int pc, int lo);

// Voices a chord's pitch classes within [lo, hi], one note each, moving as
// little as possible from `previous` (or centred on `centre` when there is
// no previous chord) and avoiding clusters. Notes come back ascending.
std::vector<int> VoiceChord(const std::vector<int>& pitchClasses, const std::vector<int>& previous, int lo, int hi,
                            int centre);

}  // namespace kvx::synth
