#pragma once

#include "platform/UrlOpener.h"

namespace grubble {

// Hands links to the desktop (xdg-open, or the portal in a sandbox). Needs a QGuiApplication.
class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

}  // namespace grubble
