// The free oapi functions. They act on the current world; without one they
// answer null or zero.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "internal.h"
#include "vessel_frame.h"

using namespace host;

namespace {

// The global position or velocity (whichever is not null) of h; false if h
// is unknown.
bool StateOf(World::Impl& w, OBJHANDLE h, VECTOR3* pos, VECTOR3* vel) {
    // Neither output is touched when the handle is unknown, so the zeros that oapiGetGlobalPos and
    // oapiGetGlobalVel store beforehand stand as their answer.
    if (Body* b = w.AsBody(h)) {
        if (pos) *pos = b->pos;
        if (vel) *vel = b->vel;
        return true;
    }
    if (VesselRec* v = w.AsVessel(h)) {
        if (pos) *pos = FrameGlobalPos(v);
        if (vel) *vel = w.VesselVel(v);
        return true;
    }
    return false;
}

}  // namespace

VESSEL* oapiGetVesselInterface(OBJHANDLE hVessel) {
    VesselRec* v = RecOf(hVessel);
    return v ? v->iface : nullptr;
}

// Vessels are searched before bodies, so a vessel that bears a body's name hides the body here;
// oapiGetGbodyByName still finds it.
OBJHANDLE oapiGetObjectByName(const char* name) {
    World::Impl* w = CurrentImpl();
    if (!w || !name) return nullptr;
    // The bound stops the read after 1024 characters if the caller's text has no terminator. A
    // longer name is looked up by its first 1024 characters.
    std::string n(name, strnlen(name, 1024));
    if (VesselRec* v = w->VesselNamed(n)) return v;
    return w->BodyByName(n);
}

int oapiGetObjectType(OBJHANDLE hObj) {
    World::Impl* w = CurrentImpl();
    if (!w) return OBJTP_INVALID;
    if (Body* b = w->AsBody(hObj)) return b->spec.type;
    if (w->AsVessel(hObj)) return OBJTP_VESSEL;
    return OBJTP_INVALID;
}

void oapiGetObjectName(OBJHANDLE hObj, char* name, int n) {
    if (!name || n <= 0) return;
    // Emptied before any lookup, so an unknown handle or a missing world gives "" and not whatever
    // the buffer held.
    name[0] = '\0';
    World::Impl* w = CurrentImpl();
    if (!w) return;
    const std::string* s = nullptr;
    if (Body* b = w->AsBody(hObj)) s = &b->name;
    if (VesselRec* v = w->AsVessel(hObj)) s = &v->name;
    // A name that doesn't fit is cut and still terminated: "Earth" with n = 5 gives "Eart".
    if (s) std::snprintf(name, static_cast<size_t>(n), "%s", s->c_str());
}

double oapiGetMass(OBJHANDLE hObj) {
    World::Impl* w = CurrentImpl();
    if (!w) return 0;
    if (Body* b = w->AsBody(hObj)) return b->mass;
    if (VesselRec* v = w->AsVessel(hObj)) return v->Mass();
    return 0;
}

double oapiGetSize(OBJHANDLE hObj) {
    World::Impl* w = CurrentImpl();
    if (!w) return 0;
    if (Body* b = w->AsBody(hObj)) return b->spec.radius;
    if (VesselRec* v = w->AsVessel(hObj)) return v->size;
    return 0;
}

// The zero vector is stored before the lookup. An unknown handle therefore reads as the origin,
// and the caller can't tell the two apart.
void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos) {
    if (!pos) return;
    *pos = {0, 0, 0};
    World::Impl* w = CurrentImpl();
    if (w) StateOf(*w, hObj, pos, nullptr);
}

void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3* vel) {
    if (!vel) return;
    *vel = {0, 0, 0};
    World::Impl* w = CurrentImpl();
    if (w) StateOf(*w, hObj, nullptr, vel);
}

// A vessel from a body, the usual question, without the general path's
// sorting of the pair (vessel_frame.h).
void oapiGetRelativePos(OBJHANDLE hObj, OBJHANDLE hRef, VECTOR3* pos) {
    if (!pos) return;
    *pos = {0, 0, 0};
    World::Impl* w = CurrentImpl();
    if (!w) return;
    const VesselRec* v = w->AsVessel(hObj);
    // b stays null unless hObj is a vessel, so the one test below picks the short path for a
    // vessel seen from a body. Other pairs, a body seen from a vessel among them, go through
    // Relative.
    const Body* b = v ? w->AsBody(hRef) : nullptr;
    if (b)
        *pos = FramePosFrom(*w, v, b);
    else
        w->Relative(hObj, hRef, pos, nullptr);
}

