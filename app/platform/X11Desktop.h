#pragma once

#include "platform/Desktop.h"

namespace grubble {

// The desktop of an X11 session, asked through EWMH on Qt's own connection to the display:
// a compositor is there while some client owns the _NET_WM_CM_S<screen> selection. Answers
// false and does nothing on other platforms.
class X11Desktop : public Desktop {
public:
    bool hasCompositor() override;
    // Sticky on every desktop, skipping pagers and the taskbar.
    void showOnAllDesktops(QWindow* window) override;
};

}  // namespace grubble
