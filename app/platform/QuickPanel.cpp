/*
 * Prepares Qt Quick ahead of the first window: one function settles the renderer for the whole
 * process, the other turns an engine's QML warnings into text in a list the caller owns.
 */
#include "platform/QuickPanel.h"

#include <QQmlEngine>
#include <QQuickWindow>

namespace grubble::QuickPanel {

void useSoftwareRenderer() {
    if (QQuickWindow::sceneGraphBackend() != QLatin1String("software")) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
}

void keepWarnings(QQmlEngine* engine, QObject* context, QStringList* into, qsizetype kept) {
    engine->setOutputWarningsToStandardError(false);
    QObject::connect(engine, &QQmlEngine::warnings, context,
                     [into, kept](const QList<QQmlError>& warnings) {
                         for (const QQmlError& warning : warnings) {
                             // Later warnings are dropped: with `kept` at 50, the 51st leaves no
                             // trace.
                             if (into->size() < kept) {
                                 into->append(warning.toString());
                             }
                         }
                     });
}

}  // namespace grubble::QuickPanel
