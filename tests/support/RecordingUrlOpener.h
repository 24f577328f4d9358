#pragma once

#include <QUrl>
#include <vector>

#include "UrlOpener.h"

namespace grubble::testing {

// Keeps the links it is asked to open, in order, instead of opening them.
class RecordingUrlOpener : public UrlOpener {
public:
    void open(const QUrl& url) override { opened.push_back(url); }

    std::vector<QUrl> opened;
};

}  // namespace grubble::testing
