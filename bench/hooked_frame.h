// One frame as World::Frame runs it (every vessel's pre-step, the physics
// step, every vessel's post-step, deletions), with hooks around the parts a
// benchmark measures: around(vessel, start) brackets each vessel's callback,
// aroundPhysics(start) the physics step; start is true before, false after.
#pragma once

#include <vector>

#include "internal.h"

namespace bench {

template <typename AroundCallback, typename AroundPhysics>
void HookedFrame(host::World::Impl& w, AroundCallback&& around, AroundPhysics&& aroundPhysics) {
    const double dt = w.step * w.accel;
    w.lastDt = dt;
    w.inFrame = true;
    std::vector<host::VesselRec*>& list = w.frameList;
    list.clear();
    for (auto& v : w.vessels)
        if (v->alive) list.push_back(v.get());
    const double t0 = w.simt, mjd0 = w.MJD();
    for (host::VesselRec* v : list) {
        if (!v->alive || !v->iface) continue;
        around(v->iface, true);
        v->iface->clbkPreStep(t0, dt, mjd0);
        around(v->iface, false);
    }
    aroundPhysics(true);
    w.PhysicsStep(dt);
    aroundPhysics(false);
    ++w.frames;
    const double t1 = w.simt, mjd1 = w.MJD();
    for (host::VesselRec* v : list) {
        if (!v->alive || !v->iface) continue;
        around(v->iface, true);
        v->iface->clbkPostStep(t1, dt, mjd1);
        around(v->iface, false);
    }
    w.inFrame = false;
    w.ProcessDeletions();
}

}  // namespace bench
