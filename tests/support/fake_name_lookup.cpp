/*
 * Installs fake_lookup as the net layer's resolver for the lifetime of a FakeNameLookup. The
 * table, the mode and the counter sit in one process-wide Shared guarded by its mutex, so lookups
 * on worker threads and queries from the test see the same state. In stall mode each lookup blocks
 * on the condition variable until the destructor clears stalling, or 60 seconds pass, and then
 * fails with EAGAIN.
 */
#include "support/fake_name_lookup.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "net/name_lookup.h"
#include "net/resolve.h"

namespace vask::test {

namespace {

struct Shared {
    std::mutex mutex;
    std::condition_variable released;
    std::map<std::string, std::string> names;
    FakeNameLookup::Mode mode = FakeNameLookup::Mode::table;
    bool stalling = false;
    int lookups = 0;
};

// Lives for the whole process: a stalled worker may wake after the test.
Shared& shared() {
    static Shared* instance = new Shared;
    return *instance;
}

net::LookupResult fake_lookup(const std::string& host) {
    Shared& s = shared();
    std::unique_lock lock(s.mutex);
    ++s.lookups;
    if (s.mode == FakeNameLookup::Mode::stall) {
        s.released.wait_for(lock, std::chrono::seconds(60), [&] { return !s.stalling; });
        return {EAGAIN, 0, host + ": Temporary failure in name resolution"};
    }
    auto it = s.names.find(host);
    std::uint32_t address = 0;
    // A table entry whose value is not a dotted address fails just like an unknown name.
    if (it != s.names.end() && net::parse_dotted(it->second, address)) return {0, address, ""};
    return {EHOSTUNREACH, 0, host + ": Name or service not known"};
}

}  // namespace

FakeNameLookup::FakeNameLookup(std::map<std::string, std::string> names, Mode mode) {
    {
        Shared& s = shared();
        std::lock_guard lock(s.mutex);
        s.names = std::move(names);
        s.mode = mode;
        s.stalling = mode == Mode::stall;
        // The counter restarts for each new object, so lookups() counts only this object's calls.
        s.lookups = 0;
    }
    net::replace_system_lookup(&fake_lookup);
}

FakeNameLookup::~FakeNameLookup() {
    // The system resolver is restored before stalled lookups are released, so lookups started
    // after this point no longer reach the fake.
    net::replace_system_lookup(nullptr);
    Shared& s = shared();
    {
        std::lock_guard lock(s.mutex);
        s.stalling = false;
    }
    s.released.notify_all();
}

int FakeNameLookup::lookups() const {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    return s.lookups;
}

}  // namespace vask::test