// The velocity twin of oapiGetRelativePos, with the same choice of path; a change to the choice
// belongs in both.
void oapiGetRelativeVel(OBJHANDLE hObj, OBJHANDLE hRef, VECTOR3* vel) {
    if (!vel) return;
    *vel = {0, 0, 0};
    World::Impl* w = CurrentImpl();
    if (!w) return;
    const VesselRec* v = w->AsVessel(hObj);
    const Body* b = v ? w->AsBody(hRef) : nullptr;
    if (b)
        *vel = FrameVelFrom(*w, v, b);
    else
        w->Relative(hObj, hRef, nullptr, vel);
}

bool oapiDeleteVessel(OBJHANDLE hVessel, OBJHANDLE hFocus) {
    World::Impl* w = CurrentImpl();
    VesselRec* v = RecOf(hVessel);
    if (!w || !v) return false;
    // Only a mark is set: nothing is destroyed during this call, so true means the request was
    // taken, not that the vessel is gone.
    v->deletePending = true;
    // A null hFocus leaves an earlier focus request standing; a later request that is not null
    // replaces it.
    if (hFocus) w->pendingFocus = hFocus;
    return true;
}

unsigned long long oapiStackGeneration() {
    World::Impl* w = CurrentImpl();
    return w ? w->stackGeneration : 0;
}

OBJHANDLE oapiGetFocusObject() {
    World::Impl* w = CurrentImpl();
    // A focus vessel that is no longer alive is answered as null, while w->focus itself stays as
    // it is.
    return w && w->focus && w->focus->alive ? w->focus : nullptr;
}

DWORD oapiGetGbodyCount() {
    World::Impl* w = CurrentImpl();
    return w ? static_cast<DWORD>(w->bodies.size()) : 0;
}

OBJHANDLE oapiGetGbodyByIndex(int index) {
    World::Impl* w = CurrentImpl();
    // With three bodies the valid indices are 0 to 2. The size is cast to int so that the
    // comparison is signed. The handle given out points at an object the world goes on owning.
    if (!w || index < 0 || index >= static_cast<int>(w->bodies.size())) return nullptr;
    return w->bodies[index].get();
}

OBJHANDLE oapiGetGbodyByName(const char* name) {
    World::Impl* w = CurrentImpl();
    if (!w || !name) return nullptr;
    return w->BodyByName(std::string(name, strnlen(name, 1024)));
}

double oapiGetSimTime() {
    World::Impl* w = CurrentImpl();
    return w ? w->simt : 0.0;
}

double oapiGetSimStep() {
    World::Impl* w = CurrentImpl();
    return w ? w->lastDt : 0.0;
}

double oapiGetSimMJD() {
    World::Impl* w = CurrentImpl();
    return w ? w->MJD() : 0.0;
}

double oapiGetTimeAcceleration() {
    World::Impl* w = CurrentImpl();
    // Without a world the answer is 1, real time, and not zero as for the other numbers.
    return w ? w->accel : 1.0;
}

void oapiSetTimeAcceleration(double warp) {
    World::Impl* w = CurrentImpl();
    if (!w) return;
    // NaN fails the first test and infinity the second; 0 and negative factors are refused too. An
    // accepted factor still passes through CappedAcceleration, so oapiGetTimeAcceleration may
    // answer something other than what was asked for.
    if (warp > 0 && std::isfinite(warp)) {
        w->accel = w->CappedAcceleration(warp);
    } else if (!w->accelRefusalLogged) {
        // One flag for the whole world: a module that repeats a bad request every step would
        // otherwise fill the log.
        w->accelRefusalLogged = true;
        w->WriteLog("oapiSetTimeAcceleration refused a non-finite or non-positive factor; the previous one is kept "
                    "(logged once)");
    }
}

MESHGROUP* oapiMeshGroup(MESHHANDLE hMesh, DWORD idx) {
    // idx is unsigned, so the one upper test is enough: a caller's -1 arrives as a huge number and
    // is refused. The pointer returned goes into the mesh's own storage, so writing through it
    // changes the mesh.
    if (!hMesh || idx >= hMesh->groups.size()) return nullptr;
    return &hMesh->groups[idx];
}

