/*
 * Opens the settings panel on request, keeping the state of its switches apart from the window
 * that draws them. The model is made at the first opening and reused by each later one, while the
 * panel builds its QML view anew after a close.
 */
#include "panels/SettingsWindowController.h"

#include "analytics/Analytics.h"
#include "panels/PanelWindow.h"
#include "panels/SettingsModel.h"

namespace grubble {

SettingsWindowController::SettingsWindowController(Parts parts, QObject* parent)
    : QObject(parent),
      parts_(parts),
      window_(std::make_unique<PanelWindow>(
          QString::fromLatin1(kTitle), QSize(kWidth, kHeight),
          QUrl(QStringLiteral("qrc:/qt/qml/Grubble/Panels/SettingsView.qml")))) {}

SettingsWindowController::~SettingsWindowController() {
    // The QML holds a bare pointer to the model, so the window goes first, while the model still
    // exists.
    window_.reset();
}

void SettingsWindowController::show() {
    parts_.analytics.track(QStringLiteral("settings_opened"));
    // The switches start from what holds at the first opening.
    if (!model_) {
        model_ = std::make_unique<SettingsModel>(parts_.loginItem, parts_.analytics,
                                                 parts_.notifications, parts_.opener,
                                                 parts_.backupsFolder);
    }
    // Does nothing while a window exists; a repeated opening then just brings that one forward.
    window_->create({{QStringLiteral("settings"), QVariant::fromValue(model_.get())}});
    window_->show();
}

}  // namespace grubble
