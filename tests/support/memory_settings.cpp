/*
 * Implements the in-memory Settings. Reads match keys without regard to case. Each write is first
 * appended to writes and then stored in values. take_assignment puts values in directly, without
 * recording a write.
 */
#include "support/memory_settings.h"

#include <strings.h>

namespace vask::test {

std::string MemorySettings::ReadSetting(const std::string& key, const std::string& default_value) {
    // This is a linear scan because the map orders keys case-sensitively. If two stored keys
    // differ only in case, the first one in map order answers.
    for (const auto& [stored, value] : values)
        if (strcasecmp(stored.c_str(), key.c_str()) == 0) return value;
    return default_value;
}

void MemorySettings::WriteSetting(const std::string& key, const std::string& value) {
    writes.emplace_back(key, value);
    // A key already stored under another case is updated in place rather than added again. For
    // example, writing "Port" when values holds "port" changes "port".
    for (auto& [stored, old] : values)
        if (strcasecmp(stored.c_str(), key.c_str()) == 0) {
            old = value;
            return;
        }
    values[key] = value;
}

std::vector<std::string> MemorySettings::written_keys() const {
    std::vector<std::string> keys;
    for (const auto& write : writes) keys.push_back(write.first);
    return keys;
}

bool MemorySettings::take_assignment(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    // Only the first '=' splits, so "A=B=C" stores key "A" with value "B=C". The key is stored
    // exactly as spelled and is not recorded in writes.
    values[text.substr(0, equals)] = text.substr(equals + 1);
    return true;
}

}  // namespace vask::test
