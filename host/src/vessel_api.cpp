// The VESSEL interface: every operation a module calls on a vessel.
// Handles of thrusters, tanks, docks and attachments are accepted only from
// the vessel that owns them; anything else is ignored or answers null/zero.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "vessel_frame.h"

using namespace host;

namespace {

// Turns the stored handle into a record again on each call. The kind is tested before the cast,
// because a body's handle cast to a vessel record would be read as the wrong type. A vessel
// without a stack also counts as absent, so code that got a non-null answer here may use v->stack
// without testing it.
VesselRec* Self(OBJHANDLE h) {
    if (!h || h->kind != Object::Kind::Vessel) return nullptr;
    auto* v = static_cast<VesselRec*>(h);
    return v->stack ? v : nullptr;
}

// The negated test sends NaN to 0, which x <= 0 would let through. So -0.2 gives 0, 0.4 stays 0.4,
// and 1.7 or an infinity gives 1.
double Clamp01(double x) {
    if (!(x > 0)) return 0.0;  // also NaN
    return x > 1 ? 1.0 : x;
}

// The owner test behind the handle rule. Null on either side answers false, so callers can pass
// Self(hVessel_) straight in and read the handle once this is true. The handle is dereferenced for
// its owner, so it must be null or point to an object that still exists.
bool Owns(const VesselRec* v, const Thruster* t) { return v && t && t->owner == v; }
bool Owns(const VesselRec* v, const Propellant* p) { return v && p && p->owner == v; }
bool Owns(const VesselRec* v, const host::Dock* d) { return v && d && d->owner == v; }
bool Owns(const VesselRec* v, const Attachment* a) { return v && a && a->owner == v; }
bool Owns(const VesselRec* v, const ThrusterGroup* g) { return v && g && g->owner == v; }

// A request for the coming step outranks the single-step level the last step used, which outranks
// the lasting level. With a lasting level of 0 and a single step of 0.3, this reads 0.3 before the
// step (pending) and 0.3 after it (StepOnce has moved the request to lastSingle). It reads 0 after
// the following step, which clears lastSingle.
double LevelInForce(const Thruster* t) {
    if (t->pending) return t->pendingLevel;
    if (t->lastSingle) return t->lastSingleLevel;
    return t->level;
}

// Types from 0 to THGROUP_USER come from the table that CreateThrusterGroup fills, the rest from a
// search in order of creation. Both ways give the first group made with that type, or null when
// there is none.
ThrusterGroup* GroupOfType(const VesselRec* v, int type) {
    if (!v) return nullptr;
    if (type >= 0 && type <= THGROUP_USER) return v->firstOfType[type];
    for (auto& g : v->groups)
        if (g->type == type) return g.get();
    return nullptr;
}

// Values a vessel could not fly with are refused where they enter: the
// operation is logged once per vessel and the previous value stays.
// Every bound is finite, so the comparisons alone refuse NaN and infinities.
bool InRange(double x, double lo, double hi) { return x >= lo && x <= hi; }
// Tests the components one by one, so the bounds describe a box and not a sphere.
bool InRange(const VECTOR3& a, double lo, double hi) {
    return InRange(a.x, lo, hi) && InRange(a.y, lo, hi) && InRange(a.z, lo, hi);
}
// Hands ok back unchanged, so it can stand inside a condition and log a refusal on the way.
// Callers test the vessel or the ownership first, since && then keeps a null owner from being
// read.
bool Accept(VesselRec* v, const char* op, bool ok) {
    if (!ok && v) v->world->LogRefusal(v, op);
    return ok;
}
// The limit holds per component, so an accepted vector can be up to sqrt(3) times kMaxLength long.
bool Length(const VECTOR3& a) { return InRange(a, -kMaxLength, kMaxLength); }

// The fallback also serves NaN and lengths that overflow: components of 1e200 are finite, but
// their squares are not, so Len is infinite. {0, 0, 2} gives {0, 0, 1}, and a zero vector gives
// the fallback as it stands, which is not normalised here.
VECTOR3 UnitOr(const VECTOR3& d, const VECTOR3& fallback) {
    double l = Len(d);
    return (l > 0 && std::isfinite(l)) ? d / l : fallback;
}

}  // namespace

VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel) : hVessel_(hVessel), flightModel_(fmodel) {}
VESSEL::~VESSEL() = default;

// --- identity ---
OBJHANDLE VESSEL::GetHandle() const { return hVessel_; }
// The pointer belongs to the record's string. It holds until the name changes or the record goes,
// so a caller that needs it longer must copy the text.
const char* VESSEL::GetName() const {
    VesselRec* v = Self(hVessel_);
    return v ? v->name.c_str() : "";
}
const char* VESSEL::GetClassNameA() const {
    VesselRec* v = Self(hVessel_);
    return v ? v->className.c_str() : "";
}
int VESSEL::GetFlightModel() const { return flightModel_; }

