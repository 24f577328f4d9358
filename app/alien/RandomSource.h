#pragma once

#include <random>

namespace grubble {

// Where the alien's random draws (blink waits, heart spread) come from; tests script them.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Uniform in [low, high).
    virtual double uniform(double low, double high) = 0;
};

class StdRandomSource : public RandomSource {
public:
    StdRandomSource() : engine_(std::random_device{}()) {}
    double uniform(double low, double high) override {
        if (!(high > low)) {
            return low;
        }
        return std::uniform_real_distribution<double>(low, high)(engine_);
    }

private:
    std::mt19937_64 engine_;
};

}  // namespace grubble
