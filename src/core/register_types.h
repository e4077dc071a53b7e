// Registers the game core's component types, records and enums with the type registry.
#pragma once

namespace kvx {
void RegisterCoreTypes();    // also names the game's layers
void RegisterGameLayers();   // Track 8, LevelObjects 9, Decor 10, Player 11, Background 12
}