// --- set-up ---
void VESSEL::SetSize(double size) {
    // InRange includes its lower bound, so the separate size > 0 is what refuses a size of zero.
    if (VesselRec* v = Self(hVessel_); v && Accept(v, "SetSize", size > 0 && InRange(size, 0, kMaxLength)))
        v->size = size;
}
void VESSEL::SetEmptyMass(double m) {
    // Zero is a valid mass here. The step copes with it by floors such as std::max(M0, 1e-9) in
    // its divisions, which must stay as long as zero is accepted.
    if (VesselRec* v = Self(hVessel_); v && Accept(v, "SetEmptyMass", InRange(m, 0, kMaxMass))) v->emptyMass = m;
}
void VESSEL::SetPMI(const VECTOR3& pmi) {
    // The bound is a length squared, the dimension of a moment of inertia per unit of mass. Zero
    // components pass.
    if (VesselRec* v = Self(hVessel_); v && Accept(v, "SetPMI", InRange(pmi, 0, kMaxLength * kMaxLength)))
        v->pmi = pmi;
}
void VESSEL::SetCrossSections(const VECTOR3& cs) {
    if (VesselRec* v = Self(hVessel_); v && Accept(v, "SetCrossSections", InRange(cs, 0, kMaxLength * kMaxLength)))
        v->crossSections = cs;
}
void VESSEL::SetRotDrag(const VECTOR3& rd) {
    if (VesselRec* v = Self(hVessel_); v && Accept(v, "SetRotDrag", InRange(rd, 0, kMaxRotDrag))) v->rotDrag = rd;
}
void VESSEL::SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) {
    VesselRec* v = Self(hVessel_);
    if (!v || !Accept(v, "SetTouchdownPoints", Length(pt1) && Length(pt2) && Length(pt3))) return;
    // Replaces the whole list. Until points are set the list may be empty, and ground contact then
    // takes the vessel's origin as its one contact point.
    v->touchdown = {pt1, pt2, pt3};
    // CheckGround keeps the stack's farthest contact point and skips the point-by-point test while
    // that reach is clear of the ground. New points do not show in the stack generation it
    // compares, so the reach must be dropped here. Otherwise longer legs could sink into the
    // surface unnoticed.
    if (v->stack) v->stack->reachKnown = false;
}
void VESSEL::SetClipRadius(double rad) {
    // A value that is not finite is dropped without a log line, unlike the refusals that go
    // through Accept. Negative radii are stored as given.
    if (VesselRec* v = Self(hVessel_); v && std::isfinite(rad)) v->clipRadius = rad;
}
void VESSEL::SetCameraOffset(const VECTOR3& ofs) {
    if (VesselRec* v = Self(hVessel_); v && Finite(ofs)) v->cameraOffset = ofs;
}
void VESSEL::EnableTransponder(bool enable) {
    if (VesselRec* v = Self(hVessel_)) v->transponder = enable;
}
void VESSEL::SetTransponderChannel(DWORD ch) {
    if (VesselRec* v = Self(hVessel_)) v->transponderChannel = ch;
}
DOCKHANDLE VESSEL::CreateDock(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot) {
    VesselRec* v = Self(hVessel_);
    if (!v || !Accept(v, "CreateDock", Length(pos))) return nullptr;
    auto d = std::make_unique<host::Dock>();
    d->owner = v;
    // The index is the dock's place in v->docks, the number by which Dock, Undock and
    // GetDockHandle address it. Removing or reordering entries would break that match.
    d->index = static_cast<int>(v->docks.size());
    d->pos = pos;
    d->dir = UnitOr(dir, {0, 0, 1});
    // rot is normalised by itself. It is not made perpendicular to dir here, so code that builds a
    // frame from the two cannot take that for granted.
    d->rot = UnitOr(rot, {0, 1, 0});
    // The raw handle is taken before the move, which leaves d null. The vector holds owning
    // pointers, so the dock keeps its address, and the handle its meaning, when the vector grows.
    DOCKHANDLE h = d.get();
    v->docks.push_back(std::move(d));
    return h;
}
bool VESSEL::EnableIDS(DOCKHANDLE hDock, bool bEnable) {
    VesselRec* v = Self(hVessel_);
    if (!Owns(v, hDock)) return false;
    hDock->ids = bEnable;
    return true;
}
void VESSEL::SetIDSChannel(DOCKHANDLE hDock, DWORD ch) {
    if (Owns(Self(hVessel_), hDock)) hDock->channel = ch;
}
AIRFOILHANDLE VESSEL::CreateAirfoil3(AIRFOIL_ORIENTATION align, const VECTOR3& ref, AirfoilCoeffFuncEx cf,
                                     void* context, double c, double S, double A) {
    VesselRec* v = Self(hVessel_);
    if (!v || !Finite(ref) || !std::isfinite(c) || !std::isfinite(S) || !std::isfinite(A)) return nullptr;
    auto a = std::make_unique<Airfoil>();
    a->owner = v;
    // Any orientation other than LIFT_HORIZONTAL is stored as LIFT_VERTICAL, so later code has
    // just two cases to handle.
    a->align = align == LIFT_HORIZONTAL ? LIFT_HORIZONTAL : LIFT_VERTICAL;
    a->ref = ref;
    a->cf = cf;
    // The context is kept as a bare pointer and is not owned here, so the module must keep what it
    // points to for as long as the airfoil is used.
    a->context = context;
    a->c = c;
    a->S = S;
    a->A = A;
    AIRFOILHANDLE h = a.get();
    v->airfoils.push_back(std::move(a));
    return h;
}
UINT VESSEL::AddMesh(const char* meshname, const VECTOR3* ofs) {
    VesselRec* v = Self(hVessel_);
    if (!v) return 0;
    MeshEntry e;
    // Reads at most 255 characters, so a longer name is cut there and a missing terminator does
    // not lead further. A null name becomes an empty one.
    e.name = meshname ? std::string(meshname, strnlen(meshname, 255)) : std::string();
    if (ofs && Finite(*ofs)) e.ofs = *ofs;
    v->meshes.push_back(e);
    // A visual that already exists gets the mesh at once. GetMesh looks the index up in the
    // visual's own list, so without this the index returned below would find nothing there.
    if (v->visualLive && v->visual)
        v->visual->meshes.push_back(std::make_unique<Mesh>(v->world->MeshTemplate(e.name)));
    return static_cast<UINT>(v->meshes.size() - 1);
}
bool VESSEL::SetMeshVisibilityMode(UINT meshidx, int mode) {
    VesselRec* v = Self(hVessel_);
    if (!v || meshidx >= v->meshes.size()) return false;
    v->meshes[meshidx].visMode = mode;
    return true;
}
void VESSEL::AddBeacon(BEACONLIGHTSPEC* bs) {
    VesselRec* v = Self(hVessel_);
    if (!v || !bs) return;
    // The list holds the caller's own struct by address, so the struct must outlive its entry. A
    // beacon already listed is not added twice, which lets DelBeacon remove it fully by erasing
    // one entry.
    if (std::find(v->beacons.begin(), v->beacons.end(), bs) == v->beacons.end()) v->beacons.push_back(bs);
}
bool VESSEL::DelBeacon(BEACONLIGHTSPEC* bs) {
    VesselRec* v = Self(hVessel_);
    if (!v) return false;
    auto it = std::find(v->beacons.begin(), v->beacons.end(), bs);
    if (it == v->beacons.end()) return false;
    v->beacons.erase(it);
    return true;
}
UINT VESSEL::CreateAnimation(double initial_state) {
    VesselRec* v = Self(hVessel_);
    if (!v) return 0;
    Animation a;
    // Both the initial and the current state start from the same value, and one that is not finite
    // counts as 0.
    a.initial = a.state = std::isfinite(initial_state) ? initial_state : 0.0;
    v->animations.push_back(a);
    return static_cast<UINT>(v->animations.size() - 1);
}
ANIMATIONCOMPONENT_HANDLE VESSEL::AddAnimationComponent(UINT anim, double state0, double state1,
                                                        MGROUP_TRANSFORM* trans, ANIMATIONCOMPONENT_HANDLE parent) {
    VesselRec* v = Self(hVessel_);
    if (!v || anim >= v->animations.size()) return nullptr;
    auto c = std::make_unique<AnimationComponent>();
    c->anim = anim;
    c->state0 = state0;
    c->state1 = state1;
    c->trans = trans;
    c->parent = parent;
    ANIMATIONCOMPONENT_HANDLE h = c.get();
    // The animation lists the component by bare pointer, while v->animComponents owns it. The two
    // must be kept in step: dropping the owner first would leave a dangling entry here.
    v->animations[anim].components.push_back(h);
    v->animComponents.push_back(std::move(c));
    return h;
}
bool VESSEL::SetAnimation(UINT anim, double state) {
    VesselRec* v = Self(hVessel_);
    // The state must be finite but is not clamped, so 1.5 is stored and GetAnimation gives it
    // back.
    if (!v || anim >= v->animations.size() || !std::isfinite(state)) return false;
    v->animations[anim].state = state;
    return true;
}
double VESSEL::GetAnimation(UINT anim) const {
    VesselRec* v = Self(hVessel_);
    if (!v || anim >= v->animations.size()) return 0.0;
    return v->animations[anim].state;
}
ATTACHMENTHANDLE VESSEL::CreateAttachment(bool toparent, const VECTOR3& pos, const VECTOR3& dir,
                                          const VECTOR3& rot, const char* id, bool loose) {
    VesselRec* v = Self(hVessel_);
    if (!v || !Accept(v, "CreateAttachment", Length(pos))) return nullptr;
    auto a = std::make_unique<Attachment>();
    a->owner = v;
    a->toparent = toparent;
    a->pos = pos;
    a->dir = UnitOr(dir, {0, 0, 1});
    a->rot = UnitOr(rot, {0, 1, 0});
    a->id = id ? std::string(id, strnlen(id, 255)) : std::string();
    a->loose = loose;
    // Points toward a parent and points for children live in separate lists, and an index counts
    // within its own list. The first of each kind both have index 0, so an index means something
    // only together with toparent.
    auto& list = toparent ? v->attachParent : v->attachChild;
    a->index = static_cast<int>(list.size());
    ATTACHMENTHANDLE h = a.get();
    list.push_back(std::move(a));
    return h;
}

