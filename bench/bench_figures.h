#pragma once
// What the comparison benchmarks print: min, median and max of a series, and
// the machine's load average beside them.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vask::bench {

struct Spread {
    double min = 0, median = 0, max = 0;
};

inline Spread spread(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

// "1.23 0.98 0.75", the first three fields of /proc/loadavg.
inline std::string load_average() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (!file) return "?";
    double one = 0, five = 0, fifteen = 0;
    const int got = std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen);
    std::fclose(file);
    if (got != 3) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

}  // namespace vask::bench
