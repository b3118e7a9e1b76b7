#include "formplacement.h"

namespace components {

QString FormPlacement::key(const QString& programName, const QString& formName) {
    return QStringLiteral("\\Software\\K\\Vov\\") + programName + u'\\' + formName;
}

std::optional<QPoint> FormPlacement::restore(bool positionDesigned) const {
    if (!positionDesigned || !registry_)
        return std::nullopt;
    try {
        const QString k = key(programName_, formName_);
        if (!registry_->keyExists(k))
            return std::nullopt;
        const auto x = registry_->readInteger(k, QStringLiteral("X"));
        const auto y = registry_->readInteger(k, QStringLiteral("Y"));
        if (!x || !y)
            return std::nullopt;
        return QPoint(*x, *y);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void FormPlacement::store(bool positionDesigned, QPoint topLeft) const {
    if (!positionDesigned || !registry_)
        return;
    try {
        const QString k = key(programName_, formName_);
        registry_->writeInteger(k, QStringLiteral("X"), topLeft.x());
        registry_->writeInteger(k, QStringLiteral("Y"), topLeft.y());
        registry_->flush();
    } catch (const std::exception&) {
    }
}

} // namespace components
