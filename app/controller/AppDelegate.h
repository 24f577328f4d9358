#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace grubble {

class AlienWindow;
class Clock;
class FullScreenWatcher;
class RandomSource;
class WindowList;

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
    FullScreenWatcher* fullScreenWatcher() const { return fullScreenWatcher_.get(); }

    // Tells the user the app cannot start (a dialog; tests replace it).
    std::function<void(const QString& title, const QString& message)> showFatalError;

private:
    void hookUpFullScreenWatcher();

    Clock& clock_;
    RandomSource& random_;
    std::unique_ptr<AlienWindow> alienWindow_;
    std::unique_ptr<WindowList> windowList_;
    std::unique_ptr<FullScreenWatcher> fullScreenWatcher_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace grubble
