#pragma once
// The folders below the working folder that the program's windows read and write, and the fixed
// name lists the main window hands to the production transfer.

#include <QString>
#include <QStringList>

namespace base {

struct WorkFolders {
    QString Work;    // the working folder, with a trailing separator
    QString Buf;     // offer buffer files; created when missing
    QString Sources; // the next four are only named, never created
    QString ExtRep;
    QString Scripts;
    QString Reports;

    // Builds the folders below `current` and creates the buffer folder. `bufferReady` tells
    // whether the buffer folder exists afterwards (a read-only working folder leaves it missing).
    static WorkFolders make(const QString& current, bool* bufferReady = nullptr);
};

// Lamination sides in the order the production transfer numbers them.
QStringList LamSideNames();

} // namespace base
