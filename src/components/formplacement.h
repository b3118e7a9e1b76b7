#pragma once
// Where a window was left: its left and top edge under "\Software\K\Vov\<program>\<form>" as "X" and
// "Y". Only windows placed where their designer put them are restored and stored; centred windows
// keep their own rule.

#include "platform/settings/registry.h"

#include <QPoint>
#include <optional>

namespace components {

class FormPlacement {
public:
    FormPlacement(settings::Registry* registry, QString programName, QString formName)
        : registry_(registry), programName_(std::move(programName)), formName_(std::move(formName)) {}

    static QString key(const QString& programName, const QString& formName);

    // The stored position, when both edges are stored and the form is placed by its designer.
    std::optional<QPoint> restore(bool positionDesigned) const;
    void store(bool positionDesigned, QPoint topLeft) const;

private:
    settings::Registry* registry_;
    QString programName_;
    QString formName_;
};

} // namespace components
