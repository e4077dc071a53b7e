// IRatingPrompt: the "rate this game" prompt. The game sets its texts (in the
// player's language) and asks for it; the service decides by its rules
// whether it may be shown, and the game's dialog reports the player's answer.
//
// ShowRequested is raised inside RequestShow (on the main thread, where the
// game asks). One prompt at a time: once it has been raised, further requests
// are refused until Answer. Closing the dialog without a choice counts as
// Later.
#pragma once

#include "engine/core/event.h"

#include <string>

namespace kvx {

struct RatingPromptTexts {
    std::string title;
    std::string message;
    std::string rate;    // button: rate now
    std::string never;   // button: don't ask again
    std::string later;   // button: remind me later
};

enum class RatingChoice { Rate = 0, Never = 1, Later = 2 };

class IRatingPrompt {
public:
    virtual ~IRatingPrompt() = default;

    virtual void SetTexts(const RatingPromptTexts& texts) = 0;
    virtual const RatingPromptTexts& Texts() const = 0;

    virtual bool ShouldShow(bool force) const = 0;   // force: yes whatever the rules say
    virtual bool RequestShow(bool force) = 0;        // when ShouldShow and none is open: raises ShowRequested, true
    virtual void Answer(RatingChoice choice) = 0;    // the open prompt's answer
    virtual bool IsShowing() const = 0;              // a prompt waits for its answer
    virtual bool HasRatedVersion() const = 0;        // rated or declined this version: never asked again for it

    Event<const RatingPromptTexts&> ShowRequested;   // the game's dialog opens on it
};

} // namespace kvx
