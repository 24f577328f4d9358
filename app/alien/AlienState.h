#pragma once

#include <QString>

namespace grubble {

// What the alien's face shows; the names are also the names of its pictures ("Alien/idle").
enum class AlienState { idle, blink, eat, happy, sleepy };

inline QString rawValue(AlienState state) {
    switch (state) {
        case AlienState::idle:
            return QStringLiteral("idle");
        case AlienState::blink:
            return QStringLiteral("blink");
        case AlienState::eat:
            return QStringLiteral("eat");
        case AlienState::happy:
            return QStringLiteral("happy");
        case AlienState::sleepy:
            return QStringLiteral("sleepy");
    }
    return QStringLiteral("idle");
}

}  // namespace grubble
