#pragma once

namespace grubble {

// How a floating notice looks: an error, a hint, or a reaction bubble.
enum class ToastKind { error, hint, reaction };

}  // namespace grubble
