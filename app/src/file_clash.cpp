/*
 * Stops a flight whose outputs would overwrite one of its inputs or each other. FlightFiles turns
 * the arguments and the script's actions into a list of uses; CheckNoClash gives each path an
 * identity, compares the uses pair by pair and throws at the first clash. The files are only
 * looked up, never opened, and the check must run before the first output is written for its
 * message to be true.
 */
#include "file_clash.h"

#include <strings.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "script.h"
#include "text_util.h"

namespace hostsim {

namespace fs = std::filesystem;

namespace {

struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string fullPath;  // of a name not yet taken
    // An existing file never equals a missing one; fullPath counts only when both are missing.
    bool operator==(const Identity& o) const {
        return exists == o.exists && (exists ? dev == o.dev && ino == o.ino : fullPath == o.fullPath);
    }
};

// What path names on disk; nothing for a device, FIFO, socket or folder,
// which no output replaces (the writer reports a folder itself).
std::optional<Identity> IdentityOf(const std::string& path) {
    if (path.empty()) return std::nullopt;
    struct stat st {};
    // stat follows links, so a link to a device counts as the device. Any failure, not just a
    // missing file, leads to the comparison by path.
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return std::nullopt;
        return Identity{true, st.st_dev, st.st_ino, {}};
    }
    std::error_code ec;
    // Links are resolved in the part of the path that exists and the rest is appended, so new.scn
    // and ./new.scn give the same text.
    fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return std::nullopt;
    return Identity{false, 0, 0, full.lexically_normal().string()};
}

bool IsOutput(FileUse::Kind k) { return k == FileUse::OUTPUT || k == FileUse::SAVE || k == FileUse::SCRIPT_SAVE; }

// The order of a and b doesn't matter. A script's save may not replace the scenario; only the end
// state may.
bool MayShare(const FileUse& a, const FileUse& b) {
    if (!IsOutput(a.kind) && !IsOutput(b.kind)) return true;  // reading a file twice harms nothing
    if (a.kind == FileUse::SCRIPT_SAVE && b.kind == FileUse::SCRIPT_SAVE) return true;
    return (a.kind == FileUse::SAVE && b.kind == FileUse::SCENARIO) ||
           (a.kind == FileUse::SCENARIO && b.kind == FileUse::SAVE);
}

std::string Named(const FileUse& u) { return u.what + " " + Printable(u.path, 200); }

}  // namespace

void CheckNoClash(const std::vector<FileUse>& uses) {
    std::vector<std::optional<Identity>> ids;
    ids.reserve(uses.size());
    for (const FileUse& u : uses) ids.push_back(IdentityOf(u.path));
    for (std::size_t i = 0; i < uses.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // A use without an identity clashes with nothing.
            if (!ids[i] || !ids[j] || !(*ids[i] == *ids[j]) || MayShare(uses[i], uses[j])) continue;
            // MayShare passes two inputs, so at least one of the pair is an output here; of two
            // outputs, the later in the list is named first.
            const FileUse& out = IsOutput(uses[i].kind) ? uses[i] : uses[j];
            const FileUse& other = &out == &uses[i] ? uses[j] : uses[i];
            throw InputError(Named(out) + " is the same file as " + Named(other) + "; expected an output that is " +
                             (IsOutput(other.kind) ? "not another output" : "not an input") +
                             "; nothing was written");
        }
    }
}

std::vector<FileUse> FlightFiles(const std::string& scenario, const Script& script, const std::string& save,
                                 bool saveGiven, const std::string& log, bool logGiven) {
    std::vector<FileUse> uses{{FileUse::SCENARIO, "the scenario", scenario}};
    if (!script.path.empty()) uses.push_back({FileUse::INPUT, "the script", script.path});
    for (const Action& a : script.actions) {
        const std::string line = " (" + Where(script, a) + ")";
        if (a.kind == ActionKind::SAVE) uses.push_back({FileUse::SCRIPT_SAVE, "the script's save" + line, a.text});
        if (a.kind == ActionKind::TYPE || a.kind == ActionKind::GENERIC) {
            if (std::string f = CommandsFileOf(a.text); !f.empty())
                uses.push_back({FileUse::INPUT, "the commands file" + line, f});
        }
    }
    if (!save.empty()) uses.push_back({FileUse::SAVE, saveGiven ? "--save" : "the save", save});
    uses.push_back({FileUse::OUTPUT, logGiven ? "--log" : "the log", log});
    return uses;
}

std::string CommandsFileOf(const std::string& text) {
    constexpr char kCommand[] = "LOAD COMMANDS ";
    constexpr std::size_t n = sizeof kCommand - 1;
    // With n = 14, "load commands a.txt" gives "a.txt"; the bare command without a name gives "".
    if (text.size() <= n || strncasecmp(text.c_str(), kCommand, n) != 0) return "";
    return text.substr(n);
}

}  // namespace hostsim
