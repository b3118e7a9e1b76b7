#include "app/ui/russiantranslations.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVariant>

namespace app {

namespace {

const QLocale& russian() {
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

// Month and day names come from a widget's locale, not from the translations. Every date field and
// calendar takes the Russian one just before it is first shown, so no window can miss it; the rest
// of the program keeps the system's locale and with it the number format.
class RussianDates : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish &&
            (qobject_cast<QDateTimeEdit*>(watched) || qobject_cast<QCalendarWidget*>(watched))) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->locale().language() != QLocale::Russian)
                widget->setLocale(russian());
        }
        return false;
    }
};

} // namespace

bool installRussianTranslations(QCoreApplication& application) {
    static const char* const installed = "ramosetRussianDates";
    if (!application.property(installed).toBool()) {
        application.installEventFilter(new RussianDates(&application));
        application.setProperty(installed, true);
    }
    // Owned by the application, so it lives as long as the texts it translates.
    auto* translator = new QTranslator(&application);
    if (!translator->load(russian(), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace app
