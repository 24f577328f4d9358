#pragma once

namespace grubble {

// Whether the app starts when the user logs in.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual bool isEnabled() const = 0;
    // Registers or unregisters the app. False when that failed; `isEnabled` then tells what
    // holds.
    virtual bool setEnabled(bool enabled) = 0;
};

}  // namespace grubble
