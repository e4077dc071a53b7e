// Registers every type the game's scenes name with the type registry.
#pragma once

namespace kvx {
// The engine modules' types first (components name the types of their
// fields), then the game's libraries bottom up, and the level files' scene
// source: what the app registers at start-up, and what tools, tests and
// benchmarks that load the real content need.
void RegisterAllGameTypes();
}
