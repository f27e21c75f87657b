#include "app/settings_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "app/ini_text.h"

namespace vask {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxFileSize = std::size_t(64) << 20;

// TooLarge: a file over the size bound, not read.
enum class FileRead { Ok, Missing, Failed, TooLarge };

// Reads the whole file; `mode` gets its permission bits. A file too large to
// be settings is not read.
FileRead read_file(const fs::path& path, std::string& out, mode_t* mode = nullptr) {
    out.clear();
    // Non-blocking, so a FIFO in the file's place cannot hang the program.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return FileRead::Failed;
    }
    if (mode) *mode = st.st_mode & 07777;
    FileRead result = std::size_t(st.st_size) > kMaxFileSize ? FileRead::TooLarge : FileRead::Ok;
    if (result == FileRead::Ok) {
        out.reserve(std::size_t(st.st_size));
        char buffer[65536];
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result = FileRead::Failed;
                break;
            }
            if (n == 0) break;
            out.append(buffer, std::size_t(n));
            if (out.size() > kMaxFileSize) {  // it grew since its size was taken
                result = FileRead::TooLarge;
                break;
            }
        }
    }
    close(fd);
    if (result != FileRead::Ok) out.clear();
    return result;
}

// Where a write goes: the file, or what a symbolic link in its place points
// to (link after link; a dangling link names a file still to be made).
// Nothing for a loop of links.
std::optional<fs::path> write_target(const fs::path& path) {
    fs::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(current, error)) return current;
        fs::path next = fs::read_symlink(current, error);
        if (error) return std::nullopt;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return std::nullopt;
}

// "VASK.ini.damaged-20250131-120000" beside the file.
std::string damaged_name(const fs::path& file) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return file.string() + ".damaged-" + stamp;
}

// Moves a file that could not be read whole out of the way, never over
// another file, private (it may hold the password). Says so on standard
// error: nothing else would tell the user where the settings went.
bool move_aside(const fs::path& file) {
    const std::string base = damaged_name(file);
    std::string aside;
    bool moved = false;
    for (int n = 1; n <= 100 && !moved; ++n) {
        aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            moved = true;
        } else if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the no-replace rename: a hard link cannot replace either.
            if (link(file.c_str(), aside.c_str()) == 0) {
                moved = unlink(file.c_str()) == 0;
                if (!moved) unlink(aside.c_str());
            } else if (errno != EEXIST) {
                return false;
            }
        } else if (errno != EEXIST) {
            return false;
        }
    }
    if (!moved) return false;
    chmod(aside.c_str(), 0600);
    std::fprintf(stderr,
                 "vask: the settings file %s is larger than %zu MB and was not read; it was moved to %s "
                 "and the settings start afresh\n",
                 file.c_str(), kMaxFileSize >> 20, aside.c_str());
    return true;
}

// Creates the folder and its missing parents, each with mode 0700.
bool make_folders(const fs::path& folder) {
    if (folder.empty()) return true;
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;
    fs::path parent = folder.parent_path();
    if (parent != folder && !make_folders(parent)) return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// An exclusive flock on the lock file, held while the object lives.
class WriteLock {
public:
    explicit WriteLock(const fs::path& path) {
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        if (fd_ < 0) return;
        int rc;
        while ((rc = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        held_ = rc == 0;
    }
    ~WriteLock() {
        if (fd_ >= 0) close(fd_);  // releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

bool sync_fd(int fd) {
    int rc;
    while ((rc = fsync(fd)) != 0 && errno == EINTR) {
    }
    return rc == 0;
}

// Replaces the file by a complete new one, or leaves it as it was.
void replace_file(const fs::path& target, std::string_view content, bool locked) {
    // Under the lock no other writer is busy, so a fixed name is safe and a
    // temporary left by a killed writer is reused; without it, a unique name.
    std::string temp = target.string() + ".tmp";
    int fd;
    if (locked) {
        unlink(temp.c_str());
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    } else {
        temp += ".XXXXXX";
        fd = mkostemp(temp.data(), O_CLOEXEC);
    }
    if (fd < 0) return;
    bool ok = fchmod(fd, 0600) == 0 && write_all(fd, content) && sync_fd(fd);
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return;
    }
    fs::path folder = target.parent_path();
    int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        sync_fd(dir);
        close(dir);
    }
}

}  // namespace

IniSettingsStore::IniSettingsStore(std::filesystem::path file) : path_(std::move(file)) {}

std::filesystem::path IniSettingsStore::default_path() {
    fs::path config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !home[0]) {
            const passwd* entry = getpwuid(getuid());
            home = entry && entry->pw_dir ? entry->pw_dir : "";
        }
        config = fs::path(home) / ".config";
    }
    return config / "VASK" / "VASK.ini";
}

std::string IniSettingsStore::ReadSetting(const std::string& key, const std::string& default_value) {
    try {
        if (!ini_storable_key(key)) return default_value;
        std::string content;
        if (read_file(path_, content) != FileRead::Ok) return default_value;
        std::optional<std::string> found = ini_read_value(content, key);
        return found ? *found : default_value;
    } catch (const std::exception&) {
        return default_value;
    }
}

void IniSettingsStore::WriteSetting(const std::string& key, const std::string& value) {
    try {
        if (!ini_storable_key(key) || path_.filename().empty()) return;
        // A link in the file's place is written through: the new file, its
        // temporary and the lock are made in the target's own folder, and the
        // link stays a link.
        std::optional<fs::path> found = write_target(path_);
        if (!found || found->filename().empty()) return;
        const fs::path target = *found;
        if (!make_folders(target.parent_path())) return;
        WriteLock lock(target.string() + ".lock");
        std::string content;
        mode_t mode = 0600;
        switch (read_file(target, content, &mode)) {
            case FileRead::Failed:  // there, but not readable: left alone
                return;
            case FileRead::TooLarge:
                // Never written over, as it was not read: out of the way it goes.
                if (!(mode & S_IWUSR) || !move_aside(target)) return;
                break;
            case FileRead::Ok:
                // The user's "chmod a-w": the file is not written.
                if (!(mode & S_IWUSR)) return;
                break;
            case FileRead::Missing:
                break;
        }
        std::string rewritten = ini_write_value(content, key, value);
        // Start-up stores back values just loaded: an unchanged file is not rewritten.
        if (rewritten == content) return;
        replace_file(target, rewritten, lock.held());
    } catch (const std::exception&) {
    }
}

}  // namespace vask
