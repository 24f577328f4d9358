#pragma once

#include <QUrl>
#include <functional>
#include <vector>

#include "platform/UrlOpener.h"

namespace grubble::testing {

// Keeps the links it is asked to open, in order, instead of opening them; a link `refuses`
// answers true for is turned down, as a desktop with no handler for it would.
class RecordingUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override {
        opened.push_back(url);
        return !(refuses && refuses(url));
    }

    std::vector<QUrl> opened;
    std::function<bool(const QUrl&)> refuses;
};

}  // namespace grubble::testing
