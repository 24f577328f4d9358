#pragma once

#include <QObject>

namespace grubble {

// Word of mouse clicks anywhere on the screen: in other applications, on the desktop background
// and on Grubble's own windows alike. It only listens: every click still reaches the window
// under the pointer. The archive popover closes on a click outside the app with it.
//
// Clicks on our own windows are reported too; the listener tells those apart itself (an
// application-wide event filter sees them first-hand). Main thread only.
class GlobalClickMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts reporting; false when the platform refuses (no display, no support for it).
    // Starting a running monitor changes nothing and returns true.
    virtual bool start() = 0;
    // Stops reporting, even of presses already on their way; harmless when not running.
    virtual void stop() = 0;
    // Whether presses are reported. Turns false by itself when the display goes away.
    virtual bool isRunning() const = 0;

signals:
    // Once per press of the left, middle or right button, from the event loop. Wheel turns and
    // other buttons are not clicks. A listener may stop, restart or delete the monitor here.
    void buttonPressed();
};

}  // namespace grubble
