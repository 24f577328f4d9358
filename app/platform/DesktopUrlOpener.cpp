/*
 * Passes a URL to Qt's desktop services and returns their verdict.
 */
#include "platform/DesktopUrlOpener.h"

#include <QDesktopServices>

namespace grubble {

bool DesktopUrlOpener::open(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

}  // namespace grubble
