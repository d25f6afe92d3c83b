// Pre-step stages of the propulsion subsystem owned with the configuration:
// the core's glow and the mass properties that follow the propellant load.
#include <cmath>

#include "propulsion/glow.h"
#include "propulsion/mass_properties.h"
#include "stages.h"
#include "vessel_constants.h"

namespace {

// The glow group's material in the visual's first mesh, or null.
MATERIAL* FindGlowMaterial(VESSEL& host, const pelmarin::Body& body) {
    if (body.visualHandle == nullptr) return nullptr;
    MESHHANDLE mesh = host.GetMesh(body.visualHandle, 0);
    if (mesh == nullptr) return nullptr;
    // Null as well for a mesh with fewer groups.
    MESHGROUP* group = oapiMeshGroup(mesh, pelmarin::kGlowMeshGroup);
    if (group == nullptr) return nullptr;
    return oapiMeshMaterial(mesh, group->MtrlIdx);
}

}  // namespace

namespace pelmarin {

void UpdateGlow(VESSEL& host, Body& body, const propulsion::Engines& engines) {
    // Found once per visual: its meshes and their materials stay where they are.
    if (body.glowMaterial == nullptr) body.glowMaterial = FindGlowMaterial(host, body);
    MATERIAL* material = body.glowMaterial;
    if (material == nullptr) return;

    float r = body.coldGlowColour[0], g = body.coldGlowColour[1], b = body.coldGlowColour[2];
    if (engines.reactorThrust > 0.0) {
        // Too cold to normalise (the first and last seconds of a burn): keep the
        // cold-core colour rather than a NaN.
        if (auto c = body.glowColour(propulsion::GlowTemperature(engines.reactorThrust, pelmarin::kFullThrust))) {
            r = static_cast<float>(c->r);
            g = static_cast<float>(c->g);
            b = static_cast<float>(c->b);
        }
    }
    material->emissive.r = r;
    material->emissive.g = g;
    material->emissive.b = b;
}

void UpdateMassProperties(VESSEL& host, const Body& body, double mainTankMass) {
    const propulsion::MassProperties p =
        propulsion::ComputeMassProperties(mainTankMass, host.GetPropellantMass(body.secondTank),
                                          pelmarin::kTankCapacity, body.cogEmpty, body.cogFull);
    host.SetPMI(p.pmi);
    // A shift walks every thruster, port and point of the vessel in the host,
    // so none is asked for while the propellant stands still (a coast). Every
    // shift above the threshold is made, so positions stay exact.
    const double shift = p.cogElevation - host.GetCOG_elev();
    if (std::fabs(shift) > pelmarin::kMinCentreOfMassShift) host.ShiftCentreOfMass(_V(0, 0, shift));
}

}  // namespace pelmarin
