#pragma once

#include <QObject>
#include <memory>

namespace grubble {

class Analytics;
class Clock;
class NotificationCenter;
class OnboardingModel;
class PanelWindow;
class UserDefaults;

// The first-run walk-through's window, "Welcome to Grubble", 400 × 340: made when asked,
// shown in front, closed by its last button or by the user, and then released. A tab fed
// while it shows its feed step moves it on. Main thread only.
class OnboardingWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kTitle =
        QT_TRANSLATE_NOOP("OnboardingWindowController", "Welcome to Grubble");
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 340;

    // They must outlive the controller.
    struct Parts {
        Analytics& analytics;
        Clock& clock;
        const UserDefaults& defaults;
        // Where fed tabs are heard of; may be null.
        NotificationCenter* notifications = nullptr;
        // Whether the desktop shows the app's tray icon.
        bool trayAvailable = true;
    };

    explicit OnboardingWindowController(Parts parts, QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    // Whether the user finished the walk-through at some launch.
    static bool isComplete(const UserDefaults& defaults);

    // Loads the window without showing it, so that showing it later is quick.
    void prepare();
    // Brings the window on screen in front (loading it first if needed). Once it was closed,
    // nothing: it comes back only at the next launch.
    void show();

    OnboardingModel& model() const { return *model_; }
    PanelWindow& window() const { return *window_; }

signals:
    void shown();
    void closed();

private:
    Parts parts_;
    std::unique_ptr<OnboardingModel> model_;
    std::unique_ptr<PanelWindow> window_;
    bool wasClosed_ = false;
};

}  // namespace grubble
