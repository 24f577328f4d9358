// Grubble, the desktop app: the alien on screen, fed from the browser and by drops. Started by
// the Grubble executable (which becomes it) only when the app is what was asked for, so the
// commands never load a display's libraries.
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "controller/AppDelegate.h"
#include "platform/ApplicationService.h"
#include "platform/QtClock.h"
#include "platform/RandomSource.h"
#include "translations/Translations.h"

namespace {

// Wayland does not let a window place itself, and the alien must: run through XWayland when
// the session offers it, unless the user chose a platform.
void preferX11OnWayland() {
    const char* display = std::getenv("DISPLAY");
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr ||
                         (std::getenv("XDG_SESSION_TYPE") &&
                          std::strcmp(std::getenv("XDG_SESSION_TYPE"), "wayland") == 0);
    if (wayland && display && *display && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    preferX11OnWayland();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("com.grubble"));
    QApplication::setApplicationName(QStringLiteral("Grubble"));
    // The desktop entry the desktop knows us by (icons, the window list, notifications).
    QGuiApplication::setDesktopFileName(QStringLiteral("com.grubble.app"));
    // Closing a panel never ends the app; only "Quit Grubble" does.
    QApplication::setQuitOnLastWindowClosed(false);
    grubble::installTranslations(app, /*withQtDialogs=*/true);

    // One Grubble per session: one that started at the same moment may have taken the name
    // first, and then this one hands over to it.
    grubble::ApplicationService service;
    if (service.claim() == grubble::ApplicationService::Claim::ownedByAnother) {
        service.activateOwner();
        return 0;
    }

    grubble::QtClock clock;
    grubble::StdRandomSource random;
    grubble::AppDelegate::Parts parts;
    parts.startupSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    grubble::AppDelegate delegate(clock, random, parts);
    if (!delegate.applicationDidFinishLaunching()) {
        return 1;
    }
    // Answered at once, opened right after: the second launch waits for the answer, not for
    // the archive's first loading.
    QObject::connect(&service, &grubble::ApplicationService::activationRequested, &delegate,
                     &grubble::AppDelegate::activateFromDesktop, Qt::QueuedConnection);
    return QApplication::exec();
}
