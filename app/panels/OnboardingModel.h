#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "platform/Clock.h"

namespace grubble {

class Analytics;
class UserDefaults;

// The first-run walk-through's state: which of its four steps shows, and whether the first
// tab has been fed. It advances on its buttons and, on the feed step, on a real fed tab.
// Lives as long as the onboarding controller, so a view made again finds the same step.
// Main thread only.
class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the onboarding controller")
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool fedTab READ fedTab NOTIFY fedTabChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(QString successDescription READ successDescription CONSTANT)
public:
    // The steps in order; the views name them (OnboardingModel.Feed).
    enum Step { Welcome, Install, Feed, Success };
    Q_ENUM(Step)

    // How long "Tab eaten!" shows before the last step.
    static constexpr double kFedAdvanceDelay = 0.6;

    // `trayAvailable`: whether the desktop shows our tray icon; without one the last step
    // says where its items are instead. The walk-through's end is kept in `defaults`, which
    // must outlive this.
    OnboardingModel(Analytics& analytics, Clock& clock, const UserDefaults& defaults,
                    bool trayAvailable, QObject* parent = nullptr);

    Step step() const { return step_; }
    bool fedTab() const { return fedTab_; }
    int stepCount() const { return 4; }
    QString successDescription() const;

    // The step's button: the next step, until the last.
    Q_INVOKABLE void advance();
    // The last step's button: onboarding is done for good.
    Q_INVOKABLE void finish();
    // A tab was fed (from the browser or by a drop).
    void tabFed();

signals:
    void stepChanged();
    void fedTabChanged();
    // "Done" was pressed; the window closes.
    void finished();

private:
    Analytics& analytics_;
    const UserDefaults& defaults_;
    ClockTimer fedAdvance_;
    bool trayAvailable_;
    Step step_ = Welcome;
    bool fedTab_ = false;
};

}  // namespace grubble
