/*
 * Turns terminal characters and special keys into FlyEvents. Char and Special share two prefix
 * flags: Esc and Ctrl-X set them and yield an empty event, and the next vessel key takes them up
 * through Vessel, which clears them. The commands of fly itself are matched while no prefix is
 * pending, so a prefix is also the way to send their characters to the vessel. KeyName goes the
 * other way, from a key code to text.
 */
#include "fly_keys.h"

#include <cctype>

namespace hostsim {

namespace {

constexpr int kEsc = 27;
constexpr int kCtrlC = 3;
constexpr int kCtrlX = 24;
constexpr int kTab = 9;

FlyEvent Command(FlyCommand c) {
    FlyEvent e;
    e.command = c;
    return e;
}

// The host's code of a letter or digit ("" when none).
bool CodeOf(char c, DWORD& code) {
    KeyPress k;
    // ParseKey gets the upper-case letter, so k and K give the same code. The cast to unsigned
    // char matters because toupper is undefined for negative values.
    if (!ParseKey(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c)))), k)) return false;
    code = k.code;
    return true;
}

}  // namespace

FlyEvent FlyKeyDecoder::Vessel(DWORD code, bool ctrl) {
    FlyEvent e;
    e.command = FlyCommand::VESSEL_KEY;
    e.key.code = code;
    e.key.ctrl = ctrl || ctrl_;
    e.key.alt = alt_;
    // A prefix holds for one key, so both flags are cleared once they are copied into the event.
    alt_ = ctrl_ = false;
    return e;
}

FlyEvent FlyKeyDecoder::Char(int c) {
    if (c == kEsc) {
        // Esc Esc drops the prefixes again.
        if (alt_) {
            alt_ = ctrl_ = false;
        } else {
            alt_ = true;
        }
        return {};
    }
    if (c == kCtrlX) {
        ctrl_ = true;
        return {};
    }
    // With a prefix pending the command table is skipped: q quits, but Esc q sends Alt-Q, and
    // Ctrl-X Ctrl-C sends Ctrl-C instead of interrupting.
    const bool prefixed = alt_ || ctrl_;
    if (!prefixed) {
        switch (c) {
            case kCtrlC:
                return Command(FlyCommand::INTERRUPT);
            case 'q':
                return Command(FlyCommand::QUIT);
            case 'p':
            case ' ':
                return Command(FlyCommand::PAUSE);
            case '+':
            case '=':
                return Command(FlyCommand::FASTER);
            case '-':
                return Command(FlyCommand::SLOWER);
            case kTab:
                return Command(FlyCommand::NEXT_VESSEL);
            case 'w':
                return Command(FlyCommand::SAVE);
            case 'h':
            case '?':
                return Command(FlyCommand::HELP);
            case ']':
                return Command(FlyCommand::THROTTLE_UP);
            case '[':
                return Command(FlyCommand::THROTTLE_DOWN);
            case '\\':
                return Command(FlyCommand::THROTTLE_OFF);
            default:
                break;
        }
    }
    DWORD code = 0;
    // Ctrl-A .. Ctrl-Z as the terminal sends them (Tab, Enter and the like
    // included, so that Esc Tab is Alt-Ctrl-I as a terminal would mean it).
    if (c >= 1 && c <= 26 && CodeOf(static_cast<char>('a' + c - 1), code)) return Vessel(code, true);
    if (c > 0 && c < 128 && CodeOf(static_cast<char>(c), code)) return Vessel(code, false);
    // An unknown key uses up the prefixes too, so they cannot alter a later key.
    alt_ = ctrl_ = false;
    return {};
}

FlyEvent FlyKeyDecoder::Special(SpecialKey k) {
    DWORD code = OAPI_KEY_UP;
    switch (k) {
        case SpecialKey::UP: code = OAPI_KEY_UP; break;
        case SpecialKey::DOWN: code = OAPI_KEY_DOWN; break;
        case SpecialKey::LEFT: code = OAPI_KEY_LEFT; break;
        case SpecialKey::RIGHT: code = OAPI_KEY_RIGHT; break;
        case SpecialKey::INSERT: code = OAPI_KEY_INSERT; break;
        case SpecialKey::DELETE: code = OAPI_KEY_DELETE; break;
    }
    return Vessel(code, false);
}

std::string FlyKeyDecoder::Pending() const {
    return std::string(ctrl_ ? "Ctrl-" : "") + (alt_ ? "Alt-" : "");
}

std::string KeyName(const KeyPress& k) {
    std::string name;
    switch (k.code) {
        case OAPI_KEY_UP: name = "Up"; break;
        case OAPI_KEY_DOWN: name = "Down"; break;
        case OAPI_KEY_LEFT: name = "Left"; break;
        case OAPI_KEY_RIGHT: name = "Right"; break;
        case OAPI_KEY_INSERT: name = "Insert"; break;
        case OAPI_KEY_DELETE: name = "Delete"; break;
        default:
            // Codes are looked up by trying each letter and digit through CodeOf, which keeps the
            // names in step with what Char accepts.
            for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
                DWORD code = 0;
                if (CodeOf(c, code) && code == k.code) name = std::string(1, c);
            }
            if (name.empty()) name = "key " + std::to_string(k.code);
    }
    return std::string(k.ctrl ? "Ctrl-" : "") + (k.alt ? "Alt-" : "") + (k.shift ? "Shift-" : "") + name;
}

}  // namespace hostsim
