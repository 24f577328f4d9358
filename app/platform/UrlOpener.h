#pragma once

#include <QUrl>

namespace grubble {

// Opens a link with the user's default handler, normally the default browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the desktop took the link (a handler was found and started); what the handler
    // then does is not known.
    virtual bool open(const QUrl& url) = 0;
};

}  // namespace grubble
