#pragma once
// What must hold for any stored bytes: reading either refuses them with the program's own error or
// gives a construction that writes, reads and writes again to the same text.

#include "constructionfile/constructionfile.h"

#include <QByteArray>

namespace fuzzcheck {

// False when a read construction does not survive writing and reading again.
inline bool CheckConstructionFileInput(const QByteArray& bytes) {
    using namespace catalogue;
    geometry::ModelGeometry m;
    panel::PanelChoices c;
    ConstructionSideValues s;
    try {
        LoadModelFromBytes(bytes, m, c, s);
    } catch (const EConstructionFile&) {
        return true;
    }
    c.articlesByPosition = false; // resolved against the panel before any save
    ConstructionFileWriterInfo info;
    info.separator = u',';
    TEnhStringList first;
    SaveModelToStringList(first, m, c, s, info);

    geometry::ModelGeometry m2;
    panel::PanelChoices c2;
    ConstructionSideValues s2;
    try {
        LoadModelFromStringList(first, m2, c2, s2);
    } catch (const EConstructionFile&) {
        return false;
    }
    TEnhStringList second;
    SaveModelToStringList(second, m2, c2, s2, info);
    return first.Lines() == second.Lines() && c2 == c;
}

} // namespace fuzzcheck
