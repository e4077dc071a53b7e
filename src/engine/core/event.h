// Event<Args...>: a multicast callback.
//
// Handlers run in the order they were added. While the event is being
// raised (also recursively), a handler added is not called until the next
// Raise, and a handler removed is not called any more, even if it had not
// yet been reached. Raise allocates nothing; Add may allocate.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kvx {

using EventHandle = uint64_t;   // 0 is never a valid handle

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    EventHandle Add(Handler handler) {
        EventHandle h = ++lastHandle;
        entries.push_back(std::make_unique<Entry>(Entry{h, std::move(handler)}));
        return h;
    }

    // Removes one handler by its handle; false if it was not there.
    bool Remove(EventHandle handle) {
        for (auto& e : entries) {
            if (e->handle == handle) {
                e->handle = 0;
                dirty = true;
                if (depth == 0) Compact();
                return true;
            }
        }
        return false;
    }

    void Clear() {
        for (auto& e : entries) e->handle = 0;
        dirty = true;
        if (depth == 0) Compact();
    }

    // Calls every handler present when the raise began and still present when reached.
    void Raise(Args... args) {
        const size_t count = entries.size();
        ++depth;
        for (size_t i = 0; i < count; ++i) {
            // Entries live on the heap, so a handler added during this call
            // may grow the vector without moving the function being run.
            Entry* e = entries[i].get();
            if (e->handle != 0) e->fn(args...);
        }
        if (--depth == 0 && dirty) Compact();
    }

    size_t Count() const {
        size_t n = 0;
        for (const auto& e : entries) n += e->handle != 0;
        return n;
    }
    bool Empty() const { return Count() == 0; }

private:
    struct Entry {
        EventHandle handle;
        Handler fn;
    };

    void Compact() {
        std::erase_if(entries, [](const std::unique_ptr<Entry>& e) { return e->handle == 0; });
        dirty = false;
    }

    std::vector<std::unique_ptr<Entry>> entries;
    EventHandle lastHandle = 0;
    int depth = 0;
    bool dirty = false;
};

} // namespace kvx
