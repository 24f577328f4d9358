#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

#include "BenchSupport.h"

namespace grubble::bench {

// Figures held to a budget print the verdict beside it, with the spread of the samples: a
// verdict is information, never a failure.
inline double maxOf(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}
inline double minOf(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// The median of `v` against `budget`.
inline void judged(const char* what, const std::vector<double>& v, const char* unit,
                   double budget) {
    const double m = median(v);
    const char* verdict = v.empty() ? "NO SAMPLES" : m <= budget ? "holds" : "MISSED";
    std::printf("%-58s %12.3f %-6s (target: <= %g) %s\n", what, m, unit, budget, verdict);
    std::printf("    n=%zu  min %.1f  max %.1f\n", v.size(), minOf(v), maxOf(v));
}

// One value (a slowest case) against `budget`.
inline void judgedValue(const char* what, double value, const char* unit, double budget) {
    std::printf("%-58s %12.3f %-6s (target: <= %g) %s\n", what, value, unit, budget,
                value <= budget ? "holds" : "MISSED");
}

// A figure without a budget: where the time goes.
inline void shown(const char* what, const std::vector<double>& v, const char* unit) {
    std::printf("%-58s %12.3f %-6s (n=%zu, min %.1f, max %.1f)\n", what, median(v), unit, v.size(),
                minOf(v), maxOf(v));
}

}  // namespace grubble::bench
