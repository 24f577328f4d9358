/*
 * Ties the model and the panel window together and passes events between them: fed tabs go to the
 * model, the model's finish closes the window, and the window's closing sets wasClosed_, after
 * which prepare and show do nothing.
 */
#include "panels/OnboardingWindowController.h"

#include <QQmlEngineExtensionPlugin>
#include <QQuickView>

#include "panels/OnboardingModel.h"
#include "panels/PanelWindow.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

// The linker can drop a statically linked QML module's plugin unless it is referenced like this.
Q_IMPORT_QML_PLUGIN(Grubble_PanelsPlugin)
Q_IMPORT_QML_PLUGIN(Grubble_PalettePlugin)

namespace grubble {

OnboardingWindowController::OnboardingWindowController(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(parts),
      model_(std::make_unique<OnboardingModel>(parts.analytics, parts.clock, parts.defaults,
                                               parts.trayAvailable)),
      window_(std::make_unique<PanelWindow>(
          tr(kTitle), QSize(kWidth, kHeight),
          QUrl(QStringLiteral("qrc:/qt/qml/Grubble/Panels/OnboardingView.qml")))) {
    if (parts_.notifications) {
        connect(parts_.notifications, &NotificationCenter::didFeedTab, model_.get(),
                &OnboardingModel::tabFed);
    }
    // Closing the window by its own button skips the model's finish(), so the completion flag is
    // not written then.
    connect(model_.get(), &OnboardingModel::finished, window_.get(), &PanelWindow::close);
    connect(window_.get(), &PanelWindow::closed, this, [this] {
        wasClosed_ = true;
        emit closed();
    });
}

OnboardingWindowController::~OnboardingWindowController() {
    // The window draws from the model: it goes first.
    window_.reset();
}

bool OnboardingWindowController::isComplete(const UserDefaults& defaults) {
    return readFlag(defaults.open(), settings::kOnboardingComplete);
}

void OnboardingWindowController::prepare() {
    // Closing released the view, so without this check create() would build a second one.
    if (wasClosed_) {
        return;
    }
    window_->create({{QStringLiteral("onboarding"), QVariant::fromValue(model_.get())}});
}

void OnboardingWindowController::show() {
    if (wasClosed_) {
        return;
    }
    prepare();
    window_->show();
    emit shown();
}

}  // namespace grubble