// --- thrusters ---
THRUSTER_HANDLE VESSEL::CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0, PROPELLANT_HANDLE hp,
                                       double isp0, double isp_ref, double p_ref) {
    VesselRec* v = Self(hVessel_);
    // Written as !(maxth0 > kMaxThrust) so that NaN and negative values pass this test and become
    // a thrust of 0 below. A positive infinity is refused here, and the creation fails with null.
    if (!v || !Accept(v, "CreateThruster", Length(pos) && !(maxth0 > kMaxThrust))) return nullptr;
    auto t = std::make_unique<Thruster>();
    t->owner = v;
    t->index = static_cast<int>(v->thrusters.size());
    t->pos = pos;
    t->dir = UnitOr(dir, {0, 0, 1});
    t->max0 = std::isfinite(maxth0) && maxth0 > 0 ? maxth0 : 0.0;
    // A tank of another vessel counts as no tank. The thruster is still created, but PlanThrust
    // gives it no flow, and without flow StepOnce lets it make no thrust.
    t->tank = Owns(v, hp) ? hp : nullptr;
    t->isp0 = std::isfinite(isp0) && isp0 > 0 ? isp0 : 0.0;
    // Zero means that no reference value was given: IspAt then answers isp0 at any pressure. With
    // isp0 = 3000, ispRef = 2500 and a pressure of half pRef, it gives 3000 - 500 * 0.5 = 2750,
    // and the maximum thrust shrinks by the same factor, 2750 / 3000.
    t->ispRef = std::isfinite(isp_ref) && isp_ref > 0 ? isp_ref : 0.0;
    t->pRef = std::isfinite(p_ref) && p_ref > 0 ? p_ref : kDefaultRefPressure;
    THRUSTER_HANDLE h = t.get();
    v->thrusters.push_back(std::move(t));
    // Rounds up to one word for every 64 thrusters: 64 need (64 + 63) / 64 = 1 word, 65 need 2.
    // This must follow the push_back, so that the new thruster's bit has its place before MarkLive
    // is called for it.
    v->liveThrusters.resize((v->thrusters.size() + 63) / 64);
    return h;
}
THGROUP_HANDLE VESSEL::CreateThrusterGroup(THRUSTER_HANDLE* th, int nth, THGROUP_TYPE thgt) {
    VesselRec* v = Self(hVessel_);
    if (!v || nth < 0 || (nth > 0 && !th)) return nullptr;
    auto g = std::make_unique<ThrusterGroup>();
    g->owner = v;
    g->type = thgt;
    // Null handles and thrusters of other vessels are left out silently, so the group can hold
    // fewer than nth. A handle given twice is kept twice and weighs double in the group's mean
    // level.
    for (int i = 0; i < nth; ++i)
        if (Owns(v, th[i])) g->th.push_back(th[i]);
    THGROUP_HANDLE h = g.get();
    // The first group of a type keeps the slot. Later groups of the same type can be reached
    // through their own handle, but calls that name the type go to the first.
    if (thgt >= 0 && thgt <= THGROUP_USER && !v->firstOfType[thgt]) v->firstOfType[thgt] = h;
    v->groups.push_back(std::move(g));
    return h;
}
UINT VESSEL::AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, SURFHANDLE) {
    VesselRec* v = Self(hVessel_);
    if (!Owns(v, th)) return 0;
    auto e = std::make_unique<Exhaust>();
    e->th = th;
    e->lscale = lscale;
    e->wscale = wscale;
    e->pos = th->pos;
    // The exhaust leaves against the direction of thrust. The 0 returned on refusal is also the
    // index of the first exhaust, so it does not tell a failure.
    e->dir = -th->dir;
    v->exhausts.push_back(std::move(e));
    return static_cast<UINT>(v->exhausts.size() - 1);
}
UINT VESSEL::AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, const VECTOR3& pos, const VECTOR3& dir,
                        SURFHANDLE) {
    VesselRec* v = Self(hVessel_);
    if (!Owns(v, th)) return 0;
    auto e = std::make_unique<Exhaust>();
    e->th = th;
    e->lscale = lscale;
    e->wscale = wscale;
    e->custom = true;
    e->pos = pos;
    e->dir = UnitOr(dir, -th->dir);
    // placedExhausts lists the exhausts whose place was given explicitly. The bare pointer must be
    // taken before the move below empties e, and v->exhausts remains the owner.
    v->placedExhausts.push_back(e.get());
    v->exhausts.push_back(std::move(e));
    return static_cast<UINT>(v->exhausts.size() - 1);
}
PSTREAM_HANDLE VESSEL::AddExhaustStream(THRUSTER_HANDLE th, const VECTOR3& pos, PARTICLESTREAMSPEC* pss) {
    VesselRec* v = Self(hVessel_);
    if (!Owns(v, th)) return nullptr;
    auto s = std::make_unique<ExhaustStream>();
    s->th = th;
    s->pos = pos;
    if (pss) {
        s->hasSpec = true;
        // The contents are taken over and not the address, so the caller's struct may go after the
        // call. hasSpec tells a stream made without a spec from one whose spec holds default
        // values.
        s->spec = *pss;
    }
    PSTREAM_HANDLE h = s.get();
    v->streams.push_back(std::move(s));
    return h;
}
UINT VESSEL::GetThrusterCount() const {
    VesselRec* v = Self(hVessel_);
    return v ? static_cast<UINT>(v->thrusters.size()) : 0;
}
THRUSTER_HANDLE VESSEL::GetThrusterHandleByIndex(UINT idx) const {
    VesselRec* v = Self(hVessel_);
    return v && idx < v->thrusters.size() ? v->thrusters[idx].get() : nullptr;
}
double VESSEL::GetThrusterLevel(THRUSTER_HANDLE th) const {
    return Owns(Self(hVessel_), th) ? LevelInForce(th) : 0.0;
}
void VESSEL::SetThrusterLevel(THRUSTER_HANDLE th, double level) {
    if (!Owns(Self(hVessel_), th) || !Accept(th->owner, "SetThrusterLevel", !std::isnan(level))) return;
    th->level = Clamp01(level);
    // The last setting before the step wins, and the lasting level is then
    // the one in force.
    th->pending = false;
    // A single-step level used by the last step would otherwise outrank the new one in
    // LevelInForce: after a single step of 0.8, setting 0.2 would read back as 0.8 until the next
    // step.
    th->lastSingle = false;
    // A level of 0 does not mark the thruster idle here. If it was live, the step must still visit
    // it once to bring its applied level down to 0, and StepOnce then retires it.
    if (th->level > 0) th->owner->MarkLive(*th);
}
void VESSEL::SetThrusterLevel_SingleStep(THRUSTER_HANDLE th, double level) {
    if (!Owns(Self(hVessel_), th) || !Accept(th->owner, "SetThrusterLevel_SingleStep", !std::isnan(level))) return;
    th->pending = true;
    th->pendingLevel = Clamp01(level);
    // Marked live even for a level of 0, because the step has to visit the thruster to use up the
    // request. A single step of 0 on a thruster with a lasting level of 1 shuts it off for one
    // frame, after which it burns at 1 again.
    th->owner->MarkLive(*th);
}
THGROUP_HANDLE VESSEL::GetThrusterGroupHandle(THGROUP_TYPE thgt) const {
    return GroupOfType(Self(hVessel_), thgt);
}
UINT VESSEL::GetGroupThrusterCount(THGROUP_HANDLE thg) const {
    return Owns(Self(hVessel_), thg) ? static_cast<UINT>(thg->th.size()) : 0;
}
UINT VESSEL::GetGroupThrusterCount(THGROUP_TYPE thgt) const {
    return GetGroupThrusterCount(GetThrusterGroupHandle(thgt));
}
THRUSTER_HANDLE VESSEL::GetGroupThruster(THGROUP_HANDLE thg, UINT idx) const {
    if (!Owns(Self(hVessel_), thg) || idx >= thg->th.size()) return nullptr;
    return thg->th[idx];
}
THRUSTER_HANDLE VESSEL::GetGroupThruster(THGROUP_TYPE thgt, UINT idx) const {
    return GetGroupThruster(GetThrusterGroupHandle(thgt), idx);
}
double VESSEL::GetThrusterGroupLevel(THGROUP_HANDLE thg) const {
    // An empty group answers 0 here, which keeps the mean below from dividing 0 by 0.
    if (!Owns(Self(hVessel_), thg) || thg->th.empty()) return 0.0;
    double sum = 0;
    for (Thruster* t : thg->th) sum += LevelInForce(t);
    // A plain mean, not weighted by thrust: levels of 1, 0.5 and 0 give 0.5 however strong the
    // thrusters are.
    return sum / static_cast<double>(thg->th.size());
}
double VESSEL::GetThrusterGroupLevel(THGROUP_TYPE thgt) const {
    return GetThrusterGroupLevel(GetThrusterGroupHandle(thgt));
}
void VESSEL::SetThrusterGroupLevel(THGROUP_HANDLE thg, double level) {
    if (!Owns(Self(hVessel_), thg)) return;
    // Goes through SetThrusterLevel so that each thruster gets the same clamping, the same
    // clearing of single-step requests and the same marking as live.
    for (Thruster* t : thg->th) SetThrusterLevel(t, level);
}
void VESSEL::SetThrusterGroupLevel(THGROUP_TYPE thgt, double level) {
    SetThrusterGroupLevel(GetThrusterGroupHandle(thgt), level);
}
void VESSEL::SetThrusterDir(THRUSTER_HANDLE th, const VECTOR3& dir) {
    if (!Owns(Self(hVessel_), th)) return;
    double l = Len(dir);
    // A direction without a usable length leaves the old one in place, whereas CreateThruster
    // falls back to +z.
    if (Accept(th->owner, "SetThrusterDir", l > 0 && std::isfinite(l))) th->dir = dir / l;
}
void VESSEL::GetThrusterDir(THRUSTER_HANDLE th, VECTOR3& dir) const {
    dir = Owns(Self(hVessel_), th) ? th->dir : VECTOR3{0, 0, 0};
}
void VESSEL::GetThrusterRef(THRUSTER_HANDLE th, VECTOR3& pos) const {
    pos = Owns(Self(hVessel_), th) ? th->pos : VECTOR3{0, 0, 0};
}
double VESSEL::GetThrusterMax(THRUSTER_HANDLE th, double p_ref) const {
    // Uses the same formula as StepOnce does in air, so a module's estimate at the ambient
    // pressure agrees with the thrust that is applied at full level.
    return Owns(Self(hVessel_), th) ? ThrusterMaxAt(*th, p_ref) : 0.0;
}
double VESSEL::GetThrusterMax0(THRUSTER_HANDLE th) const { return Owns(Self(hVessel_), th) ? th->max0 : 0.0; }
double VESSEL::GetThrusterIsp(THRUSTER_HANDLE th, double p_ref) const {
    return Owns(Self(hVessel_), th) ? ThrusterIspAt(*th, p_ref) : 0.0;
}
double VESSEL::GetThrusterIsp0(THRUSTER_HANDLE th) const { return Owns(Self(hVessel_), th) ? th->isp0 : 0.0; }
PROPELLANT_HANDLE VESSEL::GetThrusterResource(THRUSTER_HANDLE th) const {
    return Owns(Self(hVessel_), th) ? th->tank : nullptr;
}

