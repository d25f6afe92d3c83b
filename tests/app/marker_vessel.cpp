// Marker: a vessel module for the runner's tests. Everything it receives from
// the host (keys, typed text, generic messages, dock events) it writes to the
// log in a fixed form, and its HUD is a fixed layout, so that a test can tell
// exactly what the runner passed on and how it laid the HUD out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hostapi.h"

namespace {

constexpr DWORD kYellow = 0x0000FFFF;
constexpr DWORD kGreen = 0x0000FF00;
constexpr DWORD kRed = 0x000000FF;

class Marker : public VESSEL3 {
public:
    Marker(OBJHANDLE h, int fmodel) : VESSEL3(h, fmodel) {}

    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(100.0);
        SetSize(2.0);
        SetPMI(_V(1, 1, 1));
        PROPELLANT_HANDLE tank = CreatePropellantResource(50.0);
        THRUSTER_HANDLE main = CreateThruster(_V(0, 0, -1), _V(0, 0, 1), 100.0, tank, 3000.0);
        CreateThrusterGroup(&main, 1, THGROUP_MAIN);
        CreateDock(_V(0, 0, 1), _V(0, 0, 1), _V(0, 1, 0));
        CreateDock(_V(0, 0, -1), _V(0, 0, -1), _V(0, 1, 0));
    }

    void clbkLoadStateEx(FILEHANDLE scn, void* status) override {
        char* line = nullptr;
        while (oapiReadScenario_nextline(scn, line)) {
            if (std::strncmp(line, "MARKER_NOTE ", 12) == 0) note = line + 12;
            else if (std::strcmp(line, "MARKER_BLANK") == 0) blank = true;
            else if (std::strncmp(line, "MARKER_SPIN ", 12) == 0) spin = std::atof(line + 12);
            else ParseScenarioLineEx(line, status);
        }
    }

    void clbkSaveState(FILEHANDLE scn) override {
        VESSEL3::clbkSaveState(scn);
        if (!note.empty()) oapiWriteLine(scn, ("MARKER_NOTE " + note).c_str());
    }

    // MARKER_SPIN: a spin set in the first frame, finite but as large as the
    // test wants, so that the physics can be driven out of the numbers.
    void clbkPreStep(double, double, double) override {
        if (spin != 0.0) SetAngularVel(_V(spin, 0, 0));
        spin = 0.0;
    }

    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override {
        if (!down) return 0;
        char buf[96];
        std::snprintf(buf, sizeof buf, "Marker %s key 0x%02X ctrl=%d alt=%d", GetName(), static_cast<unsigned>(key),
                      KEYMOD_CONTROL(kstate) ? 1 : 0, KEYMOD_ALT(kstate) ? 1 : 0);
        oapiWriteLog(buf);
        if (key == OAPI_KEY_C && KEYMOD_ALT(kstate)) oapiOpenInputBox("Marker note", Answer, nullptr, 40, this);
        // DELETE is left to the host, so that a test sees a refused key.
        return key == OAPI_KEY_DELETE ? 0 : 1;
    }

    int clbkGeneric(int msgid, int prm, void* context) override {
        std::string text = context ? static_cast<const char*>(context) : "(none)";
        oapiWriteLog(("Marker generic " + std::to_string(msgid) + " " + std::to_string(prm) + " " + text).c_str());
        return msgid + prm;
    }

    void clbkDockEvent(int dock, OBJHANDLE mate) override {
        char name[64] = "nothing";
        if (mate) oapiGetObjectName(mate, name, sizeof name);
        oapiWriteLog(("Marker " + std::string(GetName()) + " dock " + std::to_string(dock) + " " + name).c_str());
    }

    bool clbkDrawHUD(int, const HUDPAINTSPEC*, oapi::Sketchpad* skp) override {
        if (blank) return true;
        char buf[64];
        DWORD old = skp->SetTextColor(kYellow);
        skp->Text(10, 152, "MARKER HUD", 10);
        skp->Text(10 + 8 * 20, 152, "right", 5);  // column 21 of the same row
        skp->SetTextColor(kGreen);
        int n = std::snprintf(buf, sizeof buf, "t=%.1f", oapiGetSimTime());
        skp->Text(10, 152 + 16, buf, n);
        skp->SetTextColor(kRed);
        std::string noteLine = "note: " + note;
        skp->Text(10, 152 + 16 * 3, noteLine.c_str(), static_cast<int>(noteLine.size()));
        skp->SetTextColor(old);
        return true;
    }

    static bool Answer(void*, char* str, void* usrdata) {
        Marker* self = static_cast<Marker*>(usrdata);
        self->note = str;
        oapiWriteLog(("Marker got '" + self->note + "'").c_str());
        return self->note != "again";  // "again" keeps the box open
    }

    std::string note;
    bool blank = false;  // MARKER_BLANK: draws no HUD text
    double spin = 0.0;   // [rad/s]
};

}  // namespace

DLLCLBK VESSEL* ovcInit(OBJHANDLE h, int fmodel) { return new Marker(h, fmodel); }
DLLCLBK void ovcExit(VESSEL* v) { delete static_cast<Marker*>(v); }
