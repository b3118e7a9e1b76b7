#pragma once
// Saving a file whole or not at all.
//
// QSaveFile writes into a temporary file beside the target and renames it over the old file when
// committed. Qt 6.4's commit() ignores a failed final flush, so on a full disk (or over the file
// size limit) a short or empty file replaced the old one and the save was reported as done. Every
// save of the program commits through here: the file is flushed and checked first, and a failure
// drops the temporary file and leaves the old one byte for byte.

#include <QByteArray>
#include <QString>
#include <optional>

class QSaveFile;

namespace text {

// Flushes and commits an open save file. On failure the old file stays, the temporary file is
// removed, and `reason` (when given) gets the system's text.
bool commitSaveFile(QSaveFile& file, QString* reason = nullptr);

// Writes `bytes` as the whole file `name`; nullopt when saved, else the reason it was not.
std::optional<QString> saveWholeFile(const QString& name, const QByteArray& bytes);

// The message a failed save shows: "Не удалось сохранить файл NAME: REASON".
QString saveFailedMessage(const QString& name, const QString& reason);

} // namespace text
