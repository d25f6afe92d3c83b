/*
 * Turns the text of a mission script into the ordered list of timed actions that Runner::Fly
 * plays. LoadScript reads the file into memory under a size cap and hands it to ParseScript, which
 * takes it line by line, splits each line into words and builds one Action from it unless it is
 * blank or a comment. The first fault throws InputError with the source and line number, so a
 * caller gets a whole script or none. Times in the result never decrease, which Fly needs because
 * it walks the list with a single index. The time and acceleration limits come from runner.h.
 */
#include "script.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstring>
#include <cerrno>

#include "runner.h"
#include "text_util.h"

namespace hostsim {

namespace {

struct Word {
    std::string text;
    std::size_t end;  // offset just past the word in its line
};

// Splits at spaces and tabs only. "5 type a  b" gives the words 5, type, a and b, with ends 1, 6,
// 8 and 11.
std::vector<Word> Words(const std::string& line) {
    std::vector<Word> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        // Trailing blanks leave j equal to i. Skipping that case means no word is empty, so
        // front() may be called on any of them.
        if (j > i) out.push_back({line.substr(i, j - i), j});
        i = j;
    }
    return out;
}

struct KeyName {
    const char* name;
    DWORD code;
};

// Names are in upper case because ParseKey raises its input before comparing. None may contain
// '+', which separates the modifiers.
constexpr KeyName kKeyNames[] = {
    {"A", OAPI_KEY_A}, {"B", OAPI_KEY_B}, {"C", OAPI_KEY_C}, {"D", OAPI_KEY_D}, {"E", OAPI_KEY_E},
    {"F", OAPI_KEY_F}, {"G", OAPI_KEY_G}, {"H", OAPI_KEY_H}, {"I", OAPI_KEY_I}, {"J", OAPI_KEY_J},
    {"K", OAPI_KEY_K}, {"L", OAPI_KEY_L}, {"M", OAPI_KEY_M}, {"N", OAPI_KEY_N}, {"O", OAPI_KEY_O},
    {"P", OAPI_KEY_P}, {"Q", OAPI_KEY_Q}, {"R", OAPI_KEY_R}, {"S", OAPI_KEY_S}, {"T", OAPI_KEY_T},
    {"U", OAPI_KEY_U}, {"V", OAPI_KEY_V}, {"W", OAPI_KEY_W}, {"X", OAPI_KEY_X}, {"Y", OAPI_KEY_Y},
    {"Z", OAPI_KEY_Z},
    {"0", OAPI_KEY_0}, {"1", OAPI_KEY_1}, {"2", OAPI_KEY_2}, {"3", OAPI_KEY_3}, {"4", OAPI_KEY_4},
    {"5", OAPI_KEY_5}, {"6", OAPI_KEY_6}, {"7", OAPI_KEY_7}, {"8", OAPI_KEY_8}, {"9", OAPI_KEY_9},
    {"UP", OAPI_KEY_UP}, {"DOWN", OAPI_KEY_DOWN}, {"LEFT", OAPI_KEY_LEFT}, {"RIGHT", OAPI_KEY_RIGHT},
    {"INSERT", OAPI_KEY_INSERT}, {"DELETE", OAPI_KEY_DELETE},
};

// Never returns, so the checks in ParseScript can go on to use a value right after testing it.
[[noreturn]] void Fail(const std::string& source, int line, const std::string& what) {
    throw InputError(source + ":" + std::to_string(line) + ": " + what);
}

std::string Got(const std::string& s) { return "got '" + Printable(s) + "'"; }

}  // namespace

const char* ActionName(ActionKind k) {
    switch (k) {
        case ActionKind::FOCUS: return "focus";
        case ActionKind::KEY: return "key";
        case ActionKind::TYPE: return "type";
        case ActionKind::THROTTLE: return "throttle";
        case ActionKind::DOCK: return "dock";
        case ActionKind::UNDOCK: return "undock";
        case ActionKind::GENERIC: return "generic";
        case ActionKind::ACCEL: return "accel";
        case ActionKind::HUD: return "hud";
        case ActionKind::SAVE: return "save";
        case ActionKind::DELETE: return "delete";
    }
    // Reached only by a value that has no case above. A new kind needs its case here as well as
    // its branch in ParseScript.
    return "?";
}

// Strips modifiers up to each '+' and looks up what remains, so "ctrl+alt+k" sets ctrl and alt and
// finds K. Modifiers may come in any order. "CTRL+" leaves an empty name, which matches nothing.
// out is written only on success.
bool ParseKey(const std::string& text, KeyPress& out) {
    KeyPress k;
    std::string rest = Upper(text);
    for (;;) {
        std::size_t plus = rest.find('+');
        if (plus == std::string::npos) break;
        std::string mod = rest.substr(0, plus);
        if (mod == "CTRL") k.ctrl = true;
        else if (mod == "ALT") k.alt = true;
        else if (mod == "SHIFT") k.shift = true;
        else return false;
        rest = rest.substr(plus + 1);
    }
    for (const KeyName& kn : kKeyNames) {
        if (rest == kn.name) {
            k.code = kn.code;
            out = k;
            return true;
        }
    }
    return false;
}

