// main() for tests of Qt parts that read and write the user's settings and files: a home, a
// config, data and cache folder of the run's own, and a QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <cstdlib>

#include "translations/Translations.h"

#include "TempDir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const grubble::testing::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home.path() / "cache").c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    // The app's words as it shows them, in English whatever the machine's language: plural
    // forms included ("1 tab").
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    grubble::installTranslations(app);
    return RUN_ALL_TESTS();
}
