// Output files that are either whole or absent: everything is written to a
// temporary file beside the target, which is renamed over it only once every
// byte is on disk. A failure leaves any earlier file of that name untouched.
// Only a regular file (or nothing) is replaced so: a device, a FIFO or a
// socket of that name is written into as it stands, and a symbolic link
// stays in place while the file it points at is replaced.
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
    // Creates the temporary file (or opens a device or FIFO target for
    // writing). Throws std::runtime_error on failure.
    explicit AtomicFile(const std::string& path);
    // Throws std::runtime_error, as the constructor would, when path cannot
    // be written; opens no device or FIFO.
    static void CheckWritable(const std::string& path);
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
    struct Target {
        std::string path;  // with a symbolic link followed
        bool inPlace;      // an existing device, FIFO or socket
    };
    static Target Resolve(const std::string& path);

    std::string path_;
    std::string target_;
    bool inPlace_ = false;
    std::string tmpPath_;
    std::FILE* file_ = nullptr;
    int error_ = 0;  // errno of the first failed write
};

}  // namespace hostsim
