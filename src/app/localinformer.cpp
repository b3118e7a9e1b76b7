// Finding and starting the informer service installed on this computer.
#include "app/localinformer.h"

#include "base/log.h"

#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace app {

// Without the settings file in the working folder no program is looked for. The working folder
// comes first, so a program there wins over one in the program folder.
std::optional<LocalInformer> findLocalInformer(const QString& workFolder, const QString& programFolder) {
    const QString config = workFolder + QStringLiteral("/informer.ini");
    if (!QFileInfo::exists(config))
        return std::nullopt;
    for (const QString& folder : {workFolder, programFolder}) {
        const QString program = folder + QStringLiteral("/ramoset-informer");
        if (QFileInfo(program).isExecutable())
            return LocalInformer{program, config};
    }
    return std::nullopt;
}

std::optional<qint64> startLocalInformer(const LocalInformer& informer, std::uint16_t port, int waitMs) {
    qint64 pid = 0;
    const QStringList args{QStringLiteral("--config"), informer.config, QStringLiteral("--listen"),
                           QStringLiteral("127.0.0.1:%1").arg(port)};
    // Started detached, the service keeps running after this program ends.
    if (!QProcess::startDetached(informer.program, args, QString(), &pid)) {
        qCWarning(lcApp) << "could not start" << informer.program;
        return std::nullopt;
    }
    qCInfo(lcApp) << "started" << informer.program << "pid" << pid;
    // This blocks the calling thread for the whole wait and does not check that the port answers.
    // A negative wait becomes 0, as the unsigned cast would make it enormous.
    QThread::msleep(static_cast<unsigned long>(std::max(0, waitMs)));
    return pid;
}

} // namespace app
