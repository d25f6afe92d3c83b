// Stages whose work comes with later subsystems: named, in their place in the
// frame cycle, doing nothing yet. Each body is replaced (and removed from here)
// by the file of the subsystem that implements it.
#include "Pelmarin.h"

// --- later subsystems ---

void Pelmarin::RunDueTimedCommand(double) {
    // Timed command queue: run the earliest due command.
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

int Pelmarin::AnswerGeneric(int, int, void*) {
    // Numeric answers to other modules and command texts they send.
    return 0;
}

bool Pelmarin::DrawHudPage(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) {
    // Head-up display pages; until then the host's default display.
    return VESSEL3::clbkDrawHUD(mode, hps, skp);
}

// --- operations other stages and callbacks call, with their owners pending ---

bool Pelmarin::CommandBox(void*, char*, void*) { return true; }
