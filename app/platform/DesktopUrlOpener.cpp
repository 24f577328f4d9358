#include "DesktopUrlOpener.h"

#include <QDesktopServices>

namespace grubble {

void DesktopUrlOpener::open(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

}  // namespace grubble
