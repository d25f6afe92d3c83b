// Probe: a small test vessel. 1000 kg empty, one 500 kg tank, a 2000 N main
// engine along +z (exhaust velocity 3000 m/s), the twelve RCS groups of 20 N
// thrusters, two docks (front and back) and a one-line HUD.
//
// Controls: key M sets the main engine to full, key K cuts it; Alt-C opens a
// box whose text "NOTE <text>" is logged as a note; generic message 1 sets the
// main engine to prm percent.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hostapi.h"

namespace {

constexpr double kRcsThrust = 20.0;    // [N]
constexpr double kExhaust = 3000.0;    // [m/s]

class Probe : public VESSEL3 {
public:
    Probe(OBJHANDLE h, int fm) : VESSEL3(h, fm) {}

    void clbkSetClassCaps(FILEHANDLE) override {
        SetSize(2.0);
        SetEmptyMass(1000.0);
        SetPMI(_V(1.5, 1.5, 1.0));
        SetCrossSections(_V(4.0, 4.0, 3.0));
        SetRotDrag(_V(0.1, 0.1, 0.1));
        SetTouchdownPoints(_V(0, -1, 1), _V(-1, -1, -1), _V(1, -1, -1));
        tank_ = CreatePropellantResource(500.0);
        main_ = CreateThruster(_V(0, 0, -1), _V(0, 0, 1), 2000.0, tank_, kExhaust);
        CreateThrusterGroup(&main_, 1, THGROUP_MAIN);
        AddExhaust(main_, 2.0, 0.3);
        // Rotation pairs: a thruster at the nose or the right side and its
        // opposite at the tail or the left side (torque F x r).
        Pair(THGROUP_ATT_PITCHUP, _V(0, 0, 1), _V(0, 1, 0));
        Pair(THGROUP_ATT_PITCHDOWN, _V(0, 0, 1), _V(0, -1, 0));
        Pair(THGROUP_ATT_YAWLEFT, _V(0, 0, 1), _V(-1, 0, 0));
        Pair(THGROUP_ATT_YAWRIGHT, _V(0, 0, 1), _V(1, 0, 0));
        Pair(THGROUP_ATT_BANKRIGHT, _V(1, 0, 0), _V(0, -1, 0));
        Pair(THGROUP_ATT_BANKLEFT, _V(1, 0, 0), _V(0, 1, 0));
        // Translation thrusters act through the centre of mass.
        Single(THGROUP_ATT_RIGHT, _V(1, 0, 0));
        Single(THGROUP_ATT_LEFT, _V(-1, 0, 0));
        Single(THGROUP_ATT_UP, _V(0, 1, 0));
        Single(THGROUP_ATT_DOWN, _V(0, -1, 0));
        Single(THGROUP_ATT_FORWARD, _V(0, 0, 1));
        Single(THGROUP_ATT_BACK, _V(0, 0, -1));
        CreateDock(_V(0, 0, 2), _V(0, 0, 1), _V(0, 1, 0));
        CreateDock(_V(0, 0, -2), _V(0, 0, -1), _V(0, -1, 0));
        AddMesh("Probe");
    }

    void clbkLoadStateEx(FILEHANDLE scn, void* status) override {
        char* line = nullptr;
        while (oapiReadScenario_nextline(scn, line)) {
            if (std::strncmp(line, "PROBE_NOTE", 10) == 0 && (line[10] == ' ' || line[10] == '\0')) {
                note_ = line[10] ? line + 11 : "";
                oapiWriteLog(("PROBE_NOTE " + note_).c_str());
            } else {
                ParseScenarioLineEx(line, status);
            }
        }
    }

    void clbkSaveState(FILEHANDLE scn) override {
        VESSEL3::clbkSaveState(scn);
        if (!note_.empty()) oapiWriteLine(scn, ("  PROBE_NOTE " + note_).c_str());
    }

    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override {
        if (!down) return 0;
        if (KEYMOD_ALT(kstate)) {
            if (key == OAPI_KEY_C) {
                oapiOpenInputBox("Probe command", &Probe::OnCommand, nullptr, 40, this);
                return 1;
            }
            return 0;
        }
        if (key == OAPI_KEY_M) {
            SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
            return 1;
        }
        if (key == OAPI_KEY_K) {
            SetThrusterGroupLevel(THGROUP_MAIN, 0.0);
            return 1;
        }
        return 0;
    }

    int clbkGeneric(int msgid, int prm, void*) override {
        if (msgid != 1) return 0;
        SetThrusterGroupLevel(THGROUP_MAIN, prm / 100.0);
        return 1;
    }

    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override {
        VESSEL3::clbkDrawHUD(mode, hps, skp);
        char buf[300];
        int n = std::snprintf(buf, sizeof buf, "PROBE %s alt %.1f km", GetName(), GetAltitude() / 1000.0);
        if (n > 0) skp->Text(10, 152, buf, n < static_cast<int>(sizeof buf) ? n : static_cast<int>(sizeof buf) - 1);
        return true;
    }

private:
    static bool OnCommand(void*, char* str, void* usrdata) {
        auto* self = static_cast<Probe*>(usrdata);
        if (std::strncmp(str, "NOTE ", 5) != 0) return false;  // not understood: keep the box open
        self->note_ = str + 5;
        oapiWriteLog(("PROBE_NOTE " + self->note_).c_str());
        return true;
    }

    void Pair(THGROUP_TYPE type, const VECTOR3& at, const VECTOR3& dir) {
        THRUSTER_HANDLE th[2] = {CreateThruster(at, dir, kRcsThrust, tank_, kExhaust),
                                 CreateThruster(-at, -dir, kRcsThrust, tank_, kExhaust)};
        CreateThrusterGroup(th, 2, type);
    }
    void Single(THGROUP_TYPE type, const VECTOR3& dir) {
        THRUSTER_HANDLE th = CreateThruster(_V(0, 0, 0), dir, kRcsThrust, tank_, kExhaust);
        CreateThrusterGroup(&th, 1, type);
    }

    PROPELLANT_HANDLE tank_ = nullptr;
    THRUSTER_HANDLE main_ = nullptr;
    std::string note_;
};

}  // namespace

DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel) { return new Probe(hvessel, flightmodel); }
DLLCLBK void ovcExit(VESSEL* vessel) { delete static_cast<Probe*>(vessel); }
DLLCLBK const char* ModuleDate() { return __DATE__; }
DLLCLBK int GetModuleVersion() { return Date2Int("Aug 30 2010"); }