Script ParseScript(const std::string& text, const std::string& source) {
    Script script;
    script.path = source;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // Starting from zero makes "+5" on the first timed line mean t = 5 s.
    double prevTime = 0.0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // getline removes only the newline. The '\r' of a CRLF file would otherwise be refused as
        // a control character below.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (raw.size() > kMaxScriptLine)
            Fail(source, lineNo, "line of " + std::to_string(raw.size()) + " characters; expected at most " +
                                     std::to_string(kMaxScriptLine));
        for (char c : raw) {
            // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20;
            // the cast lets UTF-8 text through.
            unsigned char u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7F)
                Fail(source, lineNo, "control character in the line; expected plain text");
        }
        std::string_view trimmed = Trim(raw);
        // Skipped lines still count in lineNo, so messages match the file. words[0] below relies
        // on lines of nothing but blanks being dropped here.
        if (trimmed.empty() || trimmed.front() == '#') continue;

        std::vector<Word> words = Words(raw);
        // Text actions keep their '#'; the others end at a comment.
        auto cutComment = [&words]() {
            // Only a '#' that begins a word opens a comment, so a vessel named ship#2 stays whole
            // but one named #2 cannot be given. It must run before need(), or the comment's words
            // would be counted.
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (words[i].text.front() == '#') {
                    words.resize(i);
                    break;
                }
            }
        };

        Action a;
        a.line = lineNo;
        const std::string& t = words[0].text;
        bool relative = t.front() == '+';
        auto num = ParseNumber(relative ? std::string_view(t).substr(1) : std::string_view(t));
        // The test for '-' after '+' catches "+-0": minus zero is not less than zero, so the sign
        // has to be looked for in the text.
        if (!num || *num < 0 || (relative && t.size() > 1 && t[1] == '-'))
            Fail(source, lineNo, "expected a time in seconds (120) or after the previous line (+5), " + Got(t));
        // Times of 120, +5 and +5 become 120, 125 and 130 s.
        a.time = relative ? prevTime + *num : *num;
        // Written as a negation so that a NaN, which fails every comparison, is refused too.
        if (!(a.time <= kMaxSimTime))
            Fail(source, lineNo, "time " + Printable(t) + " lies beyond the longest run (" +
                                     Printable(std::to_string(static_cast<long long>(kMaxSimTime))) +
                                     " s); expected a time within it");
        // Equal times are allowed, and such actions keep the order of their lines.
        if (a.time < prevTime)
            Fail(source, lineNo, "time " + Printable(t) + " is before the previous line's time " +
                                     std::to_string(prevTime) + "; expected times that never decrease");
        prevTime = a.time;

        if (words.size() < 2) Fail(source, lineNo, "expected an action after the time");
        const std::string name = words[1].text;
        // Cuts from the raw line instead of joining words, so inner spacing survives: "5 type a
        // b" yields "a  b" with both spaces.
        auto restOfLine = [&](std::size_t afterWord) {
            return std::string(Trim(std::string_view(raw).substr(words[afterWord].end)));
        };
        // n counts the time and the action name too, so "focus VESSEL" needs 3.
        auto need = [&](std::size_t n, const char* usage) {
            if (words.size() != n) Fail(source, lineNo, std::string("expected '") + usage + "'");
        };
        auto port = [&](const std::string& s, const char* usage) {
            auto p = ParseInt(s);
            if (!p || *p < 0)
                Fail(source, lineNo, std::string("expected a port number (0, 1, ...) in '") + usage + "', " + Got(s));
            return *p;
        };

        if (name == "focus") {
            cutComment();
            need(3, "focus VESSEL");
            a.kind = ActionKind::FOCUS;
            a.vessel = words[2].text;
        } else if (name == "key") {
            cutComment();
            need(3, "key [CTRL+][ALT+]NAME");
            a.kind = ActionKind::KEY;
            if (!ParseKey(words[2].text, a.key))
                Fail(source, lineNo,
                     "expected a key [CTRL+][ALT+]NAME with NAME a letter, a digit, UP, DOWN, LEFT, RIGHT, INSERT "
                     "or DELETE, " + Got(words[2].text));
            a.text = Upper(words[2].text);
        } else if (name == "type") {
            a.kind = ActionKind::TYPE;
            // At least one word must follow, so the text taken below cannot be empty.
            if (words.size() < 3) Fail(source, lineNo, "expected 'type TEXT'");
            a.text = restOfLine(1);
            a.hasText = true;
        } else if (name == "throttle") {
            cutComment();
            need(4, "throttle main|retro|hover LEVEL");
            a.kind = ActionKind::THROTTLE;
            const std::string g = words[2].text;
            if (g == "main") a.group = THGROUP_MAIN;
            else if (g == "retro") a.group = THGROUP_RETRO;
            else if (g == "hover") a.group = THGROUP_HOVER;
            else Fail(source, lineNo, "expected the group main, retro or hover, " + Got(g));
            a.text = g;
            auto level = ParseNumber(words[3].text);
            if (!level || *level < 0.0 || *level > 1.0)
                Fail(source, lineNo, "expected a throttle level from 0 to 1, " + Got(words[3].text));
            a.value = *level;
        } else if (name == "dock") {
            cutComment();
            need(6, "dock VESSEL PORT VESSEL PORT");
            a.kind = ActionKind::DOCK;
            a.vessel = words[2].text;
            a.port = port(words[3].text, "dock VESSEL PORT VESSEL PORT");
            a.vessel2 = words[4].text;
            a.port2 = port(words[5].text, "dock VESSEL PORT VESSEL PORT");
        } else if (name == "undock") {
            cutComment();
            need(4, "undock VESSEL PORT");
            a.kind = ActionKind::UNDOCK;
            a.vessel = words[2].text;
            a.port = port(words[3].text, "undock VESSEL PORT");
        } else if (name == "generic") {
            a.kind = ActionKind::GENERIC;
            // A minimum instead of need(), as TEXT may run to any number of words. "5 generic ship
            // 3 0 a b" gives msg 3, prm 0 and text "a b".
            if (words.size() < 5) Fail(source, lineNo, "expected 'generic VESSEL MSG PARAM [TEXT]'");
            a.vessel = words[2].text;
            auto msg = ParseInt(words[3].text);
            auto prm = ParseInt(words[4].text);
            if (!msg) Fail(source, lineNo, "expected a whole message number in 'generic VESSEL MSG PARAM [TEXT]', " +
                                               Got(words[3].text));
            if (!prm) Fail(source, lineNo, "expected a whole parameter in 'generic VESSEL MSG PARAM [TEXT]', " +
                                               Got(words[4].text));
            a.msg = *msg;
            a.prm = *prm;
            a.text = restOfLine(4);
            // Lets a message without TEXT be told from one that carries some.
            a.hasText = !a.text.empty();
        } else if (name == "accel") {
            cutComment();
            need(3, "accel X");
            a.kind = ActionKind::ACCEL;
            auto x = ParseNumber(words[2].text);
            // The same bounds to which Fly clamps an acceleration set by a module. The message
            // spells the numbers out, so it must change with the constants.
            if (!x || *x < kMinAccel || *x > kMaxAccel)
                Fail(source, lineNo, "expected a time acceleration from 0.001 to 100000, " + Got(words[2].text));
            a.value = *x;
        } else if (name == "hud") {
            cutComment();
            if (words.size() > 3) Fail(source, lineNo, "expected 'hud' or 'hud VESSEL'");
            a.kind = ActionKind::HUD;
            if (words.size() == 3) a.vessel = words[2].text;
        } else if (name == "save") {
            cutComment();
            need(3, "save FILE");
            a.kind = ActionKind::SAVE;
            // A single word, so the file name cannot contain spaces.
            a.text = words[2].text;
        } else if (name == "delete") {
            cutComment();
            need(3, "delete VESSEL");
            a.kind = ActionKind::DELETE;
            a.vessel = words[2].text;
        } else {
            Fail(source, lineNo,
                 "unknown action '" + Printable(name) +
                     "'; expected focus, key, type, throttle, dock, undock, generic, accel, hud, save or delete");
        }
        script.actions.push_back(std::move(a));
    }
    return script;
}

