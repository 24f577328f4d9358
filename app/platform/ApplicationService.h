#pragma once

#include <QDBusConnection>
#include <QObject>

namespace grubble {

// The running app's half of one Grubble per session: it owns "com.grubble.app" on the session
// bus and serves org.freedesktop.Application at /com/grubble/app, so that a second launch (or
// the desktop itself) can ask it to come forward.
class ApplicationService : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        owned,           // this process is the app
        ownedByAnother,  // another Grubble took the name first: hand over to it
        noBus,           // no session bus: each process runs on its own
    };

    // On the user's session bus.
    explicit ApplicationService(QObject* parent = nullptr);
    ~ApplicationService() override;

    // Serves the interface and takes the name (never queued: a second claimant is told at once).
    Claim claim();
    // Asks the owner of the name to come forward; false when it could not be asked.
    bool activateOwner();

signals:
    // Activate, or Open, arrived: the desktop or a second launch wants the app in front.
    void activationRequested();

private:
    QDBusConnection bus_;
    bool registered_ = false;
};

}  // namespace grubble
