// The stack: every vessel docked or attached to the core, directly or through
// others, as one record each, read from the host at the moment of a rebuild.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "hostapi.h"

namespace stack {

// How a vessel of the stack was reached.
enum StackLink : int {
    ROOT = 0,
    DOCKED = 1,
    ATTACHED = 2,
};

// Role codes of the host thruster groups 0..14; also the keys of the RCS
// string table.
enum ThrusterRole : int {
    ROLE_NONE = 0,
    ROLE_MAIN = 1,
    ROLE_RETRO = 2,
    ROLE_HOVER = 3,
    ROLE_FORWARD = 4,
    ROLE_BACK = 5,
    ROLE_UP = 6,
    ROLE_DOWN = 7,
    ROLE_LEFT = 8,
    ROLE_RIGHT = 9,
    ROLE_PITCH_UP = 10,
    ROLE_PITCH_DOWN = 11,
    ROLE_YAW_LEFT = 12,
    ROLE_YAW_RIGHT = 13,
    ROLE_BANK_LEFT = 14,
    ROLE_BANK_RIGHT = 15,
};

// Returns the role code of host thruster group hostGroup (0..14), or ROLE_NONE
// for any other group number.
ThrusterRole RoleOfGroup(int hostGroup);

// One propellant resource of a vessel.
struct TankInfo {
    double mass = 0.0;        // [kg] at the rebuild
    double maxMass = 0.0;     // [kg]
    double efficiency = 0.0;
    double workValue = 0.0;   // kept at 0; nothing reads it
    double costWeight = 1.0;  // weighs the propellant cost of thrusters fed from here
};

// One thruster of a vessel; its index is its position in the table.
struct ThrusterInfo {
    VECTOR3 ref{0, 0, 0};        // [m] vessel frame
    VECTOR3 dir{0, 0, 0};        // vessel frame
    double maxThrustVac = 0.0;   // [N]
    double maxThrustRef = 0.0;   // [N] at 101400 Pa
    double ispVac = 0.0;         // [m/s]
    double ispRef = 0.0;         // [m/s] at 101400 Pa
    double massFlowVac = 0.0;    // [kg/s] at full thrust in vacuum
    double massFlowRef = 0.0;    // [kg/s] at full thrust at 101400 Pa
    int tankIndex = -1;          // into the vessel's tank table; -1 without resource
    std::unordered_set<int> roles;  // ThrusterRole codes
};

// The record of one vessel of the stack. Copying it copies its tables.
struct VesselInfo {
    std::string name;
    VESSEL* vessel = nullptr;  // host's, not owned; null marks a record the traversal drops
    VESSEL* parent = nullptr;  // not owned; null for the root
    StackLink link = ROOT;
    int parentPort = -1;       // dock or attachment index on the parent
    int ownPort = -1;          // own dock or attachment leading back; -1 when none
    VECTOR3 parentPortPos{0, 0, 0}, parentPortDir{0, 0, 0}, parentPortRot{0, 0, 0};  // parent frame
    VECTOR3 ownPortPos{0, 0, 0}, ownPortDir{0, 0, 0}, ownPortRot{0, 0, 0};           // own frame
    VECTOR3 pmi{0, 0, 0};      // [m^2] mass-normalised
    double mass = 0.0;         // [kg] at the rebuild
    double gravityGradientDamping = 0.0;
    double size = 0.0;         // [m]
    std::vector<ThrusterInfo> thrusters;
    std::vector<TankInfo> tanks;
    // The host handle the interface was taken from: lets later users check that
    // the vessel still exists before touching its interface.
    OBJHANDLE handle = nullptr;
};

// Record of the vessel behind handle as a root. Raises (after logging) when the
// handle has no vessel interface.
VesselInfo FillRootVesselInfo(OBJHANDLE handle);

// Record of the vessel docked at dock dockIndex of the parent. Its vessel is
// null when none of its docks leads back to the parent. Raises on the
// conditions of the stack-failure table.
VesselInfo FillVesselInfo(OBJHANDLE parentHandle, int dockIndex);

// Record of the vessel at attachment point attachIndex of the parent, from the
// parent's list of kind toParent. Raises on the conditions of the
// stack-failure table, also when no point of the other kind leads back.
VesselInfo FillAttachedVesselInfo(OBJHANDLE parentHandle, bool toParent, int attachIndex);

// Clears list and refills it breadth-first from core: the core, then what it
// reaches through docks, parent attachments and child attachments, each by
// ascending index, level by level. On a raised error the list keeps the records
// appended so far.
void BuildStackList(VESSEL& core, std::vector<VesselInfo>& list);

// True while the record's vessel still exists: its handle resolves to the very
// interface stored at the rebuild.
bool RecordResolves(const VesselInfo& info);

// Sum of the live masses of the records' vessels that still exist [kg].
double LiveStackMass(const std::vector<VesselInfo>& list);

// Each record's live mass into out [kg], 0 for one that no longer resolves.
void RecordMasses(const std::vector<VesselInfo>& list, std::vector<double>& out);

// The old list's mass at a change of the stack and the mass its vessels have
// lost since [kg], from each record's figure at the change's event (atChange,
// as RecordMasses gave it; empty: no event, the change is now) and its live
// mass while it resolves. A vessel deleted since keeps its figure: it lost
// nothing the stack could have burned.
struct MassAcrossChange {
    double atEvent = 0.0;    // [kg]
    double lostSince = 0.0;  // [kg]
};
MassAcrossChange MassSinceChange(const std::vector<VesselInfo>& list, const std::vector<double>& atChange);

// The same for records all known to resolve [kg].
double StackMass(const std::vector<VesselInfo>& list);

// True as soon as one existing vessel of the list reports ground contact.
bool AnyGroundContact(const std::vector<VesselInfo>& list);

// Fills out with the handles of core and of every existing vessel reached
// from it through docks and attachments, whether or not their ports lead
// back; sorted. out keeps its capacity: no allocation once it has grown to
// the stack's size.
void JoinedVessels(VESSEL& core, std::vector<OBJHANDLE>& out);

// True when target is core itself or is reached from it through docks and
// attachments of vessels that still exist. scratch holds the walk's list; the
// caller keeps it so that its capacity lasts from one call to the next.
bool IsJoinedToStack(VESSEL& core, OBJHANDLE target, std::vector<OBJHANDLE>& scratch);

}  // namespace stack
