#pragma once

#include <QDBusConnection>

#include "platform/DistributedNotifications.h"

namespace grubble {

// Distributed notifications on the D-Bus session bus: the signal "Posted" (name, object) on
// /com/grubble/Notifications, interface com.grubble.Notifications, from any sender.
//
// Without a reachable bus nothing crosses to other programs, but what this process posts still
// reaches its own listeners, so a dropped link is eaten all the same.
class DBusNotifications : public DistributedNotifications {
    Q_OBJECT
public:
    // On the user's session bus.
    explicit DBusNotifications(QObject* parent = nullptr);
    // On the bus at `address` (a private bus in tests).
    DBusNotifications(const QString& address, QObject* parent = nullptr);
    ~DBusNotifications() override;

    bool isConnected() const;
    void post(const QString& name, const QString& object = {}) override;

private slots:
    void receive(const QString& name, const QString& object);

private:
    void listen();

    QDBusConnection bus_;
    bool privateConnection_ = false;
};

}  // namespace grubble
