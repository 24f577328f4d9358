#pragma once

#include <deque>

#include "platform/RandomSource.h"

namespace grubble::testing {

// Hands out the fractions it was given (0 = low end, 1 = high end), then the middle.
class ScriptedRandom : public RandomSource {
public:
    std::deque<double> fractions;
    int draws = 0;

    double uniform(double low, double high) override {
        ++draws;
        double f = 0.5;
        if (!fractions.empty()) {
            f = fractions.front();
            fractions.pop_front();
        }
        return low + (high - low) * f;
    }
};

}  // namespace grubble::testing
