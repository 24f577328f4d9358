#pragma once

#include "platform/UrlOpener.h"

namespace grubble::bench {

// Takes every link, as a desktop with a browser does, without starting one.
class AcceptingOpener : public UrlOpener {
public:
    bool open(const QUrl&) override { return true; }
};

}  // namespace grubble::bench
