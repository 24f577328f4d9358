#pragma once

namespace grubble::notifications {

// Posted by the bridge (and didFeedTab also by the app after a dropped link) on the session bus.
inline constexpr const char* kDidFeedTab = "com.grubble.didFeedTab";
inline constexpr const char* kSaveFailed = "com.grubble.saveFailed";
inline constexpr const char* kDidFeedBatch = "com.grubble.didFeedBatch";
inline constexpr const char* kRefusedFeedWhileSleeping = "com.grubble.refusedFeedWhileSleeping";
inline constexpr const char* kTabCount = "com.grubble.tabCount";
inline constexpr const char* kTabClosedFromWindow = "com.grubble.tabClosedFromWindow";
// Posted by the command line after it changed the archive (an import); carries nothing. A
// running app reads the archive again.
inline constexpr const char* kArchiveChanged = "com.grubble.archiveChanged";

// Only inside the app.
inline constexpr const char* kResetPosition = "com.grubble.resetPosition";
inline constexpr const char* kDidFeedImage = "com.grubble.didFeedImage";

// Where the notifications travel: one signal with the full name and its object as text.
inline constexpr const char* kBusObjectPath = "/com/grubble/Notifications";
inline constexpr const char* kBusInterface = "com.grubble.Notifications";
inline constexpr const char* kBusSignal = "Posted";

}  // namespace grubble::notifications
