#pragma once
// The construction file: one construction - its model and every calculation choice - as text lines
// with one value per line, first line "RAMOSET MODEL FILE", then sections each preceded by its field
// count, which is also the section's version. Stored zlib-compressed in model files, buffer files
// and order items. The format is exact to the byte: files written years ago must still read.

#include "constructionfile/constructiondata.h"
#include "constructionfile/enhstringlist.h"
#include "geometry/modelgeometry.h"
#include "calculation/panelchoices.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

namespace catalogue {

inline constexpr const char* kConstructionFileMagic = "RAMOSET MODEL FILE";
// The largest construction has a few megabytes of text; more is damage or an attack, and each
// line costs memory when split.
inline constexpr qsizetype kMaxConstructionFileSize = qsizetype(16) * 1024 * 1024;

// What only the writer knows: the machine, the firm and the session.
struct ConstructionFileWriterInfo {
    QChar separator = u'.';
    int clientNumber = 0;
    int buildNumber = 0;
    QString referenceUpdate = QStringLiteral("N/A"); // "№" + update text of the reference database
    std::array<int, panel::kGroupCount> groupMarkups{};
    QString completedBy; // shown name of "Укомплектовал"; not read back
};

// The header as found in a file.
struct ConstructionFileHeader {
    QString formatVersion;
    QChar separator = u'.';
    int clientNumber = 0;
    int buildNumber = 0;
    QString referenceUpdate;
    bool legacy = false;  // read from the old format, which has no header
    QStringList warnings; // to show the user after the read

    // The construction panel's status text.
    QString statusText() const;
};

// Writes the whole file into list (cleared first). The model is not changed: contours that the
// calculation modified are replaced by the loaded snapshot only in the written copy.
void SaveModelToStringList(TEnhStringList& list, const geometry::ModelGeometry& model,
                           const panel::PanelChoices& choices, const ConstructionSideValues& side,
                           const ConstructionFileWriterInfo& info);

// The stored form: the list's text, zlib-compressed at the best level.
QByteArray SaveModelToBytes(const geometry::ModelGeometry& model, const panel::PanelChoices& choices,
                            const ConstructionSideValues& side, const ConstructionFileWriterInfo& info);

// Writes the stored form through QSaveFile; throws ECompressionError when the file cannot be written.
void SaveModelToFile(const QString& fileName, const geometry::ModelGeometry& model,
                     const panel::PanelChoices& choices, const ConstructionSideValues& side,
                     const ConstructionFileWriterInfo& info);

// Reads a file held in list. Everything is parsed into copies first; only a complete read is
// moved into model, choices and side. Throws EConstructionFile.
ConstructionFileHeader LoadModelFromStringList(const TEnhStringList& list, geometry::ModelGeometry& model,
                                               panel::PanelChoices& choices, ConstructionSideValues& side);

// Reads stored bytes: inflated when compressed, taken as text otherwise. Content without the magic
// line is read as the legacy format (then the header is empty). Throws EConstructionFile.
ConstructionFileHeader LoadModelFromBytes(const QByteArray& stored, geometry::ModelGeometry& model,
                                          panel::PanelChoices& choices, ConstructionSideValues& side);

// True when the (inflated) text starts with the magic line.
bool HasConstructionFileMagic(const QByteArray& plain);

// Whether two stored forms (compressed or plain) hold the same construction: the writer's stamp
// (firm, build, reference update) and the size of the panel's picture do not count. Files that
// cannot be told apart so (legacy, damaged) are the same only when equal byte for byte.
bool SameConstruction(const QByteArray& a, const QByteArray& b);

} // namespace catalogue
