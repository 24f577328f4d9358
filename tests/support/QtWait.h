#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace grubble::testing {

// Runs the Qt event loop until `done` holds; false if the deadline passes first. For things a
// real X server or window manager does in its own time.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(15)) {
    const QDeadlineTimer end(deadline);
    while (!done()) {
        if (end.hasExpired()) {
            return false;
        }
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace grubble::testing
