#pragma once

#include <QAbstractAnimation>
#include <QAnimationDriver>
#include <QCoreApplication>
#include <algorithm>

namespace grubble::testing {

// Drives every Qt and Qt Quick animation of the process on time the test moves by hand, as the
// app's own Clock does for the alien: a fade of 250 ms is over after advanceBy(250), however
// slow the machine. Installed while it lives.
class ManualAnimationDriver : public QAnimationDriver {
public:
    ManualAnimationDriver() { install(); }
    ~ManualAnimationDriver() override { uninstall(); }

    void advanceBy(qint64 ms) {
        // Animations started just now register on the next turn of the event loop.
        QCoreApplication::processEvents();
        // In small steps, as frames would come.
        for (qint64 done = 0; done < ms; done += 16) {
            elapsed_ += std::min<qint64>(16, ms - done);
            advance();
            QCoreApplication::processEvents();
        }
    }
    qint64 elapsed() const override { return elapsed_; }

private:
    qint64 elapsed_ = 0;
};

}  // namespace grubble::testing
