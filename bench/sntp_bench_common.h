#pragma once
// Shared by the SNTP benchmarks: statistics and the load average.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace vask::bench {

struct Spread {
    double min = 0, median = 0, max = 0;
};

inline Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return {};
    const std::size_t m = values.size() / 2;
    const double median = values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
    return {values.front(), median, values.back()};
}

// The first three fields of /proc/loadavg.
inline std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace vask::bench
