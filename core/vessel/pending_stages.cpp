// Stages whose work comes with later subsystems: named, in their place in the
// frame cycle, doing nothing yet. Each body is replaced (and removed from here)
// by the file of the subsystem that implements it.
#include "Pelmarin.h"

// --- later subsystems ---

void Pelmarin::UpdateAttitudeReference() {
    // Attitude references: sun or point tracking sets the commanded rates.
}

void Pelmarin::UpdateAutopilot(double) {
    // Rate autopilot: RCS groups or strings, or thrust vector control during a burn.
}

void Pelmarin::UpdateSolarInput() {
    // Sun direction, eclipse and albedo: solar array input and external heat.
}

void Pelmarin::UpdatePower(double) {
    // Battery, units and net power.
}

void Pelmarin::UpdateThermal(double) {
    // Heat load, cryocooler, tank temperature and boil-off.
}

int Pelmarin::ConsumeKey(DWORD, bool, char*) {
    // Keyboard commands.
    return 0;
}

bool Pelmarin::DrawHudPage(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) {
    // Head-up display pages; until then the host's default display.
    return VESSEL3::clbkDrawHUD(mode, hps, skp);
}

// --- operations other stages and callbacks call, with their owners pending ---

void Pelmarin::SetSunTracking(bool) {}
void Pelmarin::ToggleSunTracking() {}
void Pelmarin::ClearPointTracking() {}
bool Pelmarin::TrackEulerBox(void*, char*, void*) { return true; }
bool Pelmarin::TrackQuaternionBox(void*, char*, void*) { return true; }
bool Pelmarin::TrackRaDecBox(void*, char*, void*) { return true; }
void Pelmarin::SwitchAutopilot() {}
bool Pelmarin::SetEngineGimbal(int, double, double) { return false; }
bool Pelmarin::CantEngines(double, double) { return false; }
