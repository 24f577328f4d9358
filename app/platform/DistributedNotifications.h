#pragma once

#include <QObject>
#include <QString>

namespace grubble {

// The notifications every Grubble program on the desktop hears: the bridge's reports of what it
// saved, and the app's own didFeedTab after a dropped link was saved, so that both take one
// path. Main thread only.
class DistributedNotifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Sends a notification to every listener, this process's included. `object` is its payload
    // as text, empty when it carries none.
    virtual void post(const QString& name, const QString& object = {}) = 0;

signals:
    // A notification arrived, from another process or from this one.
    void posted(const QString& name, const QString& object);
};

}  // namespace grubble
