#!/usr/bin/env bash
# Composes the shipped levels again from their songs, as they were made:
#
#   tools/levels/compose_levels.sh [kvx_levels binary]    (default build/tools/levels/kvx_levels)
#
# Run from the repository's top. It overwrites content/Levels/*.level but
# Level_1 (the hand-made tutorial) and Level_Intro; check and play what it
# writes (docs/levels.md). The same binary and song table give the same files.
set -euo pipefail
K=${1:-build/tools/levels/kvx_levels}
c() { "$K" compose --content content "$@" > "content/Levels/$1.level"; }
c Level_2 Song_126 Background_Desert 2 2 "#FFB23D" "Level 2: Glass Desert. House at 126 BPM over the dunes."
c Level_3 Song_136 Background_Tide 3 3 "#3DC8FF" "Level 3: Iron Tide. Breakbeat at 136 BPM on the dark sea."
c Level_4 Song_150 Background_Storm 3 4 "#B36BFF" "Level 4: Velvet Storm. Chiptune at 150 BPM under the thunderheads."
c Level_5 Song_118 Background_Garden 4 5 "#7DFFB0" "Level 5: Quartz Garden. Deep house at 118 BPM among the crystals."
c Level_6 Song_144 Background_Solar 4 6 "#FFD23D" "Level 6: Solar Drift. Synthwave at 144 BPM round a burning star."
c Level_7 Song_174 Background_Neon 5 7 "#FF3DF0" "Level 7: Circuit Rush. Drum and bass at 174 BPM through the night city."
c Level_8 Song_160 Background_Storm 5 8 "#FF6A3D" "Level 8: Final Surge. Breakbeat at 160 BPM into the eye of the storm."
c Level_1_Plus Song_120 Background_Neon 4 14 "#FF3D7F" "Level 1+: Neon Pulse, harder. Moves from the first bars."
c Level_2_Plus Song_126 Background_Desert 4 12 "#FFB23D" "Level 2+: Glass Desert, harder."
c Level_3_Plus Song_136 Background_Tide 5 13 "#3DC8FF" "Level 3+: Iron Tide, harder."
c Level_4_Plus Song_150 Background_Storm 5 14 "#B36BFF" "Level 4+: Velvet Storm, harder."
c Level_5_Plus Song_118 Background_Garden 6 15 "#7DFFB0" "Level 5+: Quartz Garden, harder."
c Level_6_Plus Song_144 Background_Solar 6 16 "#FFD23D" "Level 6+: Solar Drift, harder."
c Level_7_Plus Song_174 Background_Neon 6 17 "#FF3DF0" "Level 7+: Circuit Rush, harder."
c Level_8_Plus Song_160 Background_Storm 7 18 "#FF6A3D" "Level 8+: Final Surge, harder."
c Level_Nightmare_1 Song_144 Background_Solar 7 21 "#FFD23D" "Nightmare 1: Solar Drift at its worst."
c Level_Nightmare_2 Song_174 Background_Neon 8 22 "#FF3DF0" "Nightmare 2: Circuit Rush at its worst."
c Level_Nightmare_3 Song_160 Background_Storm 8 23 "#FF6A3D" "Nightmare 3: Final Surge at its worst."
"$K" check --content content --shipped content/Levels/Level_[1-8]*.level content/Levels/Level_Nightmare_*.level > /dev/null
