// Telemetry: a CSV file with one row per vessel per sample.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "atomic_file.h"
#include "world.h"

namespace hostsim {

class Telemetry {
public:
    // Opens the (temporary) output; the propellant columns are sized for the
    // vessel with the most tanks in world now. Throws std::runtime_error.
    Telemetry(const std::string& path, const host::World& world);
    // Writes one row for every live vessel not in gone (vessels whose deletion
    // is still waiting for the end of the frame).
    void Sample(const host::World& world, const std::set<OBJHANDLE>& gone = {});
    // Puts the file in place. Throws std::runtime_error on failure.
    void Commit();
    long Rows() const { return rows_; }
    const std::string& Path() const { return file_.Path(); }

private:
    AtomicFile file_;
    unsigned tanks_ = 0;
    long rows_ = 0;
};

// The CSV header line (without the newline) for a given number of tanks.
std::string TelemetryHeader(unsigned tanks);

}  // namespace hostsim
