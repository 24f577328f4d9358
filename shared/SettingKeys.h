#pragma once

#include <array>
#include <string_view>

namespace grubble::settings {

// What a setting holds, and so how it is read.
enum class Kind {
    flag,        // true or false; absent is false
    text,        // any text
    webAddress,  // an http(s) address with a host; anything else reads as the fallback
    point,       // two numbers, a place on the screen
};

// One setting of Grubble.conf: its key, what it holds and what reading it gives when it is
// absent. Other programs and the user read and edit the file, so the keys never change.
struct Key {
    std::string_view name;
    Kind kind;
    std::string_view fallback;
};

inline constexpr Key kAnalyticsOptIn{"analyticsOptIn", Kind::flag, "false"};
inline constexpr Key kOnboardingComplete{"onboardingComplete", Kind::flag, "false"};
inline constexpr Key kBridgeEverConnected{"bridgeEverConnected", Kind::flag, "false"};
inline constexpr Key kAlienWindowOrigin{"AlienWindowOrigin", Kind::point, ""};
// The anonymous id analytics sends; made on first use.
inline constexpr Key kAnalyticsDistinctId{"analyticsDistinctId", Kind::text, ""};
inline constexpr Key kAnalyticsHost{"analyticsHost", Kind::webAddress,
                                    "https://analytics.grubble.app"};
inline constexpr Key kAnalyticsProjectKey{"analyticsProjectKey", Kind::text, "grubble-desktop"};
inline constexpr Key kFaviconServiceHost{"faviconServiceHost", Kind::webAddress,
                                         "https://www.google.com"};
inline constexpr Key kProductSite{"productSite", Kind::webAddress, "https://grubble.app"};

inline constexpr std::array kEveryKey{
    kAnalyticsOptIn,      kOnboardingComplete,  kBridgeEverConnected,
    kAlienWindowOrigin,   kAnalyticsDistinctId, kAnalyticsHost,
    kAnalyticsProjectKey, kFaviconServiceHost,  kProductSite,
};

}  // namespace grubble::settings
