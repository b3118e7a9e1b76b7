#include "savefile.h"

#include <QSaveFile>

namespace text {

bool commitSaveFile(QSaveFile& file, QString* reason) {
    if (!file.isOpen()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        // Told before cancelWriting() replaces the text with its own.
        if (reason)
            *reason = file.errorString();
        file.cancelWriting();
        file.commit(); // drops the temporary file
        return false;
    }
    if (!file.commit()) {
        if (reason)
            *reason = file.errorString();
        return false;
    }
    return true;
}

std::optional<QString> saveWholeFile(const QString& name, const QByteArray& bytes) {
    QSaveFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    if (f.write(bytes) != bytes.size()) {
        const QString reason = f.errorString();
        f.cancelWriting();
        f.commit();
        return reason;
    }
    QString reason;
    if (!commitSaveFile(f, &reason))
        return reason;
    return std::nullopt;
}

QString saveFailedMessage(const QString& name, const QString& reason) {
    return QStringLiteral("Не удалось сохранить файл %1: %2").arg(name, reason);
}

} // namespace text