// --- propellant ---
PROPELLANT_HANDLE VESSEL::CreatePropellantResource(double maxmass, double mass, double efficiency) {
    VesselRec* v = Self(hVessel_);
    if (!v || !Accept(v, "CreatePropellantResource", InRange(maxmass, 0, kMaxMass))) return nullptr;
    auto p = std::make_unique<Propellant>();
    p->owner = v;
    p->index = static_cast<int>(v->tanks.size());
    p->maxMass = maxmass;
    // A negative or non-finite mass means a full tank. With maxmass = 500, a mass of -1 gives 500,
    // 800 gives 500, 200 stays 200, and 0 gives an empty tank.
    p->mass = (!std::isfinite(mass) || mass < 0) ? maxmass : std::min(mass, maxmass);
    // The efficiency divides the flow in PlanThrust, so 0.5 doubles the propellant used for the
    // same thrust. Zero or a negative value is stored, but then no flow is planned and the
    // thrusters on this tank give nothing.
    p->efficiency = std::isfinite(efficiency) ? efficiency : 1.0;
    PROPELLANT_HANDLE h = p.get();
    v->tanks.push_back(std::move(p));
    return h;
}
UINT VESSEL::GetPropellantCount() const {
    VesselRec* v = Self(hVessel_);
    return v ? static_cast<UINT>(v->tanks.size()) : 0;
}
PROPELLANT_HANDLE VESSEL::GetPropellantHandleByIndex(UINT idx) const {
    VesselRec* v = Self(hVessel_);
    return v && idx < v->tanks.size() ? v->tanks[idx].get() : nullptr;
}
double VESSEL::GetPropellantMass(PROPELLANT_HANDLE ph) const { return Owns(Self(hVessel_), ph) ? ph->mass : 0.0; }
void VESSEL::SetPropellantMass(PROPELLANT_HANDLE ph, double mass) {
    if (!Owns(Self(hVessel_), ph) || !Accept(ph->owner, "SetPropellantMass", std::isfinite(mass))) return;
    // A negative mass empties the tank here, unlike at creation, where it fills it. std::clamp
    // needs its bounds in order, which holds because maxMass was accepted as at least 0.
    ph->mass = std::clamp(mass, 0.0, ph->maxMass);
}
double VESSEL::GetPropellantMaxMass(PROPELLANT_HANDLE ph) const {
    return Owns(Self(hVessel_), ph) ? ph->maxMass : 0.0;
}
double VESSEL::GetPropellantEfficiency(PROPELLANT_HANDLE ph) const {
    return Owns(Self(hVessel_), ph) ? ph->efficiency : 0.0;
}
double VESSEL::GetPropellantFlowrate(PROPELLANT_HANDLE ph) const {
    // The mean flow over the last frame: StepOnce adds up what the substeps planned to draw and
    // divides by the frame's length at the last of them.
    return Owns(Self(hVessel_), ph) ? ph->flowrate : 0.0;
}
double VESSEL::GetFuelMass() const {
    VesselRec* v = Self(hVessel_);
    if (!v) return 0.0;
    double m = 0;
    for (auto& t : v->tanks) m += t->mass;
    return m;
}

