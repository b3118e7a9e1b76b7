#pragma once
// Reader of the older construction text format, still found in order items stored by earlier
// versions: no magic line, no section counts, numbers as blank-separated tokens with ".".

#include "constructionfile/constructiondata.h"
#include "geometry/modelgeometry.h"
#include "calculation/panelchoices.h"

#include <QByteArray>
#include <QStringList>

namespace catalogue {

// Reads plain (already inflated) cp1251 text. Parsed completely before model, choices and side are
// changed; throws EConstructionFile (Damaged) otherwise. Returns the warnings to show the user.
QStringList LoadModelFromLegacyText(const QByteArray& plain, geometry::ModelGeometry& model,
                                    panel::PanelChoices& choices, ConstructionSideValues& side);

} // namespace catalogue