MATERIAL* oapiMeshMaterial(MESHHANDLE hMesh, DWORD idx) {
    if (!hMesh || idx >= hMesh->materials.size()) return nullptr;
    return &hMesh->materials[idx];
}

DWORD oapiMeshGroupCount(MESHHANDLE hMesh) { return hMesh ? static_cast<DWORD>(hMesh->groups.size()) : 0; }

// The host's HUD lines belong to the vessel whose callback asks for them
// (outside any vessel's callback: the focus vessel).
namespace {
VesselRec* DisplayOwner(World::Impl* w) {
    if (!w) return nullptr;
    // A calling vessel that has died counts as no caller, and the focus vessel takes its place; if
    // that is dead too, the display setters do nothing.
    VesselRec* v = w->calling && w->calling->alive ? w->calling : w->focus;
    return v && v->alive ? v : nullptr;
}
}  // namespace

void oapiSetDefNavDisplay(int mode) {
    if (VesselRec* v = DisplayOwner(CurrentImpl())) v->navDisplay = mode != 0;
}

void oapiSetDefRCSDisplay(int mode) {
    if (VesselRec* v = DisplayOwner(CurrentImpl())) v->rcsDisplay = mode != 0;
}

// Returns at once without calling Clbk; the request is only stored in the world. The title is
// copied, but usrdata is kept as a bare pointer, so what it points to has to last until the
// callback has used it.
void oapiOpenInputBox(const char* title, InputBoxCallback Clbk, const char* /*buf*/, int vislen, void* usrdata) {
    World::Impl* w = CurrentImpl();
    if (!w) return;
    InputBoxState box;
    box.open = true;
    box.info.title = title ? std::string(title, strnlen(title, 1024)) : std::string();
    box.info.visibleWidth = vislen;
    box.cb = Clbk;
    box.usrdata = usrdata;
    // The owner is the vessel whose interface (or handle) is the user data;
    // found by comparing pointers, never by reading through usrdata.
    for (auto& v : w->vessels) {
        if (!v->alive) continue;
        // The record is cast to Object before void because a base part may lie at another address
        // than the whole record, and the comparison must be with the address a handle holds.
        if (usrdata == static_cast<void*>(v->iface) || usrdata == static_cast<void*>(static_cast<Object*>(v.get()))) {
            box.info.owner = v.get();
            break;
        }
    }
    // The whole state is replaced, so opening a second box drops the first one together with its
    // callback.
    w->inputBox = box;
}

void oapiWriteLog(const char* line) {
    World::Impl* w = CurrentImpl();
    if (!w || !line) return;
    w->WriteLog(std::string(line, strnlen(line, 65536)));
}

bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line) {
    // At the end of the block the answer is false and line keeps its old value.
    if (!scn || scn->next >= scn->lines.size()) return false;
    const std::string& s = scn->lines[scn->next];
    // Set before next moves on, so that an error ParseStandardLine finds in this line names its
    // place in the file; 0 if no number is known.
    scn->currentLine = scn->next < scn->lineNos.size() ? scn->lineNos[scn->next] : 0;
    ++scn->next;
    // Room for a module's fixed-offset reads and writes, as the input box gives.
    scn->buffer.assign(std::max<size_t>(s.size() + 1, kLineBufferSize), '\0');
    std::copy(s.begin(), s.end(), scn->buffer.begin());
    // The text lies in the stream's own buffer, which the next call overwrites. A module that
    // wants to keep a line must copy it.
    line = scn->buffer.data();
    return true;
}

void oapiWriteLine(FILEHANDLE scn, const char* line) {
    if (!scn || !scn->out || !line) return;
    const std::string_view text(line, strnlen(line, 65536));
    // A line break inside would split the scenario's line structure. Two
    // memchr scans: find_first_of's per-character search of a set costs
    // several times a save's line.
    if (!std::memchr(text.data(), '\n', text.size()) && !std::memchr(text.data(), '\r', text.size())) {
        scn->Write(text);
        return;
    }
    // The caller's text is const, so the repair is made on a copy. Each break becomes one blank:
    // "A\r\nB" is written as "A  B".
    std::string s(text);
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    scn->Write(s);
}

// Lets a module skip the work of building a line that nobody asked for. A yes is no promise that
// the line is kept, since Write filters again on the finished text.
int oapiScenarioWants(FILEHANDLE scn, const char* key) {
    if (!scn || !scn->out || !key) return 0;
    return scn->Wants(std::string_view(key, strnlen(key, 1024)));
}
