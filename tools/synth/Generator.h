// Making every sound and song of the game into a content folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Effects.h"
#include "Song.h"

namespace kvx::synth {

struct GenerateOptions {
  std::filesystem::path out;        // the generated content root
  std::filesystem::path content;    // the folder holding songs.json and sounds.json
  uint64_t seed = 1;
  std::string only;                 // make just this sound or song ("" = all)
  int jobs = 0;                     // threads; 0 = one per core, at most 8
  double oggQuality = 0.4;          // Vorbis quality 0 to 1
  bool quiet = false;
};

struct GenerateResult {
  std::vector<std::string> written;  // files, relative to the content root
  std::vector<std::string> notes;    // one line per song: stats of the written file
};

// Writes Sound/Effects/*.wav, Sound/Music/*.ogg and Sound/sounds.json.
// Throws with a clear message on bad content or a failed write.
GenerateResult Generate(const GenerateOptions& options);

// The manifest the engine's audio manager reads (Sound/sounds.json).
std::string ManifestJson(const std::vector<SoundDesc>& sounds, const std::vector<SongDesc>& songs);

// Checks the files of a generated content root: every file of the manifest
// is there, 48 kHz, below -1 dBFS with no clipped samples and no DC, and
// every song holds its tempo with a transient on every beat. Returns one
// line per problem; empty when all is well. `report` receives one line per
// checked file.
std::vector<std::string> Verify(const std::filesystem::path& root, std::vector<std::string>* report);

// A stable 32-bit number for a name under a seed (Ogg stream serials).
uint32_t SerialOf(const std::string& name, uint64_t seed);

}  // namespace kvx::synth
