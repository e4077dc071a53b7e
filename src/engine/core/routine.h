// Routine: a timed routine, written as a C++20 coroutine that waits inside
// the main loop (no threads).
//
//   Routine Blink(Component* self) {
//       co_await WaitSeconds{1.0f};        // scaled game time
//       co_await WaitRealSeconds{0.5f};    // real time, runs while paused
//       co_await WaitEndOfFrame{};         // after rendering, before the next frame
//       co_await NextFrame{};              // the next frame's routine step
//       co_await someAsyncOperation;       // a scene load or unload
//   }
//   component->StartRoutine(Blink(component));
//
// Routines resume after all Update calls of a frame (end-of-frame waits after
// rendering). Starting one allocates its frame once; waiting allocates nothing.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>

namespace kvx {

class AsyncOperation;

enum class WaitKind { None, NextFrame, ScaledTime, RealTime, EndOfFrame, Async };

struct WaitSeconds { float seconds; };
struct WaitRealSeconds { float seconds; };
struct WaitEndOfFrame {};
struct NextFrame {};

class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0.0;                      // for time waits
        uint64_t suspendFrame = 0;               // frame of the last suspension
        std::shared_ptr<AsyncOperation> op;      // for async waits

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();              // logs and ends the routine

        struct TimeAwaiter {
            promise_type* p;
            WaitKind kind;
            float seconds;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) noexcept;
            void await_resume() const noexcept {}
        };
        struct SimpleAwaiter {
            promise_type* p;
            WaitKind kind;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) noexcept { p->wait = kind; }
            void await_resume() const noexcept {}
        };
        struct AsyncAwaiter {
            promise_type* p;
            std::shared_ptr<AsyncOperation> op;
            bool await_ready() const noexcept;
            void await_suspend(std::coroutine_handle<>) noexcept { p->wait = WaitKind::Async; p->op = op; }
            void await_resume() const noexcept {}
        };

        TimeAwaiter await_transform(WaitSeconds w) { return {this, WaitKind::ScaledTime, w.seconds}; }
        TimeAwaiter await_transform(WaitRealSeconds w) { return {this, WaitKind::RealTime, w.seconds}; }
        SimpleAwaiter await_transform(WaitEndOfFrame) { return {this, WaitKind::EndOfFrame}; }
        SimpleAwaiter await_transform(NextFrame) { return {this, WaitKind::NextFrame}; }
        AsyncAwaiter await_transform(std::shared_ptr<AsyncOperation> op) { return {this, std::move(op)}; }
    };

    Routine() = default;
    explicit Routine(std::coroutine_handle<promise_type> h) : handle(h) {}
    Routine(Routine&& o) noexcept : handle(o.handle) { o.handle = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle) handle.destroy();
            handle = o.handle;
            o.handle = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (handle) handle.destroy();
    }

    bool Done() const { return !handle || handle.done(); }
    std::coroutine_handle<promise_type> Release() {
        auto h = handle;
        handle = {};
        return h;
    }

private:
    std::coroutine_handle<promise_type> handle;
};

} // namespace kvx
