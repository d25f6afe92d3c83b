#include "atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace hostsim {

namespace {

std::runtime_error WriteError(const std::string& path, int err) {
    return std::runtime_error(path + ": cannot write: " + std::strerror(err));
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : path_(path) {
    if (path.empty()) throw std::runtime_error("empty output file name");
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) throw WriteError(path, errno);
    tmpPath_ = buf.data();
    // mkstemp makes the file private; an output file gets the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        int err = errno;
        close(fd);
        unlink(tmpPath_.c_str());
        throw WriteError(path, err);
    }
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Write(const char* data, std::size_t n) {
    if (!file_ || error_ != 0 || n == 0) return;
    if (std::fwrite(data, 1, n, file_) != n) error_ = errno != 0 ? errno : EIO;
}

void AtomicFile::Commit() {
    if (!file_) throw std::runtime_error(path_ + ": already closed");
    int err = error_;
    if (err == 0 && std::fflush(file_) != 0) err = errno;
    if (err == 0 && fsync(fileno(file_)) != 0) err = errno;
    if (std::fclose(file_) != 0 && err == 0) err = errno;
    file_ = nullptr;
    if (err == 0 && std::rename(tmpPath_.c_str(), path_.c_str()) != 0) err = errno;
    if (err != 0) {
        unlink(tmpPath_.c_str());
        tmpPath_.clear();
        throw WriteError(path_, err);
    }
    tmpPath_.clear();
}

void AtomicFile::Discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!tmpPath_.empty()) {
        unlink(tmpPath_.c_str());
        tmpPath_.clear();
    }
}

void WriteFileAtomic(const std::string& path, const std::string& content) {
    AtomicFile f(path);
    f.Write(content);
    f.Commit();
}

}  // namespace hostsim