// --- docks and attachments ---
UINT VESSEL::DockCount() const {
    VesselRec* v = Self(hVessel_);
    return v ? static_cast<UINT>(v->docks.size()) : 0;
}
DOCKHANDLE VESSEL::GetDockHandle(UINT n) const {
    VesselRec* v = Self(hVessel_);
    return v && n < v->docks.size() ? v->docks[n].get() : nullptr;
}
void VESSEL::GetDockParams(DOCKHANDLE dock, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) const {
    if (!Owns(Self(hVessel_), dock)) {
        pos = dir = rot = {0, 0, 0};
        return;
    }
    pos = dock->pos;
    dir = dock->dir;
    rot = dock->rot;
}
OBJHANDLE VESSEL::GetDockStatus(DOCKHANDLE dock) const {
    if (!Owns(Self(hVessel_), dock) || !dock->mate || !dock->mate->alive) return nullptr;
    return dock->mate;
}
UINT VESSEL::DockingStatus(UINT n) const { return GetDockStatus(GetDockHandle(n)) ? 1 : 0; }
int VESSEL::Dock(OBJHANDLE target, UINT n, UINT tgtn, UINT /*mode*/) {
    VesselRec* v = Self(hVessel_);
    if (!v) return 2;
    VesselRec* t = v->world->AsVessel(target);
    if (!t) return 2;
    World::Impl& w = *v->world;
    const int pa = static_cast<int>(n), pb = static_cast<int>(tgtn);
    std::string err;
    if (w.inPhysics) {
        // Inside the step: checked now, joined when the step is over.
        int r = w.CheckDock(v, pa, t, pb, &err);
        if (r != 0) {
            w.WriteLog("Dock refused: " + err);
            return r;
        }
        // Runs from PhysicsStep after inPhysics is cleared. DockVessels decides afresh, since
        // calls queued earlier may have changed the stacks. By then 0 has been returned to the
        // caller, so a late refusal can only be logged. The lambda has its own string because err
        // is gone when it runs.
        w.deferred.push_back([&w, v, pa, t, pb] {
            std::string why;
            if (w.DockVessels(v, pa, t, pb, true, true, &why) != 0) w.WriteLog("Dock refused: " + why);
        });
        return 0;
    }
    int r = w.DockVessels(v, pa, t, pb, true, true, &err);
    if (r != 0) w.WriteLog("Dock refused: " + err);
    return r;
}
bool VESSEL::Undock(UINT n) {
    VesselRec* v = Self(hVessel_);
    if (!v) return false;
    World::Impl& w = *v->world;
    auto undock = [&w, v](int port) {
        if (!w.inPhysics) return w.UndockPort(v, port, true);
        // UndockPort would judge the port itself, but it runs later, so the answer must be found
        // now. The range is tested before the port indexes the docks. True then means that the
        // undocking is queued, not that it has happened.
        if (port < 0 || port >= static_cast<int>(v->docks.size()) || !v->docks[port]->mate) return false;
        w.deferred.push_back([&w, v, port] { w.UndockPort(v, port, true); });  // after the step
        return true;
    };
    if (n == static_cast<UINT>(-1)) {  // every dock
        // In the loop the call stands to the left of ||, so it is made even when any is already
        // true. With the operands swapped, the first success would keep all later docks from being
        // released.
        bool any = false;
        for (size_t i = 0; i < v->docks.size(); ++i)
            if (v->docks[i]->mate) any = undock(static_cast<int>(i)) || any;
        return any;
    }
    return undock(static_cast<int>(n));
}
DWORD VESSEL::AttachmentCount(bool toparent) const {
    VesselRec* v = Self(hVessel_);
    if (!v) return 0;
    return static_cast<DWORD>(toparent ? v->attachParent.size() : v->attachChild.size());
}
ATTACHMENTHANDLE VESSEL::GetAttachmentHandle(bool toparent, DWORD i) const {
    VesselRec* v = Self(hVessel_);
    if (!v) return nullptr;
    auto& list = toparent ? v->attachParent : v->attachChild;
    return i < list.size() ? list[i].get() : nullptr;
}
void VESSEL::GetAttachmentParams(ATTACHMENTHANDLE attachment, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) const {
    if (!Owns(Self(hVessel_), attachment)) {
        pos = dir = rot = {0, 0, 0};
        return;
    }
    pos = attachment->pos;
    dir = attachment->dir;
    rot = attachment->rot;
}
OBJHANDLE VESSEL::GetAttachmentStatus(ATTACHMENTHANDLE attachment) const {
    if (!Owns(Self(hVessel_), attachment) || !attachment->mate) return nullptr;
    // An attachment's mate is the attachment at the other end, not the vessel as with a dock, so
    // the vessel is found through its owner.
    VesselRec* o = attachment->mate->owner;
    return o && o->alive ? o : nullptr;
}
bool VESSEL::AttachChild(OBJHANDLE child, ATTACHMENTHANDLE attachment, ATTACHMENTHANDLE child_attachment) {
    VesselRec* v = Self(hVessel_);
    if (!v) return false;
    VesselRec* c = v->world->AsVessel(child);
    // Each end must belong to its own vessel: attachment to this one and child_attachment to the
    // child. Swapped handles are refused here, before anything is queued.
    if (!c || !Owns(v, attachment) || !Owns(c, child_attachment)) return false;
    World::Impl& w = *v->world;
    if (w.inPhysics) {
        // Inside the step: checked now, joined when the step is over.
        if (!w.CanAttach(v, attachment, c, child_attachment)) return false;
        // The handles are captured by value for use after the step. The result of the late call is
        // not looked at, so the true returned below says only that the attachment was possible
        // when asked for.
        w.deferred.push_back([&w, v, attachment, c, child_attachment] {
            w.AttachVessels(v, attachment, c, child_attachment, true);
        });
        return true;
    }
    return w.AttachVessels(v, attachment, c, child_attachment, true);
}
bool VESSEL::DetachChild(ATTACHMENTHANDLE attachment, double vel) {
    VesselRec* v = Self(hVessel_);
    // Works from the parent's side only: a vessel cannot use its own toparent point to let go of
    // its parent.
    if (!Owns(v, attachment) || attachment->toparent) return false;
    World::Impl& w = *v->world;
    if (w.inPhysics) {
        if (!attachment->mate) return false;
        w.deferred.push_back([&w, attachment, vel] { w.DetachAttachment(attachment, vel); });  // after the step
        return true;
    }
    return w.DetachAttachment(attachment, vel);
}

