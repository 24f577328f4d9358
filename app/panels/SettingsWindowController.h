#pragma once

#include <QObject>
#include <filesystem>
#include <memory>

namespace grubble {

class Analytics;
class LoginItem;
class NotificationCenter;
class PanelWindow;
class SettingsModel;
class UrlOpener;

// The settings window, "Grubble", 300 × 236. Every opening goes through `show`: one window
// at a time, whose switches keep their state for the whole process (the window itself is
// released when closed and made again on the next opening). Main thread only.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Grubble";
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 236;

    // They must outlive the controller.
    struct Parts {
        LoginItem& loginItem;
        Analytics& analytics;
        // Where "Reset position" is asked for.
        NotificationCenter& notifications;
        // How "Open Backups Folder" shows the folder, and which; no button without them.
        UrlOpener* opener = nullptr;
        std::filesystem::path backupsFolder = {};
    };

    explicit SettingsWindowController(Parts parts, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // Records the opening and brings the window to the front with the keyboard.
    void show();

    // Made on the first `show`; null before.
    SettingsModel* model() const { return model_.get(); }
    PanelWindow& window() const { return *window_; }

private:
    Parts parts_;
    std::unique_ptr<SettingsModel> model_;
    std::unique_ptr<PanelWindow> window_;
};

}  // namespace grubble
