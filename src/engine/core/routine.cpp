/*
 * Records in the promise what a suspended routine waits for, and logs an exception that escapes a
 * routine instead of letting it reach the resumer.
 */
#include "engine/core/routine.h"

#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/world.h"

namespace kvx {

void Routine::promise_type::unhandled_exception() {
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        Log::Error(Str("a timed routine failed: ", e.what()));
    } catch (...) {
        Log::Error("a timed routine failed with an unknown error");
    }
}

void Routine::promise_type::TimeAwaiter::await_suspend(std::coroutine_handle<>) noexcept {
    p->wait = kind;
    const Time& t = World::Get().time;
    // Two seconds awaited at time 10 on the chosen clock set `until` to 12.
    p->until = (kind == WaitKind::RealTime ? t.realtimeSinceStartup : t.time) + seconds;
}

// A null or finished operation does not suspend the routine.
bool Routine::promise_type::AsyncAwaiter::await_ready() const noexcept { return !op || op->IsDone(); }

} // namespace kvx