// --- state ---
double VESSEL::GetMass() const {
    VesselRec* v = Self(hVessel_);
    return v ? v->Mass() : 0.0;
}
void VESSEL::GetPMI(VECTOR3& pmi) const {
    VesselRec* v = Self(hVessel_);
    pmi = v ? v->pmi : VECTOR3{0, 0, 0};
}
double VESSEL::GetSize() const {
    VesselRec* v = Self(hVessel_);
    return v ? v->size : 0.0;
}
double VESSEL::GetEmptyMass() const {
    VesselRec* v = Self(hVessel_);
    return v ? v->emptyMass : 0.0;
}
double VESSEL::GetCOG_elev() const {
    VesselRec* v = Self(hVessel_);
    return v ? v->cogElev : 0.0;
}
void VESSEL::ShiftCentreOfMass(const VECTOR3& shift) {
    VesselRec* v = Self(hVessel_);
    if (!v || !Accept(v, "ShiftCentreOfMass", Length(shift))) return;
    v->world->ShiftCoM(v, shift);
}
void VESSEL::GetForceVector(VECTOR3& F) const {
    VesselRec* v = Self(hVessel_);
    // In the vessel's own axes, as recorded at the start of the last frame: weight plus the
    // vessel's share, by mass, of the stack's thrust and air forces. For a stack that stays on the
    // ground the ground's push cancels the weight and this is zero, while GetWeightVector still
    // gives the weight.
    F = v ? v->force : VECTOR3{0, 0, 0};
}
void VESSEL::GetWeightVector(VECTOR3& G) const {
    VesselRec* v = Self(hVessel_);
    G = v ? v->weight : VECTOR3{0, 0, 0};
}
void VESSEL::GetTorqueVector(VECTOR3& M) const {
    VesselRec* v = Self(hVessel_);
    // The torque on the whole stack about its centre of mass, turned into this vessel's axes. It
    // is not the part this vessel causes, and it is zero while the stack stays landed.
    M = v ? v->torque : VECTOR3{0, 0, 0};
}
void VESSEL::GetAngularVel(VECTOR3& avel) const {
    VesselRec* v = Self(hVessel_);
    avel = v ? v->world->VesselOmega(v) : VECTOR3{0, 0, 0};
}
void VESSEL::SetAngularVel(const VECTOR3& avel) {
    VesselRec* v = Self(hVessel_);
    // The value is judged before the landed test, so a bad one is logged even on the ground, while
    // a good one is then ignored silently. The comparison with <= also refuses NaN.
    if (!v || !Accept(v, "SetAngularVel", Len(avel) <= kMaxAngularVel) || v->stack->landed) return;
    v->world->SetVesselOmega(v, avel);
}
void VESSEL::GetGlobalOrientation(VECTOR3& arot) const {
    VesselRec* v = Self(hVessel_);
    // The angles need not be those that were set. At a y angle of 90 degrees the turns about x and
    // z merge: {0.3, pi/2, 0.1} reads back as {0.2, pi/2, 0}, which is the same attitude.
    arot = v ? EulerFromMatrix(v->world->VesselR(v)) : VECTOR3{0, 0, 0};
}
void VESSEL::SetGlobalOrientation(const VECTOR3& arot) {
    VesselRec* v = Self(hVessel_);
    if (!v || !Accept(v, "SetGlobalOrientation", InRange(arot, -kMaxAngle, kMaxAngle))) return;
    v->world->SetVesselRotation(v, EulerMatrix(arot));
}
void VESSEL::GetRotationMatrix(MATRIX3& R) const {
    // When the vessel's axes are the stack's, the stack's matrix is the answer and the product
    // with v->Q is spared.
    VesselRec* v = Self(hVessel_);
    if (!v)
        R = Identity();
    else if (AlongStackAxes(v))
        R = v->stack->R;
    else
        R = MatMul(v->stack->R, v->Q);
}
void VESSEL::SetRotationMatrix(const MATRIX3& R) {
    VesselRec* v = Self(hVessel_);
    if (!v) return;
    // Walks the nine elements as an array, which relies on MATRIX3 holding them one after another
    // from m11, as IsIdentity does too.
    const double* e = &R.m11;
    bool ok = true;
    for (int i = 0; i < 9; ++i) ok = ok && InRange(e[i], -2, 2);
    // The elements of a rotation lie within -1 and 1, so the range of 2 leaves ample room for
    // rounding. The determinant then sorts out what is left: 1 for a rotation, -1 for a mirror, 0
    // for a flattened matrix.
    if (!Accept(v, "SetRotationMatrix", ok && Det(R) > 0.5)) return;  // not a rotation
    v->world->SetVesselRotation(v, R);
}
void VESSEL::GetGlobalPos(VECTOR3& pos) const {
    VesselRec* v = Self(hVessel_);
    pos = v ? FrameGlobalPos(v) : VECTOR3{0, 0, 0};
}
void VESSEL::GetGlobalVel(VECTOR3& vel) const {
    VesselRec* v = Self(hVessel_);
    vel = v ? v->world->VesselVel(v) : VECTOR3{0, 0, 0};
}
// From a body, the usual question, without the general path's sorting of
// the pair (vessel_frame.h).
void VESSEL::GetRelativePos(OBJHANDLE hRef, VECTOR3& pos) const {
    VesselRec* v = Self(hVessel_);
    if (!v) {
        pos = {0, 0, 0};
    } else if (const Body* b = v->alive ? v->world->AsBody(hRef) : nullptr) {
        pos = FramePosFrom(*v->world, v, b);
    } else if (!v->world->Relative(v, hRef, &pos, nullptr)) {
        // A handle that cannot be related to the vessel gives zero, which the caller cannot tell
        // from being at the same place.
        pos = {0, 0, 0};
    }
}
void VESSEL::GetRelativeVel(OBJHANDLE hRef, VECTOR3& vel) const {
    VesselRec* v = Self(hVessel_);
    if (!v) {
        vel = {0, 0, 0};
    } else if (const Body* b = v->alive ? v->world->AsBody(hRef) : nullptr) {
        vel = FrameVelFrom(*v->world, v, b);
    } else if (!v->world->Relative(v, hRef, nullptr, &vel)) {
        vel = {0, 0, 0};
    }
}
void VESSEL::GetStatus(VESSELSTATUS& status) const {
    // Cleared first, so a call without a vessel still leaves defined values in the caller's
    // struct.
    status = VESSELSTATUS{};
    VesselRec* v = Self(hVessel_);
    if (!v) return;
    World::Impl& w = *v->world;
    Body* ref = v->stack->ref;
    status.rpos = w.RelPos(v, ref);
    status.rvel = w.RelVel(v, ref);
    status.vrot = w.VesselOmega(v);
    status.arot = EulerFromMatrix(w.VesselR(v));
    status.rbody = ref;
    status.status = v->stack->landed ? 1 : 0;
}
double VESSEL::GetAltitude() const {
    VesselRec* v = Self(hVessel_);
    return v ? v->world->Altitude(v) : 0.0;
}
double VESSEL::GetAtmPressure() const {
    VesselRec* v = Self(hVessel_);
    return v ? v->world->AtmPressure(v->stack->ref, v->world->Altitude(v)) : 0.0;
}
double VESSEL::GetAtmDensity() const {
    VesselRec* v = Self(hVessel_);
    return v ? v->world->AtmDensity(v->stack->ref, v->world->Altitude(v)) : 0.0;
}
double VESSEL::GetDynPressure() const {
    VesselRec* v = Self(hVessel_);
    if (!v || !v->stack->ref) return 0.0;
    // Most vessels fly where there is no air: told without the square root
    // of the altitude when the vessel is clearly above the air's top (the
    // margin is far beyond the rounding of the altitude).
    const Stack& s = *v->stack;
    const BodySpec& spec = s.ref->spec;
    if (!spec.atmosphere) return 0.0;
    const double top = spec.radius + spec.atmosphereTop;
    const VECTOR3 p = FrameOffset(v);
    // Compares squares, so the margin of 1e-9 is about half that in distance: some 3 mm at a top
    // radius of 6500 km. A negative top is left to the full path, because its square would be
    // positive and mislead the comparison.
    if (top > 0 && Dot(p, p) > top * top * (1 + 1e-9)) return 0.0;
    double rho = v->world->AtmDensity(v->stack->ref, v->world->Altitude(v));
    if (rho <= 0) return 0.0;
    VECTOR3 vr = v->world->RelVel(v, v->stack->ref);  // the air moves with the body
    // With a density of 1.2 kg/m3 and a speed of 100 m/s this gives 0.5 * 1.2 * 10000 = 6000 Pa.
    return 0.5 * rho * Dot(vr, vr);
}
bool VESSEL::GroundContact() const {
    VesselRec* v = Self(hVessel_);
    return v && v->stack->landed;
}
// In keeping with the step, whose torque is the sum of thrust and air loads and has no
// gravity-gradient term.
double VESSEL::GetGravityGradientDamping() const { return 0.0; }
void VESSEL::Global2Local(const VECTOR3& glob, VECTOR3& loc) const {
    VesselRec* v = Self(hVessel_);
    if (!v) {
        loc = glob;
        return;
    }
    // The transpose undoes the rotation, so the origin must be taken off before the turn.
    // Local2Global does the reverse, turning first and then adding the origin.
    loc = TMul(v->world->VesselR(v), glob - v->world->VesselPos(v));
}
void VESSEL::Local2Global(const VECTOR3& loc, VECTOR3& glob) const {
    VesselRec* v = Self(hVessel_);
    if (!v) {
        glob = loc;
        return;
    }
    glob = Mul(v->world->VesselR(v), loc) + v->world->VesselPos(v);
}
void VESSEL::GlobalRot(const VECTOR3& rloc, VECTOR3& rglob) const {
    VesselRec* v = Self(hVessel_);
    // Turns without shifting, so it suits directions and velocities; points need Local2Global.
    rglob = v ? Mul(v->world->VesselR(v), rloc) : rloc;
}

