// The vessel's block of the scenario file.
#include "Pelmarin.h"
#include "boundary.h"

void Pelmarin::clbkSaveState(FILEHANDLE scn) {
    pelmarin::AtBoundary([&] { VESSEL3::clbkSaveState(scn); });
}

void Pelmarin::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    pelmarin::AtBoundary([&] {
        char* line = nullptr;
        while (oapiReadScenario_nextline(scn, line)) ParseScenarioLineEx(line, status);
    });
}
