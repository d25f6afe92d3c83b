// A mission script's actions played on a world, the same for `hostsim run`
// and `hostsim fly`: what differs between them is where an action's note goes
// and what a `hud` line does, given as hooks.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "script.h"
#include "world.h"

namespace hostsim {

class ScriptExecutor {
public:
    using NoteHook = std::function<void(const std::string& text)>;  // what an action did
    using HudHook = std::function<void(OBJHANDLE vessel)>;          // a `hud` line, for its vessel

    // The focus starts as the world's. hudVessel, when given, is the vessel
    // a `hud` line without a name shows.
    ScriptExecutor(host::World& world, const Script& script, std::string hudVessel, NoteHook note, HudHook hud);

    // Catches the script's naming mistakes before flying, so that a typo on
    // the last line does not cost the whole run. Throws InputError.
    void Check() const;
    // Runs one action. Throws InputError naming the script line.
    void Execute(const Action& a);

    // Gives h the focus (the script's or the pilot's choice).
    void SetFocus(OBJHANDLE h);
    // Vessels deleted in this frame, still in the world until it ends.
    const std::set<OBJHANDLE>& PendingDeletes() const { return pendingDelete_; }
    void FrameDone() { pendingDelete_.clear(); }

private:
    OBJHANDLE Vessel(const Action& a, const std::string& name) const;
    VESSEL* FocusedVessel(const Action& a) const;
    std::string Fault(const Action& a, const std::string& what) const;

    host::World& w_;
    const Script& script_;
    std::string hudVessel_;
    NoteHook note_;
    HudHook hud_;
    std::set<OBJHANDLE> pendingDelete_;
    // The vessel keys, typed text and throttle act on. When it is deleted
    // the focus is gone, rather than silently passed on to another vessel.
    OBJHANDLE focus_ = nullptr;
    std::string focusName_;
    std::string focusLostAt_;  // where the focused vessel was deleted, "" while it lives
};

}  // namespace hostsim