Script LoadScript(const std::string& path) {
    std::error_code ec;
    // Tested first because opening a folder for reading can succeed on Linux and fail only at the
    // read. With ec a missing path does not throw here; the open below reports it.
    if (std::filesystem::is_directory(path, ec))
        throw InputError(path + ": cannot read the mission script: it is a folder; expected a text file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError(path + ": cannot read the mission script: " + std::strerror(errno));
    std::string text;
    char buf[65536];
    // The last block is usually short: read() then fails but gcount() is above zero. A file of
    // 70000 bytes arrives as 65536, then 4464, and the next pass ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        // Checked after each block, so an endless source such as a device stops within one block
        // of the limit.
        if (text.size() > kMaxScriptBytes)
            throw InputError(path + ": the mission script is larger than " + std::to_string(kMaxScriptBytes >> 20) +
                             " MiB; expected a text file of timed actions");
    }
    // Reaching the end of the file does not set bad(). Without this test a read error would pass
    // off a cut-short script as complete.
    if (in.bad()) throw InputError(path + ": cannot read the mission script: " + std::strerror(errno));
    return ParseScript(text, path);
}

// Gives the same path:line form that starts the parser's own messages.
std::string Where(const Script& s, const Action& a) { return s.path + ":" + std::to_string(a.line); }

}  // namespace hostsim
