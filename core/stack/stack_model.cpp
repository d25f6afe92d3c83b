/*
 * Turns the docks and attachments around a core vessel into a list of records and later answers
 * questions about the vessels in it. BuildStackList walks breadth-first; for each joint it
 * follows, FillVesselInfo or FillAttachedVesselInfo checks the joint, has FillRootVesselInfo read
 * the vessel behind it, then adds the link and both ports. The records keep host pointers that go
 * stale when a vessel is deleted, so the later queries, apart from StackMass, test each one with
 * RecordResolves first. WalkJoined is a second, lighter walk that gathers handles only, for the
 * membership questions.
 */
#include "stack_model.h"

#include <algorithm>
#include <deque>
#include <stdexcept>
#include <unordered_map>

namespace stack {
namespace {

// Writes the first text to the host log and abandons the rebuild with the second.
[[noreturn]] void Fail(const char* logged, const char* raised) {
    // Logged before the throw, so the reason stands in the host log whatever the catcher does with
    // the exception.
    oapiWriteLog(logged);
    throw std::runtime_error(raised);
}
[[noreturn]] void Fail(const char* text) { Fail(text, text); }

constexpr int kLastScannedGroup = THGROUP_ATT_BACK;  // groups above 14 carry no role

}  // namespace

// The translation groups are matched one by one because the host orders them differently from the
// role codes, so no single offset would fit them.
ThrusterRole RoleOfGroup(int hostGroup) {
    switch (hostGroup) {
        case THGROUP_MAIN: return ROLE_MAIN;
        case THGROUP_RETRO: return ROLE_RETRO;
        case THGROUP_HOVER: return ROLE_HOVER;
        case THGROUP_ATT_FORWARD: return ROLE_FORWARD;
        case THGROUP_ATT_BACK: return ROLE_BACK;
        case THGROUP_ATT_UP: return ROLE_UP;
        case THGROUP_ATT_DOWN: return ROLE_DOWN;
        case THGROUP_ATT_LEFT: return ROLE_LEFT;
        case THGROUP_ATT_RIGHT: return ROLE_RIGHT;
        default: break;
    }
    // The six rotation groups 3..8 map to 10..15.
    if (hostGroup >= THGROUP_ATT_PITCHUP && hostGroup <= THGROUP_ATT_BANKRIGHT) {
        // Holds only while both enums list pitch up, pitch down, yaw left, yaw right, bank left,
        // bank right in that order: group 3 gives 10 (pitch up), group 8 gives 15 (bank right).
        return static_cast<ThrusterRole>(hostGroup + 7);
    }
    return ROLE_NONE;
}

// Also the base of the docked and attached records: the null parent, the ROOT link and the ports
// of -1 are defaults that those two fillers overwrite. The tanks must be read before the
// thrusters, which look up both their tank's index and its efficiency.
VesselInfo FillRootVesselInfo(OBJHANDLE handle) {
    VESSEL* v = handle != nullptr ? oapiGetVesselInterface(handle) : nullptr;
    if (v == nullptr) Fail("Invalid objhandle in FillRootVesselInfo");

    VesselInfo info;
    info.vessel = v;
    info.parent = nullptr;
    info.handle = handle;
    info.gravityGradientDamping = v->GetGravityGradientDamping();
    info.mass = v->GetMass();
    const char* name = v->GetName();
    // Building a std::string from a null pointer is undefined, so a missing name becomes an empty
    // one.
    info.name = name != nullptr ? name : "";
    v->GetPMI(info.pmi);
    info.size = v->GetSize();
    info.link = ROOT;
    info.parentPort = info.ownPort = -1;

    // Tanks, remembering which handle sits at which index.
    const UINT tankCount = v->GetPropellantCount();
    info.tanks.resize(tankCount);
    // The host names a thruster's tank by handle, the record by index; this map translates between
    // them.
    std::unordered_map<PROPELLANT_HANDLE, int> tankIndexOf;
    for (UINT j = 0; j < tankCount; ++j) {
        PROPELLANT_HANDLE ph = v->GetPropellantHandleByIndex(j);
        tankIndexOf.emplace(ph, static_cast<int>(j));
        TankInfo& t = info.tanks[j];
        t.efficiency = v->GetPropellantEfficiency(ph);
        t.costWeight = 1.0;
        t.mass = v->GetPropellantMass(ph);
        t.maxMass = v->GetPropellantMaxMass(ph);
        t.workValue = 0.0;
    }

    // Roles: a thruster in several scanned groups collects every one of them.
    std::unordered_multimap<THRUSTER_HANDLE, int> rolesOf;
    for (int g = 0; g <= kLastScannedGroup; ++g) {
        const THGROUP_TYPE type = static_cast<THGROUP_TYPE>(g);
        THGROUP_HANDLE group = v->GetThrusterGroupHandle(type);
        if (group == nullptr) continue;
        const UINT n = v->GetGroupThrusterCount(group);
        // Each scanned group 0..14 has a role, so ROLE_NONE is never stored: a thruster in none of
        // these groups ends with an empty role set, not with a set holding 0.
        for (UINT k = 0; k < n; ++k) rolesOf.emplace(v->GetGroupThruster(group, k), RoleOfGroup(g));
    }

    const UINT thrusterCount = v->GetThrusterCount();
    info.thrusters.resize(thrusterCount);
    for (UINT i = 0; i < thrusterCount; ++i) {
        THRUSTER_HANDLE th = v->GetThrusterHandleByIndex(i);
        ThrusterInfo& t = info.thrusters[i];
        auto range = rolesOf.equal_range(th);
        for (auto it = range.first; it != range.second; ++it) t.roles.insert(it->second);
        PROPELLANT_HANDLE ph = v->GetThrusterResource(th);
        // A thruster without a resource and one whose resource is not in the tank table both end
        // with -1, and so with zero mass flow below.
        auto tank = ph != nullptr ? tankIndexOf.find(ph) : tankIndexOf.end();
        t.tankIndex = tank != tankIndexOf.end() ? tank->second : -1;
        v->GetThrusterDir(th, t.dir);
        v->GetThrusterRef(th, t.ref);
        t.ispRef = v->GetThrusterIsp(th, kDefaultRefPressure);
        t.ispVac = v->GetThrusterIsp0(th);
        t.maxThrustRef = v->GetThrusterMax(th, kDefaultRefPressure);
        t.maxThrustVac = v->GetThrusterMax0(th);

        if (t.tankIndex < 0) {
            t.massFlowRef = t.massFlowVac = 0.0;
        } else {
            // The tank's efficiency scales the exhaust velocity: 1000 N at 2500 m/s and efficiency
            // 0.8 gives a divisor of 2000 and a flow of 0.5 kg/s, against 0.4 kg/s at efficiency
            // 1.
            const double e = info.tanks[t.tankIndex].efficiency;
            // A non-positive divisor (no exhaust velocity, or a tank of zero
            // efficiency) would give an infinite flow: count it as none.
            const double refDivisor = t.ispRef * e;
            const double vacDivisor = t.ispVac * e;
            // The exhaust velocity is tested as well as the product, because two negative factors
            // would multiply to a positive divisor.
            t.massFlowRef = t.ispRef > 0.0 && refDivisor > 0.0 ? t.maxThrustRef / refDivisor : 0.0;
            t.massFlowVac = t.ispVac > 0.0 && vacDivisor > 0.0 ? t.maxThrustVac / vacDivisor : 0.0;
        }
    }
    return info;
}

// Checks the joint step by step from the parent to the child, so each failure has its own log
// text, then searches the child's docks for the one that holds the parent.
VesselInfo FillVesselInfo(OBJHANDLE parentHandle, int dockIndex) {
    VESSEL* parent = parentHandle != nullptr ? oapiGetVesselInterface(parentHandle) : nullptr;
    if (parent == nullptr) Fail("Invalid objhandle in FillVesselInfo");
    // A negative index is turned away before the cast, which would make a huge unsigned number of
    // -1.
    DOCKHANDLE dock = dockIndex >= 0 ? parent->GetDockHandle(static_cast<UINT>(dockIndex)) : nullptr;
    if (dock == nullptr) Fail("Invalid parent dock id in FillVesselInfo");
    OBJHANDLE docked = parent->GetDockStatus(dock);
    if (docked == nullptr) Fail("Nothing docked to parent in FillVesselInfo");
    VESSEL* child = oapiGetVesselInterface(docked);
    if (child == nullptr) Fail("Weird things in FillVesselInfo");

    VesselInfo info = FillRootVesselInfo(docked);
    info.parentPort = dockIndex;
    info.parent = parent;
    info.link = DOCKED;
    parent->GetDockParams(dock, info.parentPortPos, info.parentPortDir, info.parentPortRot);

    const UINT n = child->DockCount();
    for (UINT i = 0; i < n; ++i) {
        DOCKHANDLE own = child->GetDockHandle(i);
        if (own != nullptr && child->GetDockStatus(own) == parentHandle) {
            info.ownPort = static_cast<int>(i);
            child->GetDockParams(own, info.ownPortPos, info.ownPortDir, info.ownPortRot);
            return info;
        }
    }
    // No dock leads back: the traversal leaves this vessel and what lies beyond out.
    info.ownPort = -1;
    // The null interface is the signal BuildStackList tests before it admits a record; the other
    // fields stay filled.
    info.vessel = nullptr;
    return info;
}

// Works like FillVesselInfo on attachment points, but a missing way back raises here instead of
// returning a record to be dropped.
VesselInfo FillAttachedVesselInfo(OBJHANDLE parentHandle, bool toParent, int attachIndex) {
    VESSEL* parent = parentHandle != nullptr ? oapiGetVesselInterface(parentHandle) : nullptr;
    if (parent == nullptr) Fail("Invalid objhandle in FillAttachedVesselInfo");
    ATTACHMENTHANDLE point =
        attachIndex >= 0 ? parent->GetAttachmentHandle(toParent, static_cast<DWORD>(attachIndex)) : nullptr;
    if (point == nullptr) Fail("Invalid attach id in FillAttachedVesselInfo", "Invalid attach id in FillAttachedInfo");
    OBJHANDLE attached = parent->GetAttachmentStatus(point);
    if (attached == nullptr) Fail("Nothing attached to parent in FillAttachedVesselInfo");
    VESSEL* other = oapiGetVesselInterface(attached);
    if (other == nullptr) Fail("Weird things in FillAttachedVesselInfo");

    VesselInfo info = FillRootVesselInfo(attached);
    info.parentPort = attachIndex;
    info.parent = parent;
    info.link = ATTACHED;
    parent->GetAttachmentParams(point, info.parentPortPos, info.parentPortDir, info.parentPortRot);

    // An attachment pairs a to-parent point on one vessel with a to-child point on the other, so
    // the way back is sought in the opposite list.
    const bool otherKind = !toParent;
    const DWORD n = other->AttachmentCount(otherKind);
    for (DWORD i = 0; i < n; ++i) {
        ATTACHMENTHANDLE own = other->GetAttachmentHandle(otherKind, i);
        if (own != nullptr && other->GetAttachmentStatus(own) == parentHandle) {
            info.ownPort = static_cast<int>(i);
            other->GetAttachmentParams(own, info.ownPortPos, info.ownPortDir, info.ownPortRot);
            return info;
        }
    }
    // Ends the function without a return value, which is allowed because Fail never returns.
    Fail("Strange attachment anomaly in FillAttachedVesselInfo", "Strange docking anomaly in FillAttachedVesselInfo");
}

// Records are appended in the order their vessels are queued: a core docked to B and C, with D
// docked to B, gives core, B, C, D.
void BuildStackList(VESSEL& core, std::vector<VesselInfo>& list) {
    list.clear();
    std::deque<VESSEL*> queue{&core};
    std::unordered_set<OBJHANDLE> visited;
    // Vessels already in the list. A vessel reached twice before it is taken
    // from the queue (a loop of docks and attachments) would otherwise be listed
    // twice, counting its mass twice and draining its tank twice.
    std::unordered_set<OBJHANDLE> listed;
    bool first = true;

    auto admit = [&](VesselInfo&& info) {
        listed.insert(info.handle);
        queue.push_back(info.vessel);
        list.push_back(std::move(info));
    };

    while (!queue.empty()) {
        VESSEL* v = queue.front();
        const OBJHANDLE h = v->GetHandle();
        visited.insert(h);
        // The core is reached through no joint, so it is recorded as a root. Entering it in listed
        // keeps a loop that leads back to it from adding it again.
        if (first) {
            first = false;
            list.push_back(FillRootVesselInfo(h));
            listed.insert(h);
        }

        const UINT docks = v->DockCount();
        for (UINT i = 0; i < docks; ++i) {
            DOCKHANDLE dock = v->GetDockHandle(i);
            if (dock == nullptr) continue;
            OBJHANDLE docked = v->GetDockStatus(dock);
            // Tested before the record is filled. This also skips the vessel that v itself was
            // reached from, which v sees at its own dock.
            if (docked == nullptr || visited.count(docked) != 0 || listed.count(docked) != 0) continue;
            VesselInfo info = FillVesselInfo(h, static_cast<int>(i));
            // A dropped record is not entered in listed, so another joint can still bring that
            // vessel in.
            if (info.vessel != nullptr) admit(std::move(info));
        }

        for (bool toParent : {true, false}) {
            const DWORD points = v->AttachmentCount(toParent);
            for (DWORD i = 0; i < points; ++i) {
                ATTACHMENTHANDLE point = v->GetAttachmentHandle(toParent, i);
                if (point == nullptr) continue;
                OBJHANDLE attached = v->GetAttachmentStatus(point);
                // A handle without an interface is passed over here, since FillAttachedVesselInfo
                // would raise on it and abandon the whole rebuild.
                if (attached == nullptr || oapiGetVesselInterface(attached) == nullptr) continue;
                if (visited.count(attached) != 0 || listed.count(attached) != 0) continue;
                admit(FillAttachedVesselInfo(h, toParent, static_cast<int>(i)));
            }
        }
        queue.pop_front();
    }
}

// Compares the stored pointer without following it, so it can be asked about a deleted vessel. A
// handle that now leads to a different interface counts as gone.
bool RecordResolves(const VesselInfo& info) {
    return info.vessel != nullptr && info.handle != nullptr && oapiGetVesselInterface(info.handle) == info.vessel;
}

double LiveStackMass(const std::vector<VesselInfo>& list) {
    double total = 0.0;
    for (const VesselInfo& info : list) {
        if (RecordResolves(info)) total += info.vessel->GetMass();
    }
    return total;
}

// Writes 0 for a vessel that is gone instead of skipping it: MassSinceChange pairs these figures
// with the records by index.
void RecordMasses(const std::vector<VesselInfo>& list, std::vector<double>& out) {
    out.clear();
    for (const VesselInfo& info : list) out.push_back(RecordResolves(info) ? info.vessel->GetMass() : 0.0);
}

// Example: A had 1000 kg at the event and has 990 now, B had 500 and is deleted. B keeps its 500,
// so atEvent is 1500 and lostSince 10. With atChange empty, then equals now for each record and
// lostSince is 0. A vessel that gained mass counts as a negative loss.
MassAcrossChange MassSinceChange(const std::vector<VesselInfo>& list, const std::vector<double>& atChange) {
    MassAcrossChange m;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const bool recorded = i < atChange.size();
        const double now = RecordResolves(list[i]) ? list[i].vessel->GetMass() : recorded ? atChange[i] : 0.0;
        const double then = recorded ? atChange[i] : now;
        m.atEvent += then;
        m.lostSince += then - now;
    }
    return m;
}

