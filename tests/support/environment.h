/*
 * Sets environment variables for one scope and records each variable's previous value as it is
 * set, then restores all of them, newest first, when the object ends.
 */
#pragma once
// Sets environment variables for one test and puts them back afterwards
// (a null value unsets the variable).
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vask::test {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (auto [name, value] : values) set(name, value);
    }
    ~ScopedEnvironment() {
        // Reverse order: a name set twice ends at the value saved by its first set, which is the
        // value from before the scope.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // A variable that was absent is saved as nullopt, so the destructor unsets it instead of
        // leaving an empty value.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace vask::test
