// Qt's own texts in Russian.
#include "app/ui/russiantranslations.h"

#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVariant>
#include <utility>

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

// Texts Qt's own Russian file lacks: the kinds of entries in the file dialogs.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                      int n = -1) const override {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const std::pair<const char*, const char*> texts[] = {
            {"Folder", "Папка"}, {"Drive", "Диск"}, {"File", "Файл"}, {"%1 File", "Файл %1"}};
        for (const auto& [english, russian] : texts)
            if (qstrcmp(source, english) == 0)
                return QString::fromUtf8(russian);
        return {};
    }
};

} // namespace

bool installRussianTranslations(QCoreApplication& application) {
    static const char* const installed = "ramosetRussianDates";
    if (!application.property(installed).toBool()) {
        application.installEventFilter(new RussianDates(&application));
        QCoreApplication::installTranslator(new MissingQtTexts(&application));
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