// Follows each pointer unchecked, so call it only while no vessel of the list can have been
// deleted, as right after a rebuild.
double StackMass(const std::vector<VesselInfo>& list) {
    double total = 0.0;
    for (const VesselInfo& info : list) total += info.vessel->GetMass();
    return total;
}

bool AnyGroundContact(const std::vector<VesselInfo>& list) {
    for (const VesselInfo& info : list) {
        if (RecordResolves(info) && info.vessel->GroundContact()) return true;
    }
    return false;
}

namespace {

// Breadth-first walk over docks and attachments from core; stops early when
// visit returns true.
template <class Visit>
void WalkJoined(VESSEL& core, std::vector<OBJHANDLE>& found, Visit&& visit) {
    // A stack holds a handful of vessels: one list serves as the queue (by
    // index) and as the visited set (by linear search). It is the caller's, so
    // a walk every frame reuses its capacity.
    found.clear();
    found.push_back(core.GetHandle());
    if (visit(found[0])) return;
    // Returns true only when visit asks to stop. A null handle, one already found and one without
    // an interface all give false, and the walk goes on.
    auto reach = [&](OBJHANDLE next) {
        if (next == nullptr || std::find(found.begin(), found.end(), next) != found.end() ||
            oapiGetVesselInterface(next) == nullptr)
            return false;
        found.push_back(next);
        return visit(next);
    };
    // Goes by index because reach appends to found during the loop, which may reallocate it and
    // would invalidate iterators.
    for (std::size_t k = 0; k < found.size(); ++k) {
        VESSEL* v = oapiGetVesselInterface(found[k]);
        if (v == nullptr) continue;
        const UINT docks = v->DockCount();
        for (UINT i = 0; i < docks; ++i) {
            DOCKHANDLE dock = v->GetDockHandle(i);
            if (dock != nullptr && reach(v->GetDockStatus(dock))) return;
        }
        for (bool toParent : {true, false}) {
            const DWORD points = v->AttachmentCount(toParent);
            for (DWORD i = 0; i < points; ++i) {
                ATTACHMENTHANDLE point = v->GetAttachmentHandle(toParent, i);
                if (point != nullptr && reach(v->GetAttachmentStatus(point))) return;
            }
        }
    }
}

}  // namespace

// The visitor never stops the walk, so every reachable vessel is gathered. Sorting removes the
// effect of port order: the same members joined at other docks give an equal list.
void JoinedVessels(VESSEL& core, std::vector<OBJHANDLE>& out) {
    // The walk's own list already holds every vessel it reached.
    WalkJoined(core, out, [](OBJHANDLE) { return false; });
    std::sort(out.begin(), out.end());
}

bool IsJoinedToStack(VESSEL& core, OBJHANDLE target, std::vector<OBJHANDLE>& scratch) {
    bool found = false;
    // Assigns and returns the match in one step, so the walk ends at the target. scratch then
    // holds only the vessels reached up to there, unsorted, and is no member list.
    WalkJoined(core, scratch, [&](OBJHANDLE h) { return found = (h == target); });
    return found;
}

}  // namespace stack
