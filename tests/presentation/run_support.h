// Presentation tests that run inside a whole run (RunTest): the other tests of
// this binary leave the sound managers' Instance pointers behind when their
// worlds go, and the director reaches the menu music through its Instance.
#pragma once

#include "gameplay/run_test_support.h"
#include "presentation/menu_music.h"
#include "presentation/sound_manager.h"

namespace kvx::test {

inline void ForgetEarlierManagers() {
    MenuMusic::Instance = nullptr;
    SoundManager::Instance = nullptr;
}

} // namespace kvx::test
