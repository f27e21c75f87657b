#pragma once
// A resolver for the tests in place of the system's, so that no test depends
// on this machine's DNS (the suite also runs with only loopback up): names
// are answered from a table, any other name as one that does not exist; or
// every lookup stalls until the object goes, as a resolver that never
// answers. Dotted addresses and hosts files never reach it. One at a time.
#include <map>
#include <string>

namespace vask::test {

class FakeNameLookup {
public:
    enum class Mode { table, stall };

    // names: host name -> dotted address.
    explicit FakeNameLookup(std::map<std::string, std::string> names = {}, Mode mode = Mode::table);
    ~FakeNameLookup();  // puts the system's resolver back and frees stalled lookups
    FakeNameLookup(const FakeNameLookup&) = delete;
    FakeNameLookup& operator=(const FakeNameLookup&) = delete;

    // Lookups the fake has been asked for so far.
    int lookups() const;
};

}  // namespace vask::test
