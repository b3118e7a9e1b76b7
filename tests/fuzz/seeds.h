#pragma once
// The seed files of one fuzz target's corpus folder, for the replay tests of the normal build.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <vector>

namespace fuzzcheck {

inline std::vector<QByteArray> ReadSeeds(const QString& folder) {
    std::vector<QByteArray> out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            out.push_back(f.readAll());
    }
    return out;
}

} // namespace fuzzcheck
