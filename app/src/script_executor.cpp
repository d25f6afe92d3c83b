/*
 * Plays parsed script actions on a world in two passes. Check walks the whole list without
 * changing the world, tracking by name which vessels earlier lines delete and which one holds the
 * focus, while Execute carries out a single action and reports it through the note or HUD hook.
 * Both find vessels through the same lookup, and their faults carry the script position. Deleted
 * handles stay in a pending set until the caller ends the frame with FrameDone. The focus is kept
 * here as a handle plus a name, so a message can still name a vessel that is gone.
 */
#include "script_executor.h"

#include <algorithm>
#include <vector>

#include "atomic_file.h"
#include "text_util.h"

namespace hostsim {

// World and script are held by reference, so both must outlive the executor.
ScriptExecutor::ScriptExecutor(host::World& world, const Script& script, std::string hudVessel, NoteHook note,
                               HudHook hud)
    : w_(world), script_(script), hudVessel_(std::move(hudVessel)), note_(std::move(note)), hud_(std::move(hud)),
      focus_(world.Focus()) {
    // Without a starting focus focusName_ stays empty, which FocusedVessel reports differently
    // from a focus that was deleted.
    if (VESSEL* v = focus_ ? w_.Interface(focus_) : nullptr) focusName_ = v->GetName();
}

// "file:line: action: what", the form of every fault of a script line.
std::string ScriptExecutor::Fault(const Action& a, const std::string& what) const {
    return Where(script_, a) + ": " + ActionName(a.kind) + ": " + what;
}

// Turns a name into a handle whose interface is known to exist, so callers can use w_.Interface on
// the result without a null test. It does not look at pendingDelete_; Check is what rejects a line
// naming a vessel that an earlier line deletes.
OBJHANDLE ScriptExecutor::Vessel(const Action& a, const std::string& name) const {
    OBJHANDLE h = w_.VesselByName(name);
    if (!h || !w_.Interface(h))
        throw InputError(Fault(a, "no vessel named '" + Printable(name) +
                                      "'; expected the name of a vessel of the scenario"));
    return h;
}

VESSEL* ScriptExecutor::FocusedVessel(const Action& a) const {
    // A deleted vessel stays in the world until the frame ends, so the pending set is asked first;
    // otherwise a key in the same frame would still reach it.
    VESSEL* v = focus_ && !pendingDelete_.count(focus_) ? w_.Interface(focus_) : nullptr;
    if (!v) {
        // The place of deletion is known only when a script line did it, as Execute alone fills
        // focusLostAt_; without it the message just says the vessel was deleted.
        std::string why = focusName_.empty() ? std::string("no vessel has the focus")
                          : "no vessel has the focus: '" + Printable(focusName_) + "' was deleted" +
                                (focusLostAt_.empty() ? std::string() : " at " + focusLostAt_);
        throw InputError(Fault(a, why + "; expected a 'focus VESSEL' line before"));
    }
    return v;
}

// Changes the world's focus and the copy kept here together, as keys follow the former and
// throttle lines the latter. h must have an interface, because its name is read without a test.
void ScriptExecutor::SetFocus(OBJHANDLE h) {
    w_.SetFocus(h);
    focus_ = h;
    focusName_ = w_.Interface(h)->GetName();
    // An old deletion place must not turn up in a later message about the new vessel.
    focusLostAt_.clear();
}

// Vessels must exist (and not have been deleted by an earlier line), ports
// must exist.
void ScriptExecutor::Check() const {
    std::set<std::string> deleted;
    std::string focus = focusName_, focusLost;  // the focused vessel, and where it was deleted
    // Only a deletion fills focusLost, so a script that starts with no focus at all passes here
    // and fails in FocusedVessel when the line runs.
    auto needFocus = [&](const Action& a) {
        if (focus.empty() && !focusLost.empty())
            throw InputError(
                Fault(a, "no vessel has the focus: " + focusLost + "; expected a 'focus VESSEL' line before"));
    };
    // The deleted names are tested before the lookup: Check leaves the world as it is, so the
    // lookup would still find such a vessel.
    auto vessel = [&](const Action& a, const std::string& name) -> VESSEL* {
        if (deleted.count(name))
            throw InputError(Fault(a, "vessel '" + Printable(name) +
                                          "' is deleted by an earlier line; expected a vessel that still exists"));
        return w_.Interface(Vessel(a, name));
    };
    auto port = [&](const Action& a, VESSEL* v, int p) {
        // The cast turns a negative port into a huge number, so one comparison covers both ends:
        // with 2 ports, 0 and 1 pass, while 2 and -1 (4294967295) throw.
        if (static_cast<unsigned>(p) >= v->DockCount())
            throw InputError(Fault(a, "vessel '" + Printable(v->GetName()) + "' has no port " + std::to_string(p) +
                                          "; expected a port from 0 to " +
                                          std::to_string(static_cast<int>(v->DockCount()) - 1) + " (it has " +
                                          std::to_string(v->DockCount()) + ")"));
    };
    for (const Action& a : script_.actions) {
        switch (a.kind) {
            case ActionKind::FOCUS:
                vessel(a, a.vessel);
                focus = a.vessel;
                break;
            case ActionKind::GENERIC:
                vessel(a, a.vessel);
                break;
            case ActionKind::KEY:
            case ActionKind::THROTTLE:
                needFocus(a);
                break;
            case ActionKind::HUD:
                if (!a.vessel.empty()) vessel(a, a.vessel);
                else if (hudVessel_.empty()) needFocus(a);
                break;
            // The name is recorded only after the lookup, so a second delete of the same vessel
            // throws. If it had the focus, later key and throttle lines throw too, until a focus
            // line fills focus again.
            case ActionKind::DELETE:
                vessel(a, a.vessel);
                deleted.insert(a.vessel);
                if (a.vessel == focus) {
                    focusLost = "'" + Printable(focus) + "' was deleted at " + Where(script_, a);
                    focus.clear();
                }
                break;
            // Only the existence of the ports is tested; whether they are free depends on the
            // state when the line runs.
            case ActionKind::DOCK:
                port(a, vessel(a, a.vessel), a.port);
                port(a, vessel(a, a.vessel2), a.port2);
                break;
            case ActionKind::UNDOCK:
                port(a, vessel(a, a.vessel), a.port);
                break;
            // The remaining kinds name no vessel. Whether a box is open for typed text, for
            // instance, is known only at run time.
            default:
                break;
        }
    }
}

// Runs the action at once; a.time is not read, so the caller decides when it is due. A note is
// sent only after the action succeeded, since each fault leaves by an exception first.
void ScriptExecutor::Execute(const Action& a) {
    const std::string where = Where(script_, a);
    switch (a.kind) {
        case ActionKind::FOCUS:
            SetFocus(Vessel(a, a.vessel));
            note_("focus " + a.vessel);
            break;
        case ActionKind::KEY: {
            // PressKey takes no vessel. This call makes sure that one has the focus before the key
            // is sent, and supplies the name for the note.
            VESSEL* v = FocusedVessel(a);
            int r = w_.PressKey(a.key.code, a.key.ctrl, a.key.alt, a.key.shift);
            note_("key " + a.text + " on " + v->GetName() + (r ? " (consumed)" : " (not consumed)"));
            break;
        }
        case ActionKind::TYPE: {
            if (!w_.InputBoxOpen())
                throw InputError(Fault(a, "no input box is open; expected a key that opens one before 'type'"));
            const host::InputBox* box = w_.PendingInputBox();
            // The title is copied before the answer is given, because answering can close the box
            // that holds it.
            std::string title = box ? box->title : std::string();
            bool closed = w_.AnswerInputBox(a.text);
            note_("type '" + a.text + "' into \"" + title + "\"" + (closed ? "" : " (the box stays open)"));
            break;
        }
        case ActionKind::THROTTLE: {
            VESSEL* v = FocusedVessel(a);
            // Tested first so that a vessel without the group gives a fault instead of a note
            // about a level that acts on nothing.
            if (!v->GetThrusterGroupHandle(a.group))
                throw InputError(Fault(a, "vessel '" + Printable(v->GetName()) + "' has no " + a.text +
                                              " thruster group; expected a vessel with one"));
            v->SetThrusterGroupLevel(a.group, a.value);
            note_("throttle " + a.text + " " + Format("%g", a.value) + " on " + v->GetName());
            break;
        }
        case ActionKind::DOCK: {
            OBJHANDLE x = Vessel(a, a.vessel), y = Vessel(a, a.vessel2);
            try {
                w_.Dock(x, a.port, y, a.port2);
            } catch (const host::HostError& e) {
                // A HostError is turned into an InputError, so callers see one type of fault for
                // script lines.
                throw InputError(where + ": " + e.what());  // the host's message names the action
            }
            note_("dock " + a.vessel + " port " + std::to_string(a.port) + " to " + a.vessel2 + " port " +
                  std::to_string(a.port2));
            break;
        }
        case ActionKind::UNDOCK: {
            OBJHANDLE x = Vessel(a, a.vessel);
            VESSEL* v = w_.Interface(x);
            // The range is tested before the port is used as an unsigned index in DockingStatus.
            if (static_cast<unsigned>(a.port) >= v->DockCount())
                throw InputError(
                    Fault(a, "vessel '" + Printable(a.vessel) + "' has no port " + std::to_string(a.port)));
            if (!v->DockingStatus(static_cast<UINT>(a.port)))
                throw InputError(Fault(a, "nothing is docked at port " + std::to_string(a.port) + " of '" +
                                              Printable(a.vessel) + "'; expected a docked port"));
            try {
                w_.Undock(x, a.port);
            } catch (const host::HostError& e) {
                throw InputError(where + ": " + e.what());
            }
            note_("undock " + a.vessel + " port " + std::to_string(a.port));
            break;
        }
        case ActionKind::GENERIC: {
            OBJHANDLE x = Vessel(a, a.vessel);
            // The module may write into its context; it gets its own copy,
            // with room to spare for a module that writes back a reply.
            std::vector<char> text(std::max<std::size_t>(a.text.size() + 1, 1024), '\0');
            // The buffer is zero-filled and longer than the text, so the copy stays terminated: 5
            // characters get 1024 bytes, 2000 get 2001. It lives only until the end of this case.
            std::copy(a.text.begin(), a.text.end(), text.begin());
            // A line without text sends a null pointer, which a module can tell from an empty
            // text.
            int r = w_.SendGeneric(x, a.msg, a.prm, a.hasText ? text.data() : nullptr);
            note_("generic " + std::to_string(a.msg) + " " + std::to_string(a.prm) + " to " + a.vessel +
                  (a.hasText ? " '" + a.text + "'" : std::string()) + " returned " + std::to_string(r));
            break;
        }
        case ActionKind::ACCEL:
            w_.SetTimeAcceleration(a.value);
            note_("time acceleration " + Format("%g", a.value));
            break;
        case ActionKind::HUD: {
            OBJHANDLE h = nullptr;
            // The name on the line wins, then hudVessel_, then the focus. The middle way does not
            // go through Vessel, which is why the handle is tested again below.
            if (!a.vessel.empty()) h = Vessel(a, a.vessel);
            else if (!hudVessel_.empty()) h = w_.VesselByName(hudVessel_);
            else h = FocusedVessel(a)->GetHandle();
            if (!h || !w_.Interface(h)) throw InputError(Fault(a, "the HUD vessel no longer exists"));
            hud_(h);
            break;
        }
        case ActionKind::SAVE:
            try {
                WriteFileAtomic(a.text, w_.SaveScenarioText());
            } catch (const std::runtime_error& e) {
                throw InputError(Fault(a, e.what()));
            }
            note_("saved the state to " + a.text);
            break;
        case ActionKind::DELETE: {
            OBJHANDLE h = Vessel(a, a.vessel);
            w_.Delete(h);
            // The handle stays in the set until FrameDone. focus_ and focusName_ are left alone on
            // purpose: the set already blocks their use, and the name is needed for the message.
            pendingDelete_.insert(h);
            if (h == focus_) focusLostAt_ = where;
            note_("delete " + a.vessel);
            break;
        }
    }
}

}  // namespace hostsim
