/*
 * Turns configuration text into a map from set number to DatabaseSet, or into an error message.
 * load reads the whole file as UTF-8 and hands it to parse, which stops at the first bad line. The
 * caller thus gets a complete configuration or nullopt, and looks sets up with find.
 */
#include "informer/informerconfig.h"

#include "platform/text/text.h"

#include <QFile>
#include <QStringList>

namespace informer {

std::optional<InformerConfig> InformerConfig::load(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return std::nullopt;
    }
    return parse(QString::fromUtf8(f.readAll()), error);
}

std::optional<InformerConfig> InformerConfig::parse(const QString& content, QString* error) {
    InformerConfig config;
    DatabaseSet* current = nullptr;
    int lineNo = 0;
    for (QString line : content.split(QLatin1Char('\n'))) {
        ++lineNo;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const auto n = text::parseInteger(line.mid(1, line.size() - 2));
            // The upper bound also keeps the cast to int below in range.
            if (!n || *n < 0 || *n > 1'000'000) {
                if (error)
                    *error = QStringLiteral("line %1: a section must be a set number").arg(lineNo);
                return std::nullopt;
            }
            // A repeated section reopens the same entry, so its later values replace the earlier
            // ones. The pointer stays good because std::map does not move its elements.
            current = &config.sets_[int(*n)];
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || !current) {
            if (error)
                *error = QStringLiteral("line %1: expected name=value inside a [set] section").arg(lineNo);
            return std::nullopt;
        }
        const QString name = line.left(eq).trimmed().toLower();
        // Only the first equals sign splits the line: password=a=b gives the value a=b.
        const QString value = line.mid(eq + 1).trimmed();
        if (name == QStringLiteral("folder"))
            current->folder = value;
        else if (name == QStringLiteral("user"))
            current->user = value;
        else if (name == QStringLiteral("password"))
            current->password = value;
        else if (name == QStringLiteral("closed"))
            current->closed = value;
        else {
            if (error)
                *error = QStringLiteral("line %1: unknown name %2").arg(lineNo).arg(name);
            return std::nullopt;
        }
    }
    return config;
}

// The result points into this object's map, so it must not outlive the InformerConfig.
const DatabaseSet* InformerConfig::find(int setNo) const {
    const auto it = sets_.find(setNo);
    return it == sets_.end() ? nullptr : &it->second;
}

} // namespace informer
