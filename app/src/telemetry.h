// Telemetry: a CSV file with one row per vessel per sample.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_file.h"
#include "world.h"

namespace hostsim {

// A numeric column's text in the last row written, within one sample: the
// rows of the vessels of one stack share many values (time, date, velocity).
struct ShownNumber {
    std::uint64_t bits = 0;
    long sample = -1;  // the sample it was written in
    unsigned char size = 0;
    char text[24] = {};
};

class Telemetry {
public:
    // Opens the (temporary) output; the propellant columns are sized for the
    // vessel with the most tanks in world now. stateKeys adds one column per
    // key, read from each vessel's saved-state lines (StateValue). Throws
    // std::runtime_error.
    // pointing adds the columns of kPointingColumns, power those of kPowerColumns.
    Telemetry(const std::string& path, const host::World& world, std::vector<std::string> stateKeys = {},
              bool pointing = false, bool power = false);
    // Writes one row for every live vessel not in gone (vessels whose deletion
    // is still waiting for the end of the frame).
    void Sample(host::World& world, const std::set<OBJHANDLE>& gone = {});
    // Puts the file in place. Throws std::runtime_error on failure.
    void Commit();
    long Rows() const { return rows_; }
    // The state keys no row found in any vessel's saved state (their column
    // is empty throughout: a misspelt key, most likely).
    std::vector<std::string> UnseenStateKeys() const;
    const std::string& Path() const { return file_.Path(); }

private:
    AtomicFile file_;
    std::vector<std::string> stateKeys_;
    std::vector<bool> seen_;  // by key: some row had a value
    bool pointing_ = false;
    bool power_ = false;
    unsigned tanks_ = 0;
    long rows_ = 0;
    // Kept from sample to sample, so that a sample allocates nothing.
    std::vector<std::string> savedKeys_;  // the saved lines a row reads: the state keys, the held reference's
    std::vector<std::string> lines_;      // those lines of the vessel being sampled
    std::vector<OBJHANDLE> vessels_;
    std::string row_;
    std::vector<std::string> lookedUp_;  // trimmed: the state keys, then (pointing) the held reference's
    std::vector<int> lineOf_;            // by looked-up key: its first line in lines_, or -1
    std::vector<ShownNumber> shown_;     // by numeric column
    long samples_ = 0;
    OBJHANDLE refShown_ = nullptr;       // the reference body of the last row, and its name as a field
    std::string refText_;

    // Finds the looked-up keys in the first lines lines of lines_.
    void FindKeys(std::size_t lines);
    // The value of looked-up key k (as StateValue), after FindKeys.
    std::optional<std::string_view> Found(std::size_t k) const;
};

// Columns of --telemetry-pointing, after the standard ones: the unit vector
// from the vessel to the Sun (global axes; empty without a star) and the
// reference its attitude holds (HeldReference).
inline constexpr const char* kPointingColumns[] = {"sun_dx", "sun_dy", "sun_dz", "track"};

// Columns of --telemetry-power, after those of --telemetry-pointing: a
// vessel's electrical figures as its module reports them [W] (the array's
// output, the units' draw from the bus, the battery's output, negative while
// it charges); empty for a vessel whose module reports none.
inline constexpr const char* kPowerColumns[] = {"array_w", "bus_w", "battery_w"};

// The reference a vessel's saved lines say its attitude holds: "BURN a b c"
// (the burn executor's fixed burn attitude, Euler angles in rad), "BURN
// TURNING" (the executor turning to it), "BURN GUIDED" (a burn to an orbit
// turning to or following its steering law), "POINT a b c" (its TRACK POINT
// triple, rad), "SUN", an orbital hold ("PROGRADE", "RADIAL OUT", ...) or
// "FREE".
std::string HeldReference(const std::vector<std::string>& lines);

// The CSV header line (without the newline) for a given number of tanks and
// saved-state keys.
std::string TelemetryHeader(unsigned tanks, const std::vector<std::string>& stateKeys = {}, bool pointing = false,
                            bool power = false);

// The value of key in a vessel's saved-state lines: the rest of the first
// line whose leading words are key (compared without regard to case, blanks
// around it ignored), trimmed; nullopt when no line has the key. "ANIMATION 1"
// picks the line "ANIMATION 1 3 0.5" and gives "3 0.5".
std::optional<std::string> StateValue(const std::vector<std::string>& lines, const std::string& key);

// Splits the --telemetry-state list "KEY,KEY,..." into trimmed keys. Throws
// InputError on an empty key or one holding a control character.
std::vector<std::string> ParseStateKeys(const std::string& list);

}  // namespace hostsim
