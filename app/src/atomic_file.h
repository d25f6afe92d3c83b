// Output files that are either whole or absent: everything is written to a
// temporary file beside the target, which is renamed over it only once every
// byte is on disk. A failure leaves any earlier file of that name untouched.
#pragma once

#include <cstdio>
#include <string>

namespace hostsim {

// Writes content to path atomically. Throws std::runtime_error naming the file
// and the reason on failure.
void WriteFileAtomic(const std::string& path, const std::string& content);

// A file written piece by piece and put in place by Commit. Destroying it
// without Commit removes the temporary file.
class AtomicFile {
public:
    // Creates the temporary file. Throws std::runtime_error on failure.
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes; a write error is remembered and reported by Commit.
    void Write(const char* data, std::size_t n);
    void Write(const std::string& s) { Write(s.data(), s.size()); }
    // Flushes, syncs, closes and renames into place. Throws on any failure
    // (the temporary file is then removed).
    void Commit();
    // Removes the temporary file without touching the target.
    void Discard();
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::string tmpPath_;
    std::FILE* file_ = nullptr;
    int error_ = 0;  // errno of the first failed write
};

}  // namespace hostsim
