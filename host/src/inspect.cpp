// World::Setup: a vessel's set-up copied out of the host's records, so tests
// and the runner can check what a module declared without seeing host/src.
#include "internal.h"

namespace host {

namespace {

// A null thruster becomes -1, which can't be confused with index 0, the first thruster.
int ThrusterIndex(const Thruster* t) { return t ? t->index : -1; }

// The braces fill AttachmentSetup by position, so this order must match its field order. The
// handle is the host's own record pointer, and the mate is left out.
VesselSetup::AttachmentSetup CopyAttachment(Attachment* a) {
    return {a, a->pos, a->dir, a->rot, a->id, a->loose};
}

}  // namespace

// Looks up a live vessel and throws HostError when there is none. Numbers and strings are copied,
// but handles point into records the vessel owns and must not be used once those are gone.
VesselSetup World::Setup(OBJHANDLE h) const {
    const VesselRec* v = impl_->AsVessel(h);
    if (!v) {
        // A tombstone still has its name, which makes the message useful.
        const VesselRec* gone = impl_->AsAnyVessel(h);
        throw HostError(gone ? "setup: vessel " + gone->name + " was deleted" : "setup: no such vessel");
    }
    VesselSetup s;
    s.name = v->name;
    s.className = v->className;
    s.size = v->size;
    s.emptyMass = v->emptyMass;
    s.pmi = v->pmi;
    s.crossSections = v->crossSections;
    s.rotDrag = v->rotDrag;
    s.touchdown = v->touchdown;
    s.clipRadius = v->clipRadius;
    s.cameraOffset = v->cameraOffset;
    s.transponderEnabled = v->transponder;
    s.transponderChannel = v->transponderChannel;

    // Only capacity and efficiency are taken, not the mass now in the tank, so burning propellant
    // leaves this part of the result unchanged.
    for (const auto& p : v->tanks) s.tanks.push_back({p.get(), p->maxMass, p->efficiency});
    for (const auto& t : v->thrusters) {
        VesselSetup::ThrusterSetup ts;
        ts.handle = t.get();
        ts.pos = t->pos;
        ts.dir = t->dir;
        ts.maxThrust0 = t->max0;
        ts.isp0 = t->isp0;
        ts.ispRef = t->ispRef;
        ts.pRef = t->pRef;
        // The tank is given as its index, with -1 for a thruster connected to none.
        ts.tank = t->tank ? t->tank->index : -1;
        s.thrusters.push_back(ts);
    }
    for (const auto& g : v->groups) {
        VesselSetup::GroupSetup gs;
        gs.handle = g.get();
        gs.type = g->type;
        // Group members become indices in the group's own order: pointers to thrusters 2 and 0
        // give {2, 0}.
        for (const Thruster* t : g->th) gs.thrusters.push_back(ThrusterIndex(t));
        s.groups.push_back(std::move(gs));
    }
    for (const auto& d : v->docks) s.docks.push_back({d.get(), d->pos, d->dir, d->rot, d->ids, d->channel});
    for (const auto& a : v->attachParent) s.parentAttachments.push_back(CopyAttachment(a.get()));
    for (const auto& a : v->attachChild) s.childAttachments.push_back(CopyAttachment(a.get()));
    for (const auto& a : v->airfoils) {
        VesselSetup::AirfoilSetup as;
        as.handle = a.get();
        // Any align value other than LIFT_HORIZONTAL is reported as LIFT_VERTICAL.
        as.orientation = a->align == LIFT_HORIZONTAL ? LIFT_HORIZONTAL : LIFT_VERTICAL;
        as.ref = a->ref;
        as.coeffFunc = a->cf;
        as.context = a->context;
        as.chord = a->c;
        as.area = a->S;
        as.aspectRatio = a->A;
        s.airfoils.push_back(as);
    }
    for (const auto& e : v->exhausts) {
        VesselSetup::ExhaustSetup es;
        es.thruster = ThrusterIndex(e->th);
        es.length = e->lscale;
        es.width = e->wscale;
        es.customPlacement = e->custom;
        // Position and direction are copied even when custom is false, so read them together with
        // customPlacement.
        es.pos = e->pos;
        es.dir = e->dir;
        s.exhausts.push_back(es);
    }
    for (const auto& e : v->streams) {
        VesselSetup::StreamSetup ss;
        ss.handle = e.get();
        ss.thruster = ThrusterIndex(e->th);
        ss.pos = e->pos;
        // Without a spec from the module, ss.spec keeps its default.
        if (e->hasSpec) ss.spec = e->spec;
        s.streams.push_back(ss);
    }
    for (const MeshEntry& m : v->meshes) s.meshes.push_back({m.name, m.ofs, m.visMode});
    for (const Animation& a : v->animations) {
        VesselSetup::AnimationSetup as;
        // The initial state is reported, not the current one, so a running animation does not
        // alter the result.
        as.initialState = a.initial;
        // The parent is a component pointer like the handle in the first field, so comparing the
        // two recovers the nesting.
        for (AnimationComponent* c : a.components)
            as.components.push_back({c, c->state0, c->state1, c->trans, c->parent});
        s.animations.push_back(std::move(as));
    }
    return s;
}

}  // namespace host
