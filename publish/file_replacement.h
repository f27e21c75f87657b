#pragma once
// A local file written under a temporary name beside the file it replaces,
// and renamed over it only once it is complete: until then the old file
// stays as it was, and a replacement given up leaves nothing behind.
//
// A symbolic link is followed, so the file it points to is replaced and the
// link stays. The new file keeps the old one's permission bits (and owner,
// where the process may set it). Only a regular file is replaced: a folder,
// device or pipe of that name is refused. A file without any write bit is
// refused too, as writing it in place would be.
//
// Renaming over a large file frees its blocks, and removing a large partial
// file does the same; both can take longer than a window may stall, so with
// a loop they run off the loop's thread while the caller waits through it.
// Without one (a small file such as the status page) they run here.
#include <functional>
#include <string>

namespace vask {

class EventLoop;

class FileReplacement {
public:
    explicit FileReplacement(EventLoop* loop) : loop_(loop) {}
    ~FileReplacement();  // gives up a replacement not committed
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file for target. 0, or the errno of the step
    // that failed.
    int open(const std::string& target);
    // The temporary file's descriptor, open for writing; -1 when not open.
    int fd() const { return fd_; }
    // Puts what was written on the disk before the rename (fsync): 0 or errno.
    int sync();
    // Closes the temporary file: 0 or errno (a write the system only now
    // reports as failed).
    int close();
    // Puts the temporary file in the target's place: 0 or errno; on failure
    // the replacement is given up.
    int commit();
    // Removes the temporary file; the target stays as it was.
    void discard();

private:
    int off_the_loop(const std::function<int()>& call);

    EventLoop* loop_;
    std::string real_target_;
    std::string temporary_;
    int fd_ = -1;
};

}  // namespace vask
