#pragma once

#include <QUrl>

namespace grubble {

// Opens a link with the user's default handler, normally the default browser. Whether that
// worked is not known: the handler runs on its own.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

}  // namespace grubble
