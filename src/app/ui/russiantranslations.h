#pragma once
// Qt's own texts (dialog buttons, calendars, context menus) in Russian, the program's language.

class QCoreApplication;

namespace app {

// Installs Qt's Russian translations, and Russian month and day names in every date field and
// calendar. The number format stays the system's: stored texts and prices depend on its decimal
// separator. Returns false when the translation files are missing (Qt's texts then stay English).
bool installRussianTranslations(QCoreApplication& application);

} // namespace app
