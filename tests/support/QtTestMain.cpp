// main() for tests of Qt parts: a QApplication on the offscreen platform unless the test run
// names another (window tests start their own X server and choose xcb themselves).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <cstdlib>

#include "translations/Translations.h"

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // The app's words as it shows them, in English whatever the machine's language: plural
    // forms included ("1 tab").
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    grubble::installTranslations(app);
    return RUN_ALL_TESTS();
}
