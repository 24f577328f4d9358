/*
 * Makes one process the session's reachable app and lets a later launch call it forward. A claim
 * exports the object, then asks the bus for the name, and its result tells the caller whether to
 * run or to hand over. Calls arriving from the bus land in the adaptor, which turns each into the
 * service's one signal. What a successful claim took is given back on destruction.
 */
#include "platform/ApplicationService.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

#include "platform/SessionBusHandOver.h"

namespace grubble {

namespace {

// org.freedesktop.Application, the desktop's convention for asking an app to come forward.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit ApplicationAdaptor(ApplicationService* service)
        : QDBusAbstractAdaptor(service), service_(service) {}

public slots:
    void Activate(const QVariantMap& platformData) {
        Q_UNUSED(platformData);
        // The platform data is dropped: whoever listens learns that the app is wanted, not by
        // whom.
        emit service_->activationRequested();
    }
    // Grubble opens no documents; asked to, it comes forward all the same.
    void Open(const QStringList& uris, const QVariantMap& platformData) {
        Q_UNUSED(uris);
        Q_UNUSED(platformData);
        emit service_->activationRequested();
    }
    void ActivateAction(const QString& name, const QVariantList& parameter,
                        const QVariantMap& platformData) {
        Q_UNUSED(name);
        Q_UNUSED(parameter);
        Q_UNUSED(platformData);
        // No action is told apart by name; each one just brings the app forward.
        emit service_->activationRequested();
    }

private:
    ApplicationService* service_;
};

}  // namespace

ApplicationService::ApplicationService(QObject* parent)
    : QObject(parent), bus_(QDBusConnection::sessionBus()) {
    // As a child of the service, the adaptor is found by ExportAdaptors when the object is
    // registered, and is deleted with it.
    new ApplicationAdaptor(this);
}

ApplicationService::~ApplicationService() {
    // A claim that failed has already withdrawn its object, so there is nothing to give back.
    if (registered_) {
        bus_.unregisterService(QString::fromLatin1(kAppBusName));
        bus_.unregisterObject(QString::fromLatin1(kAppObjectPath));
    }
}

ApplicationService::Claim ApplicationService::claim() {
    if (!bus_.isConnected() || !bus_.interface()) {
        return Claim::noBus;
    }
    // The object is exported before the name is taken, so a caller that finds the name owned also
    // finds something there to answer it.
    if (!bus_.registerObject(QString::fromLatin1(kAppObjectPath), this,
                             QDBusConnection::ExportAdaptors)) {
        return Claim::noBus;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus_.interface()->registerService(QString::fromLatin1(kAppBusName),
                                          QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    // The bus gave no usable answer, so nobody is known to own the name; the export is undone and
    // the process runs on its own.
    if (!reply.isValid()) {
        bus_.unregisterObject(QString::fromLatin1(kAppObjectPath));
        return Claim::noBus;
    }
    // Queueing is off, so any other answer means that the name stays with its present owner.
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        bus_.unregisterObject(QString::fromLatin1(kAppObjectPath));
        return Claim::ownedByAnother;
    }
    registered_ = true;
    return Claim::owned;
}

bool ApplicationService::activateOwner() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kAppBusName), QString::fromLatin1(kAppObjectPath),
        QString::fromLatin1(kApplicationInterface), QStringLiteral("Activate"));
    // If the owner has quit meanwhile, the call fails instead of having the bus start a new
    // process.
    call.setAutoStartService(false);
    call << QVariantMap();
    // Blocks the calling thread for at most 900 ms; an owner that does not answer in time gives an
    // error message, and so false.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 900);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace grubble

#include "ApplicationService.moc"
