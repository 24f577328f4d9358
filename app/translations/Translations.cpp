/*
 * Loads the program's own texts for the user's locale, and Qt's when asked, and installs on the
 * application whichever were found.
 */
#include "translations/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace grubble {

void installTranslations(QCoreApplication& app, bool withQtDialogs) {
    // Alive as long as the process: the application holds only pointers to them.
    static QTranslator ours;
    static QTranslator qts;
    const QLocale locale;
    // The English file is tried only when the locale lookup finds nothing; if both fail, no
    // translator is installed.
    if (ours.load(locale, QStringLiteral("grubble"), QStringLiteral("_"),
                  QStringLiteral(":/i18n")) ||
        ours.load(QStringLiteral(":/i18n/grubble_en"))) {
        app.installTranslator(&ours);
    }
    if (withQtDialogs && qts.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        app.installTranslator(&qts);
    }
}

}  // namespace grubble
