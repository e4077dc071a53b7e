/*
 * Gives each Object a slot in one table on construction and takes it back on destruction. Freed
 * slots are reused, last freed first, and the generation tells an old id from a new one.
 */
#include "engine/core/object.h"

#include <vector>

namespace kvx {

namespace {

struct Slot {
    Object* object = nullptr;
    uint32_t generation = 1;
};

// Slot 0 is reserved so that a zero id is null.
struct ObjectTable {
    std::vector<Slot> slots{Slot{}};
    std::vector<uint32_t> freeSlots;
    size_t live = 0;
};

ObjectTable& Table() {
    static ObjectTable t;
    return t;
}

} // namespace

Object::Object() {
    ObjectTable& t = Table();
    uint32_t index;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(t.slots.size());
        t.slots.push_back(Slot{});
    }
    t.slots[index].object = this;
    id = ObjectId{index, t.slots[index].generation};
    ++t.live;
}

Object::~Object() {
    ObjectTable& t = Table();
    Slot& s = t.slots[id.index];
    s.object = nullptr;
    // When the object with id {5, 1} dies, slot 5 moves to generation 2; its next object gets {5,
    // 2}, so Find({5, 1}) stays null.
    ++s.generation;
    t.freeSlots.push_back(id.index);
    --t.live;
}

Object* Object::Find(ObjectId id) {
    const ObjectTable& t = Table();
    if (id.index == 0 || id.index >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[id.index];
    return s.generation == id.generation ? s.object : nullptr;
}

size_t Object::LiveCount() { return Table().live; }

} // namespace kvx
