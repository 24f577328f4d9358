#pragma once

#include <QString>
#include <filesystem>

#include "platform/LoginItem.h"

namespace grubble {

// Start at login through the desktop's autostart folder: one desktop entry,
// "com.grubble.app.desktop", that starts this very executable. The entry counts as enabled
// while it exists and neither hides itself nor is switched off, which is how desktops and
// their settings tools read it.
class XdgAutostart : public LoginItem {
public:
    static constexpr const char* kFileName = "com.grubble.app.desktop";

    // `directory` is the autostart folder; `executable` the absolute path to start.
    XdgAutostart(std::filesystem::path directory, QString executable);

    // $XDG_CONFIG_HOME/autostart when XDG_CONFIG_HOME is absolute, else ~/.config/autostart.
    static std::filesystem::path defaultDirectory();
    // The desktop entry that starts `executable`; empty when no entry can name that path
    // (a line break in it).
    static QString entryText(const QString& executable);
    // Whether the entry `text` asks to be started.
    static bool entryEnabled(const QString& text);

    bool isEnabled() const override;
    bool setEnabled(bool enabled) override;

    std::filesystem::path file() const { return directory_ / kFileName; }

private:
    std::filesystem::path directory_;
    QString executable_;
};

}  // namespace grubble
