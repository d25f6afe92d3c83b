#include "atomic_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hostsim {

namespace {

std::runtime_error WriteError(const std::string& path, int err) {
    return std::runtime_error(path + ": cannot write: " + std::strerror(err));
}

}  // namespace

AtomicFile::Target AtomicFile::Resolve(const std::string& path) {
    if (path.empty()) throw std::runtime_error("empty output file name");
    Target t{path, false};
    struct stat st {};
    const bool isLink = lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (stat(path.c_str(), &st) != 0) {
        if (isLink)
            throw std::runtime_error(path + ": cannot write: it is a symbolic link to a missing file; expected a "
                                            "file or a link to one");
        return t;  // a new file
    }
    if (S_ISDIR(st.st_mode)) throw std::runtime_error(path + ": cannot write: it is a folder; expected a file name");
    // A device, a FIFO or a socket (also behind a link, as /dev/stdout) is
    // written into, never replaced.
    t.inPlace = !S_ISREG(st.st_mode);
    if (isLink && !t.inPlace) {
        // A link stays a link: the file it points at is replaced.
        char real[PATH_MAX];
        if (!realpath(path.c_str(), real)) throw WriteError(path, errno);
        t.path = real;
    }
    return t;
}

void AtomicFile::CheckWritable(const std::string& path) {
    Target t = Resolve(path);
    if (t.inPlace) {
        if (access(t.path.c_str(), W_OK) != 0) throw WriteError(path, errno);
        return;
    }
    AtomicFile(path).Discard();
}

AtomicFile::AtomicFile(const std::string& path) : path_(path) {
    Target t = Resolve(path);
    target_ = t.path;
    inPlace_ = t.inPlace;
    int fd = -1;
    if (inPlace_) {
        fd = open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) throw WriteError(path, errno);
    } else {
        std::string pattern = target_ + ".tmp-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        fd = mkstemp(buf.data());
        if (fd < 0) throw WriteError(path, errno);
        tmpPath_ = buf.data();
        // mkstemp makes the file private; an output file gets the usual mode.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        int err = errno;
        close(fd);
        if (!tmpPath_.empty()) unlink(tmpPath_.c_str());
        tmpPath_.clear();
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
    // A device or a FIFO has nothing to sync (and may refuse to).
    if (err == 0 && !inPlace_ && fsync(fileno(file_)) != 0) err = errno;
    if (std::fclose(file_) != 0 && err == 0) err = errno;
    file_ = nullptr;
    if (!inPlace_ && err == 0) {
        // Something other than a file may have taken the name meanwhile; it
        // is never replaced.
        struct stat st {};
        if (lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) err = EEXIST;
        else if (std::rename(tmpPath_.c_str(), target_.c_str()) != 0) err = errno;
    }
    if (err != 0) {
        if (!tmpPath_.empty()) unlink(tmpPath_.c_str());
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
