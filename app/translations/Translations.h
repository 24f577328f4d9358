#pragma once

class QCoreApplication;

namespace grubble {

// Installs Grubble's words for the user's languages: German where the desktop asks for it,
// and English (whose plural forms come from a translation too) for every other language.
// `withQtDialogs` adds Qt's own translation, for the file dialogs and buttons Qt draws.
void installTranslations(QCoreApplication& app, bool withQtDialogs = false);

}  // namespace grubble