// --- orbit ---
OBJHANDLE VESSEL::GetGravityRef() const {
    VesselRec* v = Self(hVessel_);
    return v ? v->stack->ref : nullptr;
}
bool VESSEL::GetElements(OBJHANDLE hRef, ELEMENTS& el, ORBITPARAM* prm, double mjd_ref, int frame) const {
    // The outputs are reset before any test, so a false answer leaves default values and not those
    // of an earlier call.
    el = ELEMENTS{};
    if (prm) *prm = ORBITPARAM{};
    VesselRec* v = Self(hVessel_);
    if (!v) return false;
    Body* ref = v->world->AsBody(hRef);
    if (!ref) return false;
    return v->world->Elements(v, ref, el, prm, mjd_ref, frame);
}
OBJHANDLE VESSEL::GetPeDist(double& pedist) const {
    pedist = 0;
    VesselRec* v = Self(hVessel_);
    if (!v || !v->stack->ref) return nullptr;
    ELEMENTS el;
    ORBITPARAM prm;
    // The epoch and the frame passed here do not matter to the result, since the periapsis
    // distance depends on neither. On failure pedist stays 0 and the body returned is null.
    if (!v->world->Elements(v, v->stack->ref, el, &prm, 0.0, FRAME_ECL)) return nullptr;
    pedist = prm.periDist;
    return v->stack->ref;
}
OBJHANDLE VESSEL::GetApDist(double& apdist) const {
    apdist = 0;
    VesselRec* v = Self(hVessel_);
    if (!v || !v->stack->ref) return nullptr;
    ELEMENTS el;
    ORBITPARAM prm;
    if (!v->world->Elements(v, v->stack->ref, el, &prm, 0.0, FRAME_ECL)) return nullptr;
    // An open orbit never comes back: its apoapsis is infinitely far.
    apdist = prm.apoDist < 0 ? HUGE_VAL : prm.apoDist;
    return v->stack->ref;
}

