#pragma once

#include <memory>

namespace grubble {

class AlienWindow;
class Clock;
class RandomSource;

// The app's controller: runs the launch sequence and owns what it creates for the whole life
// of the process.
class AppDelegate {
public:
    AppDelegate(Clock& clock, RandomSource& random);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The launch sequence. False when the app cannot start (the store did not open); the user
    // has then been told which step failed.
    bool applicationDidFinishLaunching();

    AlienWindow* alienWindow() const { return alienWindow_.get(); }

private:
    Clock& clock_;
    RandomSource& random_;
    std::unique_ptr<AlienWindow> alienWindow_;
};

}  // namespace grubble
