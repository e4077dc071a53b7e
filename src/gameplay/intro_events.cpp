/*
 * Passes three events of the intro on to the IntroQualityChecker found by path in the world. Each
 * call looks the checker up, counts the event in forwarded and then calls the checker's matching
 * method; with no checker the event is dropped after a log line and is not counted.
 */
#include "gameplay/intro_events.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "presentation/quality.h"

namespace kvx {

IntroQualityChecker* IntroEvents::Checker() {
    // Found afresh for each event: a pointer kept from an earlier one could outlive the checker.
    SceneObject* o = World::Get().Find(checkerPath);
    IntroQualityChecker* checker = o ? o->GetComponent<IntroQualityChecker>() : nullptr;
    // The checker removes itself once the intro has been watched; then there is nothing to tell.
    if (!checker) Log::Info(Str("IntroEvents: no IntroQualityChecker at '", checkerPath, "'"));
    return checker;
}

void IntroEvents::Finished() {
    if (IntroQualityChecker* c = Checker()) {
        ++forwarded;
        c->Finished();
    }
}

void IntroEvents::FadeOut() {
    if (IntroQualityChecker* c = Checker()) {
        ++forwarded;
        c->FadeOut();
    }
}

void IntroEvents::ResetTimer(std::string args) {
    if (IntroQualityChecker* c = Checker()) {
        ++forwarded;
        c->ResetTimerText(std::move(args));
    }
}

void IntroEvents::RegisterType(TypeBuilder<IntroEvents>& t) {
    t.Field("checkerPath", &IntroEvents::checkerPath).Field("forwarded", &IntroEvents::forwarded);
    t.Method("Finished", &IntroEvents::Finished).Method("FadeOut", &IntroEvents::FadeOut);
    t.Method("ResetTimer", &IntroEvents::ResetTimer);
}

} // namespace kvx
