// Sound effects: what content/audio/sounds.json says about each named sound,
// and the recipe that synthesises it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvx::synth {

// One named sound of the audio manager.
struct SoundDesc {
  std::string name;           // "sfx_jump"
  int variations = 1;         // files; the engine picks one at random per play
  double volume = 1.0;        // 0 to 1
  double pitchMin = 1.0;      // playback rate drawn from [pitchMin, pitchMax] per play
  double pitchMax = 1.0;
  int maxInstances = 1;       // at most this many playing at once; the oldest stops
  double loopSeconds = 0.0;   // > 0: made to loop, exactly this long (never trimmed)
  std::string description;    // what it accompanies, for designers

  // File of variation i (0-based), relative to the content root.
  std::string FileOf(int i) const;
};

// Reads every sound of a sounds.json file; every name must have a recipe.
std::vector<SoundDesc> LoadSounds(const std::filesystem::path& path);

// Names that have a recipe.
std::vector<std::string> EffectRecipes();

// Every variation of a sound, mono at 48 kHz. Variations are matched in
// loudness and the set is scaled so that its loudest peak is -1.5 dBFS.
std::vector<std::vector<float>> RenderEffect(const SoundDesc& sound, uint64_t seed);

}  // namespace kvx::synth
