#include "publish/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "desktop/blocking_call.h"

namespace vask {

FileReplacement::~FileReplacement() {
    // Only a caller that gave up without saying so gets here with a file
    // open: remove it at once, the loop may be gone.
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

int FileReplacement::open(const std::string& target) {
    discard();
    if (target.empty()) return ENOENT;

    // A link is followed, so the file it points to is replaced.
    std::string real = target;
    struct stat link_status {};
    if (::lstat(target.c_str(), &link_status) == 0 && S_ISLNK(link_status.st_mode)) {
        char* resolved = ::realpath(target.c_str(), nullptr);
        if (!resolved) return errno;
        real = resolved;
        std::free(resolved);
    }

    struct stat old_status {};
    const bool exists = ::stat(real.c_str(), &old_status) == 0;
    if (!exists && errno != ENOENT) return errno;
    if (exists) {
        if (S_ISDIR(old_status.st_mode)) return EISDIR;
        if (!S_ISREG(old_status.st_mode)) return EINVAL;  // a device or pipe is not replaced by a file
        // The write bits are honoured even where the process could ignore
        // them, as a file written in place would be refused.
        if ((old_status.st_mode & 0222) == 0) return EACCES;
        if (::access(real.c_str(), W_OK) != 0) return errno;
    }

    const std::size_t slash = real.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : real.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? real : real.substr(slash + 1);
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = folder + "." + name + "." + std::to_string(::getpid()) + "-" +
                    std::to_string(counter++) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 100)) return errno;
    }
    if (exists) {
        // Best effort: only a privileged process may give the file away.
        if (old_status.st_uid != ::geteuid() || old_status.st_gid != ::getegid())
            (void)::fchown(fd, old_status.st_uid, old_status.st_gid);
        (void)::fchmod(fd, old_status.st_mode & 07777);
    }
    real_target_ = real;
    temporary_ = temporary;
    fd_ = fd;
    return 0;
}

int FileReplacement::sync() { return fd_ >= 0 && ::fsync(fd_) != 0 ? errno : 0; }

int FileReplacement::off_the_loop(const std::function<int()>& call) {
    return loop_ ? run_blocking_call(*loop_, call) : call();
}

int FileReplacement::close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_) == 0 ? 0 : errno;
    fd_ = -1;
    return result;
}

int FileReplacement::commit() {
    if (temporary_.empty()) return ENOENT;
    int error = close();
    if (error == 0) {
        error = off_the_loop([from = temporary_, to = real_target_] {
            return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
        });
    }
    if (error != 0) {
        discard();
        return error;
    }
    temporary_.clear();
    return 0;
}

void FileReplacement::discard() {
    close();
    if (temporary_.empty()) return;
    off_the_loop([path = temporary_] { return ::unlink(path.c_str()) == 0 ? 0 : errno; });
    temporary_.clear();
}

}  // namespace vask
