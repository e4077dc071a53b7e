// Object and Ref<T>: identity and weak handles.
//
// Every engine object (scene objects, components) takes a slot in one object
// table. A Ref<T> stores the slot index and its generation; it reads as null
// once the object is gone, so nobody but the owner holds a raw pointer that can
// dangle. Lookup is one bounds check and one compare: O(1), no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace kvx {

struct ObjectId {
    uint32_t index = 0;        // 0 is the null slot
    uint32_t generation = 0;
    bool operator==(const ObjectId&) const = default;
    explicit operator bool() const { return index != 0; }
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectId Id() const { return id; }

    static Object* Find(ObjectId id);     // null when the slot is free or reused
    static size_t LiveCount();            // objects alive now, for tests and stats

private:
    ObjectId id;
};

template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : id(object ? static_cast<const Object*>(object)->Id() : ObjectId{}) {}
    template <typename U, typename = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& other) : Ref(other.Get()) {}

    // Only ever built from a T*, so the table's Object* is known to be a T.
    T* Get() const { return static_cast<T*>(Object::Find(id)); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return id == o.id; }
    bool operator==(const T* p) const { return Get() == p; }

    ObjectId Id() const { return id; }
    void Reset() { id = {}; }

private:
    ObjectId id;
};

} // namespace kvx
