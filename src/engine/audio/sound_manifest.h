// SoundManifest: the named sounds of the audio manager, read from the
// generated content's "Sound/sounds.json":
//
//   { "format": 1, "sampleRate": 48000,
//     "sounds": [ { "name": "sfx_jump",
//                   "files": ["Sound/Effects/sfx_jump_1.wav", ...],   one per variation
//                   "volume": 0.7,                                     0..1
//                   "pitchMin": 0.96, "pitchMax": 1.04,                rate drawn per play
//                   "maxInstances": 2,                                 0: no cap
//                   "description": "..." } ],                          optional, for designers
//     "music": [ ... ] }                                               songs; not read here
//
// A file that breaks these rules is refused whole, with one message naming
// the file, the place and what was expected.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvx {

struct SoundDef {
    std::string name;
    std::vector<std::string> files;   // resource paths, one per variation
    float volume = 1.0f;
    float pitchMin = 1.0f;
    float pitchMax = 1.0f;
    int maxInstances = 1;
};

// Parses manifest text; `where` names the file in messages. False with *error on a bad file.
bool ReadSoundManifest(std::string_view text, std::string_view where, std::vector<SoundDef>* out, std::string* error);

} // namespace kvx
