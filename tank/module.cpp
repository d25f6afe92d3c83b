// Module entry points and the tank's event callbacks.
#include <new>

#include "brantovelmisar.h"

namespace tank {

void Brantovelmisar::clbkPostCreation() { lastStaticPressure = GetAtmPressure(); }

void Brantovelmisar::clbkVisualCreated(VISHANDLE vis, int refcount) {
    VESSEL3::clbkVisualCreated(vis, refcount);
    visualHandle = vis;
}

void Brantovelmisar::clbkVisualDestroyed(VISHANDLE vis, int refcount) {
    visualHandle = nullptr;
    VESSEL3::clbkVisualDestroyed(vis, refcount);
}

void Brantovelmisar::clbkDockEvent(int dock, OBJHANDLE) {
    if (dock < 0 || static_cast<UINT>(dock) >= DockCount()) return;
    // Lights off while something is docked at this port, on when it is free.
    SetBeaconsActive(DockingStatus(static_cast<UINT>(dock)) == 0);
}

int Brantovelmisar::clbkConsumeBufferedKey(DWORD, bool, char*) { return 0; }

int Brantovelmisar::clbkGeneric(int msgid, int prm, void*) { return GenericAnswer(msgid, prm); }

}  // namespace tank

DLLCLBK VESSEL* ovcInit(OBJHANDLE hVessel, int flightmodel) {
    try {
        return new (std::nothrow) tank::Brantovelmisar(hVessel, flightmodel);
    } catch (...) {
        // The host must never see an exception; no vessel is the reply.
        return nullptr;
    }
}

DLLCLBK void ovcExit(VESSEL* vessel) { delete static_cast<tank::Brantovelmisar*>(vessel); }

DLLCLBK const char* ModuleDate() { return __DATE__; }

DLLCLBK int GetModuleVersion() {
    static const int version = Date2Int("Aug 30 2010");
    return version;
}
