// Stages whose work comes with later subsystems: named, in their place in the
// frame cycle, doing nothing yet. Each body is replaced (and removed from here)
// by the file of the subsystem that implements it.
#include "Pelmarin.h"

// --- later subsystems ---

void Pelmarin::UpdateSolarInput() {
    // Sun direction, eclipse and albedo: solar array input and external heat.
}

void Pelmarin::UpdatePower(double) {
    // Battery, units and net power.
}

void Pelmarin::UpdateThermal(double) {
    // Heat load, cryocooler, tank temperature and boil-off.
}

