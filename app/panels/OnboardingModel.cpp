/*
 * Moves the walk-through forward one step at a time and reports each move to analytics. Buttons
 * call advance directly; a fed tab reaches it through a one-shot timer, and finish stores the flag
 * that ends onboarding before telling listeners.
 */
#include "panels/OnboardingModel.h"

#include "analytics/Analytics.h"
#include "platform/UserDefaults.h"

namespace grubble {

OnboardingModel::OnboardingModel(Analytics& analytics, Clock& clock, const UserDefaults& defaults,
                                 bool trayAvailable, QObject* parent)
    : QObject(parent),
      analytics_(analytics),
      defaults_(defaults),
      fedAdvance_(clock),
      trayAvailable_(trayAvailable) {}

QString OnboardingModel::successDescription() const {
    QString text =
        tr("Click the alien any time to see all your remembered tabs. Just tap Reopen to bring "
           "one back.");
    if (!trayAvailable_) {
        text += QLatin1Char('\n') +
                tr("This desktop has no tray: right-click the alien for Settings and Quit.");
    }
    return text;
}

void OnboardingModel::advance() {
    if (step_ == Success) {
        return;
    }
    // The check above keeps this within the enum: Feed is 2, so the furthest it goes is 3,
    // Success.
    step_ = Step(step_ + 1);
    emit stepChanged();
    analytics_.track(QStringLiteral("onboarding_step"), {{QStringLiteral("step"), int(step_)}});
}

void OnboardingModel::finish() {
    analytics_.track(QStringLiteral("onboarding_completed"));
    // Set once: the app never shows onboarding again.
    QSettings stored = defaults_.open();
    writeFlag(stored, settings::kOnboardingComplete, true);
    emit finished();
}

void OnboardingModel::tabFed() {
    if (step_ != Feed) {
        return;
    }
    if (!fedTab_) {
        fedTab_ = true;
        emit fedTabChanged();
    }
    // A second tab within the pause changes nothing: the advance is due either way.
    if (!fedAdvance_.isActive()) {
        // If the button moves on to Success during the pause, the pending advance() finds the last
        // step and does nothing.
        fedAdvance_.startOnce(kFedAdvanceDelay, [this] { advance(); });
    }
}

}  // namespace grubble
