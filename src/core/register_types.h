// Registers the game core's component types, records and enums with the type registry.
#pragma once

namespace kvx {
void RegisterCoreTypes();    // also names the game's layers
void RegisterGameLayers();   // Track 8, LevelObjects 9, Decor 10, Player 11, Background 12
// Every type the game's scenes name, the engine modules' first (components
// name the types of their fields), and the level files' scene source: what
// the app registers at start-up, and what tools and benchmarks that load the
// real content need.
void RegisterAllGameTypes();
}
