#include "gameplay/pool_object.h"

#include "core/level_manager.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "gameplay/level_decore.h"
#include "gameplay/player.h"

namespace kvx {

void PoolObject::Setup() {
    Transform* t = GetTransform();
    objectRoot = t->Parent();
    startRot = t->Rotation();
    startScale = t->LocalScale();
}

void PoolObject::Restart() {
    Transform* root = objectRoot.Get();
    if (!root) return;   // never set up (or its pool is gone): nothing to go back to
    Transform* t = GetTransform();
    // Back under the root first, then the pose: the start rotation and scale
    // hold exactly whatever parent the instance was lent to.
    t->SetParent(root);
    t->SetRotation(startRot);
    t->SetLocalScale(startScale);
    Owner()->SetActive(false);
}

void PoolObject_ShakeTrigger::Setup() {
    PoolObject::Setup();
    if (SphereCollider* c = sphereCollider.Get()) c->radius = radius;
}

void PoolObject_ShakeTrigger::Update() {
    const LevelManager* levels = LevelManager::Instance;
    const Player* player = levels ? levels->player.Get() : nullptr;
    const Transform* runner = player && player->followRoot ? player->followRoot.Get() : nullptr;
    if (runner && GetTransform()->Position().z < runner->Position().z - releaseBehind) Restart();
}

void PoolObject_ShakeTrigger::RegisterType(TypeBuilder<PoolObject_ShakeTrigger>& t) {
    t.Field("radius", &PoolObject_ShakeTrigger::radius);
    t.Field("releaseBehind", &PoolObject_ShakeTrigger::releaseBehind);
    t.Field("sphereCollider", &PoolObject_ShakeTrigger::sphereCollider);
}

void PoolObject_Laser::RegisterType(TypeBuilder<PoolObject_Laser>& t) { t.Field("laser", &PoolObject_Laser::laser); }

} // namespace kvx
