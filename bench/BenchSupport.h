#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace grubble::bench {

// Machines here are shared and noisy: benchmarks report medians, and ratios of things measured
// side by side in the same run.
inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The value below which a share `p` (0.95: the 95th percentile) of `values` lies.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[size_t(std::ceil(p * double(values.size()))) - 1];
}

template <class F>
double millisecondsOf(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// One line per figure: what was measured, the number, and the target it is held to.
inline void report(const char* what, double value, const char* unit, const char* target) {
    std::printf("%-58s %12.3f %-6s (target: %s)\n", what, value, unit, target);
}

}  // namespace grubble::bench
