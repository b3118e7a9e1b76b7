// The main window's behaviour without the window: its actions, the tray, the help timer, the
// label texts and the buffer files of the previous run.
#include "app/mainwindowstate.h"

#include "base/prompt.h"
#include "data/trmsrv.h"
#include "panel/offerbuffer.h"
#include "platform/fb/fb.h"

#include <QDir>
#include <QFile>

namespace app {

QString pendingWindowReason(MainAction action) {
    switch (action) {
    case MainAction::LoadFromFile:
        return QStringLiteral("Загрузка конструкции ждёт подключения конструкционной панели");
    case MainAction::EditReport:
    case MainAction::DesignReport:
        return QStringLiteral("Шаблоны отчетов не загружены");
    case MainAction::ChCurr:
        return QStringLiteral("Диалог валют ждёт подключения конструкционной панели");
    case MainAction::Settings:
        return QStringLiteral("Ждёт диалога настроек ценовых групп и монтажа");
    case MainAction::ViewBuf:
        return QStringLiteral("Ждёт окна буфера предложений (оформление заказов из буфера)");
    case MainAction::ManView:
        return QStringLiteral("Ждёт окна производства (передача заказов в производство)");
    case MainAction::OffersView:
    case MainAction::CalcsView:
        return QStringLiteral("Окно заказов открывается только после входа в базу заказов");
    default:
        return QStringLiteral("Окно этого действия не подключено");
    }
}

MainWindowState::MainWindowState(MainWindows windows, std::function<bool(int slot)> checkAccess)
    : windows_(std::move(windows)), checkAccess_(std::move(checkAccess)) {}

const std::function<void()>* MainWindowState::plain(MainAction action) const {
    switch (action) {
    case MainAction::LoadFromFile:
        return &windows_.loadFromFile;
    case MainAction::DesignReport:
        return &windows_.reportDesigner;
    case MainAction::ChCurr:
        return &windows_.currency;
    case MainAction::Settings:
        return &windows_.settings;
    case MainAction::About:
        return &windows_.about;
    case MainAction::ViewBuf:
        return &windows_.offerBuffer;
    case MainAction::OffersView:
    case MainAction::CalcsView:
        return &windows_.offers;
    case MainAction::ManView:
        return &windows_.production;
    default:
        return nullptr;
    }
}

bool MainWindowState::enabled(MainAction action) const {
    return disabledReason(action).isEmpty();
}

QString MainWindowState::disabledReason(MainAction action) const {
    if (action == MainAction::EditReport)
        return windows_.reportPreview ? QString() : pendingWindowReason(action);
    if (action == MainAction::ManView && !productionData_)
        return QStringLiteral("В базе заказов нет данных производства");
    const auto* f = plain(action);
    return f && *f ? QString() : pendingWindowReason(action);
}

bool MainWindowState::execute(MainAction action) {
    if (!enabled(action))
        return false;
    switch (action) {
    case MainAction::EditReport:
        // Editing report templates is a protected action.
        if (!checkAccess_ || !checkAccess_(3))
            return false;
        windows_.reportPreview(true);
        return true;
    case MainAction::CalcsView: {
        offersViewMode_ = 1;
        struct Reset {
            int& mode;
            ~Reset() { mode = 0; }
        } reset{offersViewMode_};
        windows_.offers();
        return true;
    }
    default:
        (*plain(action))();
        return true;
    }
}

bool MainWindowState::FormCloseQuery(int offerBufferCount, base::Prompt& prompt) {
    if (offerBufferCount <= 0)
        return true;
    return prompt.question(QStringLiteral("В буфере находятся конструкции. Все равно выйти?"));
}

bool TrayState::ClickOnTray(bool otherWindowActive) {
    if (visible_ && otherWindowActive)
        return false;
    visible_ = !visible_;
    return true;
}

bool HelpLinksTimer::Timer2Timer() {
    if (!running_)
        return false;
    running_ = false;
    linksVisible_ = false;
    return true;
}

QString versionLabel(int buildNo) {
    return QStringLiteral("3.0 Сборка ") + QStringLiteral("%1").arg(buildNo, 3, 10, QLatin1Char('0'));
}

QString updateStampLabel(const std::optional<QString>& number, const std::optional<QString>& date) {
    QString s = number ? QStringLiteral("№") + *number : QStringLiteral("N/A");
    if (date)
        s += QStringLiteral(" ( ") + *date + QStringLiteral(" )");
    return s;
}

QString updateStampFromParams(data::TRMSRV& server) {
    auto expr = [&](int id) -> std::optional<QString> {
        try {
            fb::Statement s(server.transaction(data::DbGlobal),
                            QStringLiteral("select Expr from params where id = ?"));
            s.bind(0, id);
            s.execute();
            if (s.next())
                return s.value(0).toString();
        } catch (const fb::EDatabaseError&) {
            // A reference database without update rows shows "N/A".
        }
        return std::nullopt;
    };
    const auto number = expr(-1);
    const auto date = expr(0);
    return updateStampLabel(number, date);
}

QString mainTitle(const QString& title, int serverSetNo) {
    return title + QStringLiteral(" - № ") + QString::number(serverSetNo);
}

QString trayTip(int serverSetNo) {
    return QStringLiteral("Программа расчета окон Ramoset - база № ") + QString::number(serverSetNo);
}

bool firstStartThisLogon(const QString& runtimeFolder) {
    if (runtimeFolder.isEmpty())
        return false;
    QFile marker(QDir(runtimeFolder).filePath(QStringLiteral("ramoset-started")));
    if (marker.exists())
        return false;
    // Without a marker that can be written the balloon would come at every start: skip it.
    return marker.open(QIODevice::WriteOnly);
}

int reloadBufferFiles(const QString& bufferFolder, bool ignoreBuffer, base::Prompt& prompt,
                      const std::function<bool(const QString& path)>& load, panel::OrderHeaderVars* header) {
    if (ignoreBuffer)
        return 0;
    const QStringList files = panel::OfferBuffer::bufferFilesOf(bufferFolder);
    if (files.isEmpty() || !prompt.question(kBufferReloadQuestion))
        return 0;
    if (header)
        if (const auto kept = panel::OfferBuffer::loadHeaderOf(bufferFolder))
            *header = *kept;
    int reloaded = 0;
    for (const QString& path : files) {
        // Without a loader, or when a file cannot be reloaded, it stays for the next start:
        // deleting it would lose the construction.
        if (!load || !load(path))
            continue;
        QFile::remove(path);
        ++reloaded;
    }
    return reloaded;
}

} // namespace app