// --- visual ---
MESHHANDLE VESSEL::GetMesh(VISHANDLE vis, UINT idx) const {
    VesselRec* v = Self(hVessel_);
    // The handle is compared with the current visual and not dereferenced, so one kept from a
    // visual that has since been destroyed is turned away without being read.
    if (!v || !vis || !v->visualLive || vis != v->visual.get() || idx >= v->visual->meshes.size()) return nullptr;
    return v->visual->meshes[idx].get();
}

// --- scenario ---
void VESSEL::ParseScenarioLineEx(char* line, void* status) {
    VesselRec* v = Self(hVessel_);
    if (!v || !line) return;
    std::string text(line, strnlen(line, kMaxScenarioLine + 1));
    // The status must be the one made for loading this very vessel. The magic and the vessel are
    // both checked before the line may change anything; otherwise it is logged and dropped.
    auto* st = static_cast<ScnStatus*>(status);
    if (!st || st->magic != ScnStatus::kMagic || st->vessel != v) {
        v->world->WriteLog("Scenario line outside loading ignored in " + v->name + ": " + text);
        return;
    }
    bool known = false;
    std::string err;
    v->world->ParseStandardLine(text.c_str(), *st, err, known);
    if (!known) {
        v->world->WriteLog("Unknown scenario line in " + v->name + ": " + text);
        // Kept in the order read, in addition to the log line.
        v->unknownLines.push_back(text);
    } else if (!err.empty() && st->error.empty()) {
        // The first error stays and later ones are not recorded, so the report points to where the
        // trouble began.
        st->error = err;
    }
}

// --- callbacks with the host's default behaviour ---
void VESSEL::clbkSetClassCaps(FILEHANDLE) {}
void VESSEL::clbkSaveState(FILEHANDLE scn) {
    VesselRec* v = Self(hVessel_);
    if (v && scn) v->world->WriteStandardLines(v, scn);
}
// Hands on lines until the scenario reader has no more. A module that overrides this must read the
// lines itself and pass those it does not know to ParseScenarioLineEx, or the standard state in
// them is lost.
void VESSEL::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    char* line = nullptr;
    while (oapiReadScenario_nextline(scn, line)) ParseScenarioLineEx(line, status);
}
void VESSEL::clbkPostCreation() {}
void VESSEL::clbkPreStep(double, double, double) {}
void VESSEL::clbkPostStep(double, double, double) {}
void VESSEL::clbkVisualCreated(VISHANDLE, int) {}
void VESSEL::clbkVisualDestroyed(VISHANDLE, int) {}
void VESSEL::clbkDockEvent(int, OBJHANDLE) {}
int VESSEL::clbkConsumeBufferedKey(DWORD, bool, char*) { return 0; }

int VESSEL3::clbkGeneric(int, int, void*) { return 0; }

// The host's own indicators sit on the two bottom rows, clear of module rows.
bool VESSEL3::clbkDrawHUD(int, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) {
    VesselRec* v = Self(hVessel_);
    if (!v || !hps || !skp) return true;
    World::Impl& w = *v->world;
    char buf[256];
    if (v->navDisplay) {
        VECTOR3 vr = w.RelVel(v, v->stack->ref);
        int n = std::snprintf(buf, sizeof buf, "NAV alt %.1f km  vel %.1f m/s", w.Altitude(v) / 1000.0, Len(vr));
        // snprintf returns the length the full text would have had, which can exceed the buffer:
        // 300 would be cut to the 255 characters actually there. A negative return means an error,
        // and nothing is drawn.
        if (n > 0) skp->Text(10, hps->H - 40, buf, std::min<int>(n, sizeof buf - 1));
    }
    if (v->rcsDisplay) {
        // Folds two opposed groups into one signed number: 0.3 up and 0 down show as +0.30, and
        // equal levels cancel to 0. A group the vessel does not have counts as 0.
        auto lvl = [&](THGROUP_TYPE a, THGROUP_TYPE b) {
            return GetThrusterGroupLevel(a) - GetThrusterGroupLevel(b);
        };
        int n = std::snprintf(buf, sizeof buf, "RCS pitch %+.2f yaw %+.2f bank %+.2f",
                              lvl(THGROUP_ATT_PITCHUP, THGROUP_ATT_PITCHDOWN),
                              lvl(THGROUP_ATT_YAWLEFT, THGROUP_ATT_YAWRIGHT),
                              lvl(THGROUP_ATT_BANKRIGHT, THGROUP_ATT_BANKLEFT));
        if (n > 0) skp->Text(10, hps->H - 20, buf, std::min<int>(n, sizeof buf - 1));
    }
    return true;
}
