/*
 * Places the glare ahead of its target, turns it the same way, then sweeps a sphere back and
 * passes the result to the animator. The steps run in that order because the sweep starts from the
 * new position.
 */
#include "presentation/glare.h"

#include "engine/animation/animator.h"
#include "engine/core/transform.h"
#include "engine/physics/physics_world.h"

namespace kvx {

void Glare::FixedUpdate() {
    Transform* self = GetTransform();
    Transform* target = targetTransform.Get();
    if (!self || !target) return;
    // The glare stays far ahead of the camera, at its own height and side.
    const glm::vec3 targetPos = target->Position();
    const glm::vec3 own = self->Position();
    self->SetPosition({own.x, own.y, targetPos.z + 80.0f});
    self->SetRotation(target->Rotation());

    const glm::vec3 from = self->Position();
    const glm::vec3 toTarget = targetPos - from;
    const float distance = glm::length(toTarget);
    int hitCount = 0;
    if (distance > 1e-4f) {
        // The sweep ends short of the target: at a distance of 80 the sphere's centre travels 79.5
        // and its front reaches 79.8.
        hitCount = Physics::SphereCastNonAlloc(from, 0.3f, toTarget / distance, hits.data(), static_cast<int>(hits.size()),
                                               distance - 0.5f, static_cast<uint32_t>(layerMask));
    }
    if (Animator* a = animator.Get()) a->SetBool("Active", hitCount == 0);
}

// X and y last, but the next FixedUpdate with a target replaces z.
void Glare::SetNewPos(glm::vec3 position) { GetTransform()->SetPosition(position); }

void Glare::RegisterType(TypeBuilder<Glare>& t) {
    t.Field("animator", &Glare::animator);
    t.Field("layerMask", &Glare::layerMask);
    t.Field("targetTransform", &Glare::targetTransform);
}

} // namespace kvx
