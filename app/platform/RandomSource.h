#pragma once

#include <cstdint>
#include <random>

namespace grubble {

// Where random draws (the alien's blink waits and heart spread, reactions) come from; tests
// script or seed them. One source per thread: none of them locks.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Uniform in [low, high).
    virtual double uniform(double low, double high) = 0;
};

class StdRandomSource : public RandomSource {
public:
    StdRandomSource() : engine_(std::random_device{}()) {}
    // The same draws every time: for tests that count outcomes over many draws.
    explicit StdRandomSource(uint64_t seed) : engine_(seed) {}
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
