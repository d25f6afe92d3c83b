// Reading and writing a vessel's own lines of the scenario file: numbers in
// the exact form a resumed flight needs, numbers read the way they are
// written, and one line being read with the log line for a value not taken.
#pragma once

#include <cstddef>
#include <string>

#include "hostapi.h"

namespace shared {

// A value in the fewest digits that read back as the same double, so that a
// mission resumed from a save flies on exactly as it would have.
std::string Exact(double x);
// The same text into text (NUL-terminated); returns its length.
std::size_t ExactTo(char (&text)[32], double x);

// A number read the way the scenario is written: from the character after
// the key, either form of notation. Text that is no number, and "nan" or
// "inf", reads as 0; end (if given) is where the number stopped.
double Number(const char* text, const char** end = nullptr);

// Reads n numbers one after the other (missing ones read as 0).
void Numbers(const char* text, double* out, int n);

// An integer as the scenario writes it: 0 when the text holds none. False
// when it holds one outside the range of int, which would otherwise wrap.
bool Integer(const char* text, int& out, const char** end = nullptr);

// A number of a line that is read as strictly as the command that sets it:
// there, finite and at most limit in magnitude. p moves past it.
bool StrictNumber(const char*& p, double limit, double& out);

// Only blanks from p on.
bool OnlyBlanks(const char* p);

// Exactly n (at most 3) strict numbers and nothing after them; out is
// untouched unless all are taken.
bool StrictNumbers(const char* text, int n, double limit, double* out);

// Writes one line of the vessel's block.
void WriteLine(FILEHANDLE scn, const std::string& line);

// Which of a vessel's own lines a save writes. Our host saves with a filter
// for a reader of a few values (telemetry) and offers oapiScenarioWants,
// looked up at run time, once per vessel (the look-up costs more than the
// question): a line the filter would drop is then not formatted. Any other
// host gets every line.
class SaveFilter {
public:
    SaveFilter();
    bool Wants(FILEHANDLE scn, const char* key) const { return wants_ == nullptr || wants_(scn, key) != 0; }

private:
    int (*wants_)(FILEHANDLE, const char*);
};

// The lines of one save: where they go, and which of them it writes.
struct SaveTo {
    FILEHANDLE scn;
    const SaveFilter& filter;
    // Whether lines whose leading words are key are written.
    bool Wants(const char* key) const { return filter.Wants(scn, key); }
    // "  <key> <v[0]> ... <v[n-1]>" (at most 8 numbers, each Exact), when
    // the key is wanted; formatted without allocating.
    void Numbers(const char* key, const double* v, int n) const;
    void Number(const char* key, double v) const { Numbers(key, &v, 1); }
};

// One line of the vessel's block as it is read.
class ScenarioLine {
public:
    ScenarioLine(const char* text, const char* vesselName) : text_(text), vessel_(vesselName) {}
    const char* Text() const { return text_; }
    // True when the line holds key (its first n characters), as a whole word.
    bool Is(const char* key, std::size_t n) const;
    // The text right after a key of length n.
    const char* After(std::size_t n) const;
    // One log line for a line whose value is not taken, naming the vessel
    // and the line (cut to a readable length).
    void Note(const std::string& what) const;
    void Refuse(const char* why) const { Note(std::string("ignored: ") + why); }

private:
    const char* text_;
    const char* vessel_;
};

}  // namespace shared
