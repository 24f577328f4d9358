/*
 * Carries notifications between programs as D-Bus signals. A post goes out on the bus and comes
 * back through the same subscription that hears other processes, so local and foreign
 * notifications leave by one signal, `posted`. Without a connection the post is queued to this
 * object instead.
 */
#include "platform/DBusNotifications.h"

#include <QDBusMessage>

#include "shared/NotificationNames.h"

namespace grubble {

namespace {

namespace n = notifications;

// Qt keeps connections by name; the destructor needs this one to close the connection again.
const QString kPrivateName = QStringLiteral("grubble-notifications");

}  // namespace

DBusNotifications::DBusNotifications(QObject* parent)
    : DistributedNotifications(parent), bus_(QDBusConnection::sessionBus()) {
    listen();
}

DBusNotifications::DBusNotifications(const QString& address, QObject* parent)
    : DistributedNotifications(parent),
      bus_(QDBusConnection::connectToBus(address, kPrivateName)),
      privateConnection_(true) {
    listen();
}

DBusNotifications::~DBusNotifications() {
    // The session bus connection is shared by the whole process, so it is left open; just the one
    // made here by address is closed.
    if (privateConnection_) {
        QDBusConnection::disconnectFromBus(kPrivateName);
    }
}

void DBusNotifications::listen() {
    if (bus_.isConnected()) {
        // The empty service name matches any sender, this process too, which is why `post` does
        // not emit `posted` itself when connected.
        bus_.connect(QString(), QLatin1String(n::kBusObjectPath), QLatin1String(n::kBusInterface),
                     QLatin1String(n::kBusSignal), this, SLOT(receive(QString, QString)));
    }
}

bool DBusNotifications::isConnected() const {
    return bus_.isConnected();
}

void DBusNotifications::post(const QString& name, const QString& object) {
    if (!bus_.isConnected()) {
        // Nobody else can hear it; this process's own listeners still do, a turn later, as
        // they would over the bus.
        QMetaObject::invokeMethod(
            this, [this, name, object] { emit posted(name, object); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1String(n::kBusObjectPath),
                                   QLatin1String(n::kBusInterface), QLatin1String(n::kBusSignal));
    // Both arguments are sent even when the payload is empty, because the subscription's slot
    // takes two strings.
    signal << name << object;
    bus_.send(signal);
}

void DBusNotifications::receive(const QString& name, const QString& object) {
    emit posted(name, object);
}

}  // namespace grubble
