#pragma once

#include <QObject>
#include <QString>

namespace grubble {

// The app's notifications, one signal per name. The bridge's notifications from the session bus
// are delivered here too, so every part of the app that reacts to a feed subscribes in one
// place, and any number of parts can. Objects travel as the text they were posted with. Main
// thread only.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Emits the signal of the notification called `name` with `object`. False, and nothing
    // emitted, for a name that is not one of ours.
    bool deliver(const QString& name, const QString& object = {});
    // The same for a notification from another program: only the bridge's names are taken,
    // so no one on the bus can move the alien or stand in for a dropped image.
    bool deliverFromBus(const QString& name, const QString& object = {});

signals:
    // From the bridge (didFeedTab also after a dropped link was saved).
    void didFeedTab();
    void didFeedBatch(const QString& object);
    void saveFailed();
    void tabCount(const QString& object);
    void refusedFeedWhileSleeping();
    void tabClosedFromWindow(const QString& object);
    // From the command line, after an import: the archive changed under the app.
    void archiveChanged();
    // Only inside the app.
    void resetPosition();
    void didFeedImage();
};

}  // namespace grubble
