#pragma once

#include <QStringList>

class QObject;
class QQmlEngine;

namespace grubble::QuickPanel {

// What every Qt Quick window of the app needs before it is made.

// Small panels: the software renderer needs far less memory than a GL context, and it must be
// chosen before the first Qt Quick window exists.
void useSoftwareRenderer();

// Nothing the engine complains about is logged; the first `kept` warnings go to `into`, for
// whoever asks (the tests fail on any). `context` ends the connection.
void keepWarnings(QQmlEngine* engine, QObject* context, QStringList* into, qsizetype kept = 50);

}  // namespace grubble::QuickPanel
