// Reading the build number the installation keeps beside the program.
#include "app/buildinfo.h"

#include "platform/text/text.h"

#include <QFile>
#include <QRegularExpression>

namespace app {

int readBuildNo(const QString& folder) {
    QFile f(folder + QStringLiteral("/ver.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return DefaultBuildNo;
    // Only the first 4096 bytes are searched for a number.
    const QString content = text::fromCp1251(f.read(4096));
    static const QRegularExpression firstInteger(QStringLiteral("[-+]?\\d+"));
    const auto m = firstInteger.match(content);
    if (!m.hasMatch())
        return DefaultBuildNo;
    const auto n = text::parseInteger(m.captured());
    // "Build 512.3" gives 512. "-5" matches with its sign and so falls back to the default. The
    // upper limit keeps the cast within int.
    if (!n || *n < 0 || *n > 1000000000)
        return DefaultBuildNo;
    return static_cast<int>(*n);
}

} // namespace app
