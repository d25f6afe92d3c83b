// The Pelmarin's body as the host made it: tanks, thrusters, dock, beacons,
// the three deployables, the centre of gravity and the visual with its glow.
#pragma once

#include "enums.h"
#include "hostapi.h"
#include "propulsion/glow.h"

namespace pelmarin {

struct Body {
    PROPELLANT_HANDLE mainTank = nullptr;     // hydrogen for the reactors
    PROPELLANT_HANDLE secondTank = nullptr;   // RCS
    THRUSTER_HANDLE dummyThruster = nullptr;  // the main group's only, thrustless member
    DOCKHANDLE dockHandle = nullptr;
    double missionTime = 0.0;                 // [s]
    // The deployables: two solar wings and the third part.
    DeployState deployState[3] = {DEPLOYED, DEPLOYED, DEPLOYED};
    double deployPosition[3] = {1.0, 1.0, 1.0};  // 0..1
    UINT deployAnimations[3] = {0, 0, 0};     // the host's identifiers of their animations
    PARTICLESTREAMSPEC exhaustStream{};       // the main engines' particle stream, made at set-up
    double cogFull = 0.0;                     // [m] as the host reports it at construction
    double cogEmpty = 2.0;                    // [m]
    // The beacons, filled by clbkSetClassCaps, and the storage their descriptions point at.
    BEACONLIGHTSPEC beacons[4];
    VECTOR3 beaconPos[4] = {};
    VECTOR3 beaconCol[4] = {};
    // The visual and the core's glow.
    VISHANDLE visualHandle = nullptr;
    MATERIAL* glowMaterial = nullptr;         // the glow group's material in the visual; null: not found yet
    propulsion::BlackbodyColourCache glowColour;  // a steady burn computes its colour once
    float coldGlowColour[3] = {0.0f, 0.0f, 0.0f};  // set by clbkPostCreation
};

}  // namespace pelmarin
