#include "constructionfile/constructionfile.h"
#include "platform/text/savefile.h"

#include "constructionfile/constructionrecords.h"
#include "constructionfile/legacyconstructionfile.h"
#include "constructionfile/streamcompression.h"
#include "platform/text/floatformat.h"
#include "platform/text/text.h"

#include <QSaveFile>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace catalogue {

using geometry::ModelGeometry;
using panel::PanelChoices;
using panel::ProfileRecord;

namespace {

// Field counts this program writes; a file may carry these or older ones.
constexpr int kHeaderN = 5;
constexpr int kPictureN = 3;
constexpr int kMainChoicesN = 15;
constexpr int kExpansionN = 25;
constexpr int kSpecialN = 28;
constexpr int kAccessoriesN = 13;
constexpr int kSegmentsN = 9;
constexpr int kNodesN = 3;
constexpr int kLineRecordsN = 19;
constexpr int kBarsN = 7;
constexpr int kThresholdN = 5;
constexpr int kCellsN = 3;
constexpr int kArticlesN = 3;
constexpr int kIdentityN = 3;
constexpr int kCaptureIdsN = 12;
constexpr int kCapturePointsN = 8;
constexpr int kQuantityN = 11;
constexpr int kSnapshotN = 3;
constexpr int kRectangleN = 2;
constexpr int kPolygonN = 13;
constexpr int kPolygonPointsN = 3;
constexpr int kBalconyN = 9;
constexpr int kArchN = 4;
constexpr int kCircleN = 1;
constexpr int kPartitionFixedN = 8; // plus the bay count
constexpr int kTextsN = 7;
constexpr int kExtraLinesN = 10;
constexpr int kMarkupsN = 6;
constexpr int kMountingPercentN = 2;
constexpr int kTrimColourN = 2;
constexpr int kMountingRatesN = 4;
constexpr int kSealColourN = 2;
constexpr int kFictitiousN = 3;

// A partition has at most as many bays as the model has lines.
constexpr int kMaxBays = geometry::MaxRecords;

// Contours as the writer stores them: snapshot 1, when it holds contours, stands in for entries
// 0..n and its flags for the orthogonality of cells 1 and 2, so the file keeps the contours as
// they were loaded and not as the calculation changed them. The model itself is left alone.
class ContoursToWrite {
public:
    explicit ContoursToWrite(const ModelGeometry& m) : m_(m), snap_(m.ContourSnapshots[1]) {
        restored_ = !snap_.isEmpty();
        n_ = std::clamp(snap_.Count, 0, 2);
    }
    const QStringList& X(int i) const { return fromSnap(i) ? snap_.X[size_t(i)] : m_.ContourX[i]; }
    const QStringList& Y(int i) const { return fromSnap(i) ? snap_.Y[size_t(i)] : m_.ContourY[i]; }
    const QStringList& Arcs(int i) const { return fromSnap(i) ? snap_.Arcs[size_t(i)] : m_.ContourArcs[i]; }
    const QStringList& Aux(int i) const { return fromSnap(i) ? snap_.Aux[size_t(i)] : m_.ContourAux[i]; }
    int orthogonal(int cell) const {
        if (restored_ && cell == 1)
            return snap_.Flag1;
        if (restored_ && cell == 2)
            return snap_.Flag2;
        return m_.CellIsOrthogonal[cell];
    }

private:
    bool fromSnap(int i) const { return restored_ && i >= 0 && i <= n_; }
    const ModelGeometry& m_;
    const geometry::ContourSnapshot& snap_;
    bool restored_ = false;
    int n_ = 0;
};

class Writer {
public:
    Writer(TEnhStringList& list, QChar sep) : l_(list), sep_(sep) {}
    void i(long long v) { l_.AddInt(v); }
    void b(bool v) { l_.AddInt(v ? 1 : 0); }
    // "INF" or "NAN" would make the file unreadable; better refuse the save and keep the old file.
    void f(double v) {
        if (!std::isfinite(v))
            throw EConstructionFile(
                EConstructionFile::Kind::Damaged,
                QStringLiteral("Конструкция содержит недопустимое число и не может быть сохранена!"));
        l_.AddFloat(v, sep_);
    }
    // For values the reader ignores.
    void anyReal(double v) { l_.AddFloat(v, sep_); }
    void t(const QString& s) { l_.Add(s); }
    // Contour texts carry the writer's separator, as the reals do.
    void list(const QStringList& texts) {
        i(texts.size());
        for (const QString& s : texts) {
            if (sep_ == u'.')
                t(s);
            else
                t(QString(s).replace(u'.', sep_));
        }
    }

    // One contour's lists; the frame's and those below it have no auxiliary list.
    void contour(int k, const QStringList& x, const QStringList& y, const QStringList& arcs,
                 const QStringList& aux) {
        list(x), list(y), list(arcs);
        if (k > 0)
            list(aux);
    }

private:
    TEnhStringList& l_;
    QChar sep_;
};

void writeExpansion(Writer& w, const std::vector<ProfileRecord>& records) {
    w.i(qsizetype(records.size()));
    w.i(kExpansionN);
    int n = 0;
    for (const ProfileRecord& r : records) {
        w.i(++n);
        w.b(r.inUse);
        w.f(r.X1), w.f(r.Y1), w.f(r.X2), w.f(r.Y2);
        const auto& l1 = r.layers[0];
        w.f(l1.length), w.f(l1.width), w.t(l1.article), w.f(r.typedLength), w.f(l1.addition),
            w.i(l1.cornerRule);
        for (int k = 1; k <= 2; ++k) {
            const auto& l = r.layers[size_t(k)];
            w.f(l.length), w.f(l.width), w.t(l.article), w.f(l.addition), w.i(l.cornerRule);
        }
        for (const auto& l : r.layers)
            w.t(l.lastText);
    }
}

void writeSpecial(Writer& w, const std::vector<ProfileRecord>& records) {
    w.i(qsizetype(records.size()));
    w.i(kSpecialN);
    int n = 0;
    for (const ProfileRecord& r : records) {
        w.i(++n);
        w.b(r.inUse);
        w.f(r.X1), w.f(r.Y1), w.f(r.X2), w.f(r.Y2);
        const auto& l1 = r.layers[0];
        w.f(l1.length), w.f(l1.width), w.i(l1.cornerRule), w.t(l1.article), w.t(l1.description);
        w.f(r.typedLength), w.f(l1.addition);
        for (int k = 1; k <= 2; ++k) {
            const auto& l = r.layers[size_t(k)];
            w.f(l.length), w.f(l.width), w.i(l.cornerRule), w.t(l.article), w.t(l.description),
                w.f(l.addition);
        }
        for (const auto& l : r.layers)
            w.t(l.lastText);
    }
}

void writeSizes(Writer& w, int modelType, const ModelTypeSizes& s) {
    switch (modelType) {
    case 0:
        w.i(kRectangleN);
        w.i(s.rectangle[0]), w.i(s.rectangle[1]);
        break;
    case 2: {
        w.i(kPolygonN);
        for (int v : s.polygon)
            w.i(v);
        w.i(kPolygonPointsN);
        const int count = std::max(0, s.polygon[8]);
        for (int k = 0; k < count; ++k) {
            const std::array<int, 3> p =
                size_t(k) < s.points.size() ? s.points[size_t(k)] : std::array<int, 3>{};
            w.i(p[0]), w.i(p[1]), w.i(p[2]);
        }
        break;
    }
    case 3:
        w.i(kBalconyN);
        for (int v : s.balcony)
            w.i(v);
        for (bool v : s.balconyWindows)
            w.b(v);
        break;
    case 4:
        w.i(kArchN);
        for (int v : s.arch)
            w.i(v);
        w.b(s.archSeamMullion);
        break;
    case 5: {
        const int bays = s.partition[2];
        w.i(bays + kPartitionFixedN);
        for (int v : s.partition)
            w.i(v);
        w.i(s.partitionRadio1), w.i(s.partitionRadio2);
        for (bool v : s.partitionChecks)
            w.b(v);
        for (int k = 1; k <= bays - 1; ++k)
            w.i(size_t(k - 1) < s.posts.size() ? s.posts[size_t(k - 1)] : 0);
        break;
    }
    case 6:
        w.i(kCircleN);
        w.i(s.circleRadius);
        break;
    default:
        break; // no sizes for other types
    }
}

} // namespace

QString ConstructionFileHeader::statusText() const {
    return QStringLiteral(" Модель сохранена: сборка %1 обновление %2").arg(buildNumber).arg(referenceUpdate);
}

namespace {

[[noreturn]] void cannotSave(const QString& why) {
    throw EConstructionFile(EConstructionFile::Kind::Damaged,
                            QStringLiteral("Конструкция не может быть сохранена: %1").arg(why));
}

bool usableSeparator(QChar sep) {
    return !(sep.isDigit() || sep.isSpace() || sep == u'-' || sep == u'+' || sep == u'e' || sep == u'E' ||
             sep == u'\0');
}

// What the reader would refuse must not be written: a saved construction has to open again.
void checkWritable(const ModelGeometry& m, const PanelChoices& c, const ConstructionSideValues& side,
                   const ConstructionFileWriterInfo& info) {
    if (!usableSeparator(info.separator))
        cannotSave(QStringLiteral("недопустимый десятичный разделитель"));
    if (c.expansionProfiles.size() > size_t(panel::kMaxProfileRecords) ||
        c.specialProfiles.size() > size_t(panel::kMaxProfileRecords))
        cannotSave(QStringLiteral("слишком много дополнительных профилей"));
    if (m.t1.count() > kMaxEditorRows || m.t.count() > kMaxEditorRows)
        cannotSave(QStringLiteral("слишком много отрезков в чертеже"));
    if (m.ModelType == 2 && (side.sizes.polygon[8] < 0 || side.sizes.polygon[8] > kMaxPolygonPoints))
        cannotSave(QStringLiteral("недопустимое число промежуточных точек"));
    if (m.ModelType == 5 && (side.sizes.partition[2] < 0 || side.sizes.partition[2] > kMaxBays))
        cannotSave(QStringLiteral("недопустимое число пролетов"));
    if (m.CurveLow > 1 || m.ModelCellCount < 0 || m.ModelCellCount > m.ContourCount)
        cannotSave(QStringLiteral("неверная нумерация контуров"));
}

void writeHeader(Writer& w, const ConstructionFileWriterInfo& info) {
    w.i(kHeaderN);
    w.t(QStringLiteral("1.0"));
    w.t(QString(info.separator));
    w.i(info.clientNumber);
    w.i(info.buildNumber);
    w.t(info.referenceUpdate);
}

void writePictureAndScale(Writer& w, const ModelGeometry& m, const ConstructionSideValues& side) {
    w.i(kPictureN);
    w.i(side.pictureWidth), w.i(side.pictureHeight), w.f(m.ModelScale);
}

void writeMainChoices(Writer& w, const PanelChoices& c, const ConstructionSideValues& side,
                      const ConstructionFileWriterInfo& info) {
    w.i(kMainChoicesN);
    w.i(c.profileSystemId), w.i(c.hardwareId);
    w.i(c.glazingIndex), w.i(c.laminationColourIndex), w.i(c.laminationSideIndex), w.i(c.trimPlacementIndex),
        w.i(c.constructionKindIndex);
    // The format knows 2 (the special lamination entry) and 1 (any other); nothing else goes out.
    w.i(c.laminationKind == 2 ? 2 : 1);
    w.t(c.glazingVariantText);
    w.f(c.readinessDate);
    w.t(c.glazingText);
    w.i(0);
    w.t(info.completedBy);
    w.f(side.width), w.f(side.height);
}

void writeAccessories(Writer& w, const std::vector<panel::AccessoryRow>& accessories) {
    w.i(qsizetype(accessories.size()));
    w.i(kAccessoriesN);
    for (const auto& a : accessories) {
        w.i(a.PAR1), w.i(a.PAR2), w.i(a.COL), w.i(a.TIP), w.f(a.MONT), w.f(a.DEMONT);
        w.t(a.SKSSIZE), w.t(a.NAME), w.t(a.MAT), w.t(a.ZDESC);
        w.i(a.PAR3), w.i(a.SKP), w.i(a.TN);
    }
}

void writeSegmentsAndNodes(Writer& w, const ModelGeometry& m) {
    w.i(m.t1.count());
    w.i(kSegmentsN);
    for (const auto& s : m.t1.rows) {
        w.i(s.ID), w.f(s.X1), w.f(s.Y1), w.f(s.X2), w.f(s.Y2), w.f(s.R), w.anyReal(m.LL(s)), w.i(s.AI),
            w.i(s.RASM);
    }
    w.i(m.t.count());
    w.i(kNodesN);
    for (const auto& n : m.t.inIndexOrder())
        w.i(n.ID), w.f(n.X), w.f(n.Y);
}

void writeLineRecords(Writer& w, const ModelGeometry& m) {
    w.i(m.LineCount);
    w.i(kLineRecordsN);
    for (int k = 1; k <= m.LineCount; ++k) {
        const auto& r = m.LineRecords[k];
        w.f(r.X1), w.f(r.Y1), w.f(r.X2), w.f(r.Y2), w.f(r.Y2), w.f(r.R), w.f(r.StartAngle), w.f(r.EndAngle);
        w.i(r.StartFree), w.i(r.EndFree), w.i(r.StartOnPlain), w.i(r.EndOnPlain), w.i(r.StartOnShtulp),
            w.i(r.EndOnShtulp), w.i(r.NASTVOR), w.i(r.Shtulp), w.i(r.TYP), w.i(r.Cell1), w.i(r.Cell2);
    }
}

void writeGlazingBarLines(Writer& w, const ModelGeometry& m) {
    w.i(m.ShprossCount);
    w.i(kBarsN);
    for (int k = 1; k <= m.ShprossCount; ++k) {
        const auto& b = m.ShprossLines[k];
        w.f(b.X1), w.f(b.Y1), w.f(b.X2), w.f(b.Y2), w.i(b.Kind), w.i(b.Width), w.t(b.Name);
    }
}

void writeThresholdLine(Writer& w, const ModelGeometry& m) {
    w.i(kThresholdN);
    w.f(m.ThresholdLine.X1), w.f(m.ThresholdLine.Y1), w.f(m.ThresholdLine.X2), w.f(m.ThresholdLine.Y2);
    w.i(m.ThresholdLine.Flag);
}

void writeContoursAndCells(Writer& w, const ModelGeometry& m) {
    const ContoursToWrite contours(m);
    w.i(kCellsN);
    w.i(m.CurveLow), w.i(m.ModelCellCount), w.i(m.ContourCount);
    for (int k = 1; k <= m.ContourCount; ++k)
        w.i(m.OpeningCode[k]);
    for (int k = 1; k <= m.ContourCount; ++k)
        w.i(m.CellNumberMap[k]);
    for (int k = 1; k <= m.ContourCount; ++k)
        w.i(m.FixedAllowed[k]);
    for (int k = 1; k <= m.ContourCount; ++k)
        w.i(contours.orthogonal(k));
    for (int k = 1; k <= m.ContourCount; ++k)
        w.i(m.CellHasBars[k]);
    for (int k = m.CurveLow; k <= m.ContourCount; ++k)
        w.contour(k, contours.X(k), contours.Y(k), contours.Arcs(k), contours.Aux(k));
}

void writeArticles(Writer& w, const std::vector<panel::FictitiousArticleRow>& articles) {
    w.i(qsizetype(articles.size()));
    w.i(kArticlesN);
    for (const auto& a : articles)
        w.i(a.PARENTTIP), w.t(a.NART), w.i(a.ARTICULID);
}

void writeIdentity(Writer& w, const ModelGeometry& m, const ConstructionSideValues& side) {
    w.i(kIdentityN);
    w.t(side.sizeText), w.i(m.ModelType), w.t(m.ModelName);
}

void writeCaptureValues(Writer& w, const ModelGeometry& m) {
    w.i(kCaptureIdsN);
    for (int k = 1; k <= kCaptureIdsN; ++k)
        w.i(m.CaptureIds[k]);
    w.i(kCapturePointsN);
    for (int k = 1; k <= kCapturePointsN; ++k)
        w.f(m.CapturePoints[k]);
}

void writeQuantityAndPriceOptions(Writer& w, const PanelChoices& c) {
    w.i(kQuantityN);
    // The ranges of the panel's boxes, which the reader also holds values to.
    w.i(std::clamp(c.quantity, 1, 10000));
    for (int d : c.discounts)
        w.i(std::clamp(d, -100, 100));
    w.b(c.mountingAndDismounting), w.b(c.mounting), w.b(c.dismounting), w.b(c.costByLastReceipts);
}

void writeSnapshot(Writer& w, const geometry::ContourSnapshot& snap) {
    if (snap.isEmpty()) {
        w.i(0);
        return;
    }
    const int n = std::clamp(snap.Count, 0, 2);
    w.i(kSnapshotN);
    w.i(n), w.i(snap.Flag1), w.i(snap.Flag2);
    for (int k = 0; k <= n; ++k) {
        const auto i = size_t(k);
        w.contour(k, snap.X[i], snap.Y[i], snap.Arcs[i], snap.Aux[i]);
    }
}

void writeTextsAreaAndArch(Writer& w, const PanelChoices& c, const ConstructionSideValues& side) {
    w.i(kTextsN);
    w.t(c.position), w.t(c.offerConditions), w.t(c.drawingConditions);
    w.f(side.area), w.f(side.ArchSideExtension), w.f(side.ArchSeamMullionY), w.f(side.ArchHeight);
}

void writeExtraLines(Writer& w, const ModelGeometry& m) {
    w.i(m.ExtraLineCount);
    w.i(kExtraLinesN);
    for (int k = 1; k <= m.ExtraLineCount; ++k) {
        const auto& e = m.ExtraLines[k];
        w.f(e.X1), w.f(e.Y1), w.f(e.X2), w.f(e.Y2);
        w.i(e.ArticleKey), w.i(e.Kind), w.i(e.Flag1), w.i(e.Flag2), w.i(e.Outer), w.i(e.Present);
    }
}

void writeGroupMarkups(Writer& w, const ConstructionFileWriterInfo& info) {
    w.i(kMarkupsN);
    for (int v : info.groupMarkups)
        w.i(v);
}

// Always written; older files may end before any of them.
void writeLaterSections(Writer& w, const PanelChoices& c) {
    w.i(kMountingPercentN);
    w.i(c.mountingPercent), w.i(c.dismountingPercent);
    w.i(kTrimColourN);
    w.i(c.trimColourIndex), w.t(c.trimColourText);
    w.i(kMountingRatesN);
    w.t(c.mountingPerSquareMetre), w.t(c.dismountingPerSquareMetre), w.t(c.mountingPerMetre),
        w.t(c.dismountingPerMetre);
    w.i(kSealColourN);
    w.t(c.sealColourText), w.i(c.sealColourIndex);
    w.i(kFictitiousN);
    w.b(c.fictitiousFrame), w.b(c.fictitiousSash), w.b(c.fictitiousBeads);
}

// The sections in file order; the number after each is the section's place in the file.
void writeAll(TEnhStringList& list, const ModelGeometry& m, const PanelChoices& c,
              const ConstructionSideValues& side, const ConstructionFileWriterInfo& info) {
    Writer w(list, info.separator);
    w.t(QString::fromLatin1(kConstructionFileMagic));
    writeHeader(w, info);                    // 1
    writePictureAndScale(w, m, side);        // 2
    writeMainChoices(w, c, side, info);      // 3
    writeExpansion(w, c.expansionProfiles);  // 4
    writeSpecial(w, c.specialProfiles);      // 5
    writeAccessories(w, c.accessories);      // 6
    writeSegmentsAndNodes(w, m);             // 7, 8
    writeLineRecords(w, m);                  // 9
    writeGlazingBarLines(w, m);              // 10
    writeThresholdLine(w, m);                // 11
    writeContoursAndCells(w, m);             // 12
    writeArticles(w, c.articles);            // 13
    writeIdentity(w, m, side);               // 14
    writeCaptureValues(w, m);                // 15, 16
    writeQuantityAndPriceOptions(w, c);      // 17
    writeSnapshot(w, m.ContourSnapshots[1]); // 18
    writeSnapshot(w, m.ContourSnapshots[2]); // 19
    writeSizes(w, m.ModelType, side.sizes);  // 20
    writeTextsAreaAndArch(w, c, side);       // 21
    writeExtraLines(w, m);                   // 22
    writeGroupMarkups(w, info);              // 23
    writeLaterSections(w, c);                // 24..28
}

} // namespace

void SaveModelToStringList(TEnhStringList& list, const ModelGeometry& m, const PanelChoices& c,
                           const ConstructionSideValues& side, const ConstructionFileWriterInfo& info) {
    checkWritable(m, c, side, info);
    TEnhStringList out;
    try {
        writeAll(out, m, c, side, info);
    } catch (const geometry::EGeometryRange& e) {
        cannotSave(QString::fromStdString(e.what()));
    }
    list = std::move(out);
}

QByteArray SaveModelToBytes(const ModelGeometry& model, const PanelChoices& choices,
                            const ConstructionSideValues& side, const ConstructionFileWriterInfo& info) {
    TEnhStringList list;
    SaveModelToStringList(list, model, choices, side, info);
    QByteArray packed;
    CompressStream(list.Text(), packed, 3);
    return packed;
}

void SaveModelToFile(const QString& fileName, const ModelGeometry& model, const PanelChoices& choices,
                     const ConstructionSideValues& side, const ConstructionFileWriterInfo& info) {
    const QByteArray packed = SaveModelToBytes(model, choices, side, info);
    if (const auto reason = text::saveWholeFile(fileName, packed))
        throw ECompressionError(QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, *reason));
}

namespace {

using Kind = EConstructionFile::Kind;

[[noreturn]] void refuseNewer() {
    throw EConstructionFile(Kind::NewerVersion,
                            QStringLiteral("Файл сохранен более новой версией! Обновите программу!"));
}

// The reader over the lines of a file, each seen where it stands (numbers are read from there; a
// text becomes a string of its own only when it is kept). Every read past the end, every text
// where a number belongs and every count out of range is a damaged file; nothing is guessed.
class Reader {
public:
    explicit Reader(std::vector<QStringView> lines) : lines_(std::move(lines)) {}

    void setSeparator(QChar sep) { sep_ = sep; }
    bool atEnd() const { return pos_ >= qsizetype(lines_.size()); }
    qsizetype remaining() const { return qsizetype(lines_.size()) - pos_; }

    [[noreturn]] void damaged(const QString& what) const {
        throw EConstructionFile(
            Kind::Damaged,
            QStringLiteral("Файл конструкции поврежден (строка %1): %2").arg(pos_ + 1).arg(what));
    }

    QStringView next() {
        if (atEnd())
            damaged(QStringLiteral("файл обрывается"));
        return lines_[std::size_t(pos_++)];
    }
    QString line() { return next().toString(); }

    int integer() {
        const QStringView s = next();
        const auto v = text::parseInteger(s);
        if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
            --pos_;
            damaged(QStringLiteral("ожидалось целое число, а не \"%1\"").arg(s.left(40)));
        }
        return int(*v);
    }

    geometry::byte byteValue() {
        const int v = integer();
        if (v < 0 || v > 255) {
            --pos_;
            damaged(QStringLiteral("значение %1 вне диапазона 0..255").arg(v));
        }
        return geometry::byte(v);
    }

    bool flag() { return integer() != 0; }

    double real() {
        const QStringView s = next();
        const auto v = text::parseFloatWithSeparator(s, sep_);
        if (!v) {
            --pos_;
            damaged(QStringLiteral("ожидалось число, а не \"%1\"").arg(s.left(40)));
        }
        return *v;
    }

    // A section's field count: larger than known is a newer file, anything not listed is damage.
    int version(int known, std::initializer_list<int> accepted) {
        const int n = integer();
        if (n > known && n > 0)
            refuseNewer();
        if (std::find(accepted.begin(), accepted.end(), n) == accepted.end()) {
            --pos_;
            damaged(QStringLiteral("неизвестное число полей раздела %1").arg(n));
        }
        return n;
    }
    int version(int known) { return version(known, {known}); }

    // A record count, checked against the table's capacity and against what is left of the file
    // before anything is allocated for it.
    int count(int capacity) {
        const int c = integer();
        if (c < 0 || c > capacity) {
            --pos_;
            damaged(QStringLiteral("недопустимое число записей %1").arg(c));
        }
        return c;
    }
    void requireLines(qint64 records, qint64 fields) {
        if (records * fields > remaining())
            damaged(QStringLiteral("файл обрывается"));
    }

    // A contour list: its line count and its decimal texts, turned to the "." the model keeps.
    QStringList contourList() {
        const int n = count(std::numeric_limits<int>::max());
        requireLines(n, 1);
        QStringList out;
        out.reserve(n);
        for (int k = 0; k < n; ++k) {
            const QStringView s = next();
            if (!text::parseFloatWithSeparator(s, sep_)) {
                --pos_;
                damaged(QStringLiteral("неверная координата контура \"%1\"").arg(s.left(40)));
            }
            out.append(sep_ == u'.' ? s.toString() : s.toString().replace(sep_, u'.'));
        }
        return out;
    }

private:
    std::vector<QStringView> lines_;
    qsizetype pos_ = 0;
    QChar sep_ = u'.';
};

// What expansion and special profile records start with. The texts that older files do not carry
// are cleared, so none is left from the model loaded before.
void readProfileStart(Reader& r, ProfileRecord& p) {
    r.integer(); // record number
    p.inUse = r.flag();
    p.X1 = r.real(), p.Y1 = r.real(), p.X2 = r.real(), p.Y2 = r.real();
    p.layers[1].article.clear();
    p.layers[2].article.clear();
    for (auto& l : p.layers)
        l.lastText.clear();
}

void readExpansion(Reader& r, std::vector<ProfileRecord>& records) {
    const int c = r.count(panel::kMaxProfileRecords);
    const int n = r.version(kExpansionN, {12, 22, 25});
    r.requireLines(c, n);
    records.resize(size_t(c));
    for (ProfileRecord& p : records) {
        readProfileStart(r, p);
        auto& l1 = p.layers[0];
        l1.length = r.real();
        l1.width = r.real();
        l1.article = r.line();
        p.typedLength = r.real();
        l1.addition = r.real();
        l1.cornerRule = r.integer();
        if (n > 21) {
            for (int k = 1; k <= 2; ++k) {
                auto& l = p.layers[size_t(k)];
                l.length = r.real(), l.width = r.real(), l.article = r.line(), l.addition = r.real(),
                l.cornerRule = r.integer();
            }
        }
        if (n > 24) {
            for (auto& l : p.layers)
                l.lastText = r.line();
        }
    }
}

void readSpecial(Reader& r, std::vector<ProfileRecord>& records) {
    const int c = r.count(panel::kMaxProfileRecords);
    const int n = r.version(kSpecialN, {13, 25, 28});
    r.requireLines(c, n);
    records.resize(size_t(c));
    for (ProfileRecord& p : records) {
        readProfileStart(r, p);
        auto& l1 = p.layers[0];
        l1.length = r.real();
        l1.width = r.real();
        l1.cornerRule = r.integer();
        l1.article = r.line();
        l1.description = r.line();
        p.typedLength = r.real();
        l1.addition = r.real();
        if (n > 24) {
            for (int k = 1; k <= 2; ++k) {
                auto& l = p.layers[size_t(k)];
                l.length = r.real(), l.width = r.real(), l.cornerRule = r.integer(), l.article = r.line(),
                l.description = r.line(), l.addition = r.real();
            }
        }
        if (n > 27) {
            for (auto& l : p.layers)
                l.lastText = r.line();
        }
    }
}

void readSnapshot(Reader& r, geometry::ContourSnapshot& snap) {
    const int n = r.version(kSnapshotN, {0, kSnapshotN});
    if (n == 0) {
        // The file has no snapshot: one left from an earlier model must not be restored into this one.
        snap = geometry::ContourSnapshot{};
        return;
    }
    records::readSnapshotContours(r, snap);
}

void readSizes(Reader& r, int modelType, ModelTypeSizes& s) {
    switch (modelType) {
    case 0:
        r.version(kRectangleN);
        s.rectangle[0] = r.integer(), s.rectangle[1] = r.integer();
        break;
    case 2: {
        r.version(kPolygonN);
        for (int& v : s.polygon)
            v = r.integer();
        if (s.polygon[8] < 0 || s.polygon[8] > kMaxPolygonPoints)
            r.damaged(QStringLiteral("недопустимое число промежуточных точек %1").arg(s.polygon[8]));
        r.version(kPolygonPointsN);
        s.points.assign(size_t(s.polygon[8]), {});
        for (auto& p : s.points)
            p[0] = r.integer(), p[1] = r.integer(), p[2] = r.integer();
        break;
    }
    case 3:
        r.version(kBalconyN);
        for (int& v : s.balcony)
            v = r.integer();
        for (bool& v : s.balconyWindows)
            v = r.flag();
        break;
    case 4:
        r.version(kArchN);
        for (int& v : s.arch)
            v = r.integer();
        s.archSeamMullion = r.flag();
        break;
    case 5: {
        const int n = r.integer();
        for (int& v : s.partition)
            v = r.integer();
        const int bays = s.partition[2];
        if (bays < 0 || bays > kMaxBays)
            r.damaged(QStringLiteral("недопустимое число пролетов %1").arg(bays));
        if (n > bays + kPartitionFixedN)
            refuseNewer();
        if (n != bays + kPartitionFixedN)
            r.damaged(QStringLiteral("неизвестное число полей раздела %1").arg(n));
        s.partitionRadio1 = r.integer(), s.partitionRadio2 = r.integer();
        for (bool& v : s.partitionChecks)
            v = r.flag();
        s.posts.assign(size_t(std::max(0, bays - 1)), 0);
        for (int& v : s.posts)
            v = r.integer();
        break;
    }
    case 6:
        r.version(kCircleN);
        s.circleRadius = r.integer();
        break;
    default:
        break;
    }
}

void readContoursAndCells(Reader& r, ModelGeometry& m) {
    r.version(kCellsN);
    const int curveLow = r.integer();
    const int cellCount = r.integer();
    const int contourCount = r.integer();
    records::checkContourNumbering(r, curveLow, cellCount, contourCount);
    r.requireLines(5LL * contourCount, 1);
    records::readCellTables(r, curveLow, cellCount, contourCount, m);
    records::readContourLists(r, m);
}

void readSegmentsAndNodes(Reader& r, ModelGeometry& m, ConstructionSideValues& side) {
    const int segments = r.count(kMaxEditorRows);
    r.version(kSegmentsN);
    r.requireLines(segments, kSegmentsN);
    // The stored length may be "INF" for absurd end points; it is computed again anyway.
    records::readSegments(r, segments, m, side, [&r] { r.next(); });

    const int nodes = r.count(kMaxEditorRows);
    r.version(kNodesN);
    r.requireLines(nodes, kNodesN);
    records::readNodes(r, nodes, m);
}

ConstructionFileHeader readHeader(Reader& r) {
    ConstructionFileHeader header;
    r.version(kHeaderN);
    header.formatVersion = r.line();
    const QString sep = r.line();
    if (sep.isEmpty() || !usableSeparator(sep[0]))
        r.damaged(QStringLiteral("неверный десятичный разделитель"));
    header.separator = sep[0];
    r.setSeparator(header.separator);
    header.clientNumber = r.integer();
    header.buildNumber = r.integer();
    header.referenceUpdate = r.line();
    return header;
}

void readPictureAndScale(Reader& r, ModelGeometry& m, ConstructionSideValues& side) {
    r.version(kPictureN);
    side.pictureWidth = r.integer();
    side.pictureHeight = r.integer();
    m.ModelScale = r.real();
}

void readMainChoices(Reader& r, PanelChoices& c, ConstructionSideValues& side) {
    r.version(kMainChoicesN);
    c.profileSystemId = r.integer();
    c.hardwareId = r.integer();
    c.glazingIndex = r.integer();
    c.laminationColourIndex = r.integer();
    c.laminationSideIndex = r.integer();
    c.trimPlacementIndex = r.integer();
    c.constructionKindIndex = r.integer();
    // Only 2 selects the special lamination entry; a damaged value reads as the ordinary kind.
    c.laminationKind = r.integer() == 2 ? 2 : 1;
    c.glazingVariantText = r.line();
    c.readinessDate = r.real();
    c.glazingText = r.line();
    r.integer();
    r.next(); // "Укомплектовал" is not read back
    side.width = r.real();
    side.height = r.real();
}

void readAccessories(Reader& r, std::vector<panel::AccessoryRow>& accessories) {
    const int count = r.count(std::numeric_limits<int>::max());
    const int n = r.version(kAccessoriesN, {11, 12, 13});
    r.requireLines(count, n);
    accessories.assign(size_t(count), {});
    for (auto& a : accessories) {
        a.PAR1 = r.integer(), a.PAR2 = r.integer(), a.COL = r.integer(), a.TIP = r.integer();
        a.MONT = r.real(), a.DEMONT = r.real();
        a.SKSSIZE = r.line(), a.NAME = r.line(), a.MAT = r.line(), a.ZDESC = r.line();
        a.PAR3 = r.integer();
        if (n > 11)
            a.SKP = r.integer();
        if (n > 12)
            a.TN = r.integer();
    }
}

void readLineRecords(Reader& r, ModelGeometry& m) {
    const int count = r.count(geometry::MaxRecords);
    r.version(kLineRecordsN);
    r.requireLines(count, kLineRecordsN);
    m.LineCount = count;
    for (int k = 1; k <= count; ++k)
        records::readLineRecord(r, m.LineRecords[k]);
}

void readGlazingBarLines(Reader& r, ModelGeometry& m) {
    const int count = r.count(geometry::MaxRecords);
    r.version(kBarsN);
    r.requireLines(count, kBarsN);
    m.ShprossCount = count;
    for (int k = 1; k <= count; ++k) {
        auto& b = m.ShprossLines[k];
        b.X1 = r.real(), b.Y1 = r.real(), b.X2 = r.real(), b.Y2 = r.real();
        b.Kind = r.byteValue(), b.Width = r.integer(), b.Name = r.line();
    }
}

void readThresholdLine(Reader& r, ModelGeometry& m) {
    r.version(kThresholdN);
    m.ThresholdLine.X1 = r.real(), m.ThresholdLine.Y1 = r.real();
    m.ThresholdLine.X2 = r.real(), m.ThresholdLine.Y2 = r.real();
    m.ThresholdLine.Flag = r.integer();
}

// Matched to the panel's rows when the choices are resolved.
void readArticles(Reader& r, std::vector<panel::FictitiousArticleRow>& articles) {
    const int count = r.count(std::numeric_limits<int>::max());
    const int n = r.version(kArticlesN, {2, 3});
    r.requireLines(count, n);
    articles.assign(size_t(count), {});
    for (auto& a : articles) {
        a.PARENTTIP = r.integer();
        a.NART = r.line();
        if (n > 2)
            a.ARTICULID = r.integer();
    }
}

void readIdentity(Reader& r, ModelGeometry& m, ConstructionSideValues& side) {
    r.version(kIdentityN);
    side.sizeText = r.line();
    m.ModelType = r.integer();
    m.ModelName = r.line();
}

// As many as the writer had.
void readCaptureValues(Reader& r, ModelGeometry& m) {
    const int n = r.version(kCaptureIdsN, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    for (int k = 1; k <= n; ++k)
        m.CaptureIds[k] = r.integer();
    const int p = r.version(kCapturePointsN, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    for (int k = 1; k <= p; ++k)
        m.CapturePoints[k] = r.real();
}

void readQuantityAndPriceOptions(Reader& r, PanelChoices& c) {
    const int n = r.version(kQuantityN, {10, 11});
    c.quantity = std::clamp(r.integer(), 1, 10000);
    for (int& d : c.discounts)
        d = std::clamp(r.integer(), -100, 100);
    c.mountingAndDismounting = r.flag();
    c.mounting = r.flag();
    c.dismounting = r.flag();
    if (n > 10)
        c.costByLastReceipts = r.flag();
}

void readTextsAreaAndArch(Reader& r, PanelChoices& c, ConstructionSideValues& side) {
    r.version(kTextsN);
    c.position = r.line();
    c.offerConditions = r.line();
    c.drawingConditions = r.line();
    side.area = r.real();
    side.ArchSideExtension = r.real();
    side.ArchSeamMullionY = r.real();
    side.ArchHeight = r.real();
}

void readExtraLines(Reader& r, ModelGeometry& m) {
    const int count = r.count(geometry::MaxRecords);
    r.version(kExtraLinesN);
    r.requireLines(count, kExtraLinesN);
    m.ExtraLineCount = count;
    for (int k = 1; k <= count; ++k)
        records::readExtraLine(r, m.ExtraLines[k]);
}

// Kept apart from the session's current markups.
void readStoredGroupMarkups(Reader& r, ConstructionSideValues& side) {
    const int n = r.version(kMarkupsN, {0, 1, 2, 3, 4, 5, 6});
    for (int k = 0; k < n; ++k)
        side.storedGroupMarkups[size_t(k)] = r.integer();
}

// Older files end earlier; a missing section keeps what the panel had. Lines after these sections
// belong to newer ones and are left alone.
void readLaterSections(Reader& r, PanelChoices& c) {
    auto optional = [&r](int known) { return r.atEnd() ? -1 : r.version(known, {0, known}); };
    if (optional(kMountingPercentN) > 0) {
        c.mountingPercent = std::clamp(r.integer(), 0, 100);
        c.dismountingPercent = std::clamp(r.integer(), 0, 100);
    }
    if (optional(kTrimColourN) > 0) {
        c.trimColourIndex = r.integer();
        c.trimColourText = r.line();
    }
    if (optional(kMountingRatesN) > 0) {
        c.mountingPerSquareMetre = r.line();
        c.dismountingPerSquareMetre = r.line();
        c.mountingPerMetre = r.line();
        c.dismountingPerMetre = r.line();
    }
    if (optional(kSealColourN) > 0) {
        c.sealColourText = r.line();
        c.sealColourIndex = r.integer();
    }
    if (optional(kFictitiousN) > 0) {
        c.fictitiousFrame = r.flag();
        c.fictitiousSash = r.flag();
        c.fictitiousBeads = r.flag();
    }
}

// The sections after the magic line, in file order; the number after each is its place in the file.
ConstructionFileHeader readSections(Reader& r, ModelGeometry& m, PanelChoices& c,
                                    ConstructionSideValues& side) {
    ConstructionFileHeader header = readHeader(r); // 1
    readPictureAndScale(r, m, side);               // 2
    readMainChoices(r, c, side);                   // 3
    readExpansion(r, c.expansionProfiles);         // 4
    readSpecial(r, c.specialProfiles);             // 5
    readAccessories(r, c.accessories);             // 6
    readSegmentsAndNodes(r, m, side);              // 7, 8
    readLineRecords(r, m);                         // 9
    readGlazingBarLines(r, m);                     // 10
    readThresholdLine(r, m);                       // 11
    readContoursAndCells(r, m);                    // 12
    readArticles(r, c.articles);                   // 13
    readIdentity(r, m, side);                      // 14
    readCaptureValues(r, m);                       // 15, 16
    readQuantityAndPriceOptions(r, c);             // 17
    readSnapshot(r, m.ContourSnapshots[1]);        // 18
    readSnapshot(r, m.ContourSnapshots[2]);        // 19
    readSizes(r, m.ModelType, side.sizes);         // 20
    readTextsAreaAndArch(r, c, side);              // 21
    readExtraLines(r, m);                          // 22
    readStoredGroupMarkups(r, side);               // 23
    readLaterSections(r, c);                       // 24..28
    return header;
}

} // namespace

namespace {

// The lines of a file's text as TEnhStringList::FromText splits them: at CR LF, a lone CR or a
// lone LF, a final line end making no empty last line.
std::vector<QStringView> splitLines(QStringView text) {
    std::vector<QStringView> lines;
    lines.reserve(std::size_t(text.count(u'\n') + 1));
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n') {
            lines.push_back(text.sliced(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.push_back(text.sliced(start));
    return lines;
}

ConstructionFileHeader readConstruction(std::vector<QStringView> lines, ModelGeometry& model,
                                        PanelChoices& choices, ConstructionSideValues& sideValues) {
    if (lines.empty() || lines.front() != QLatin1String(kConstructionFileMagic))
        throw EConstructionFile(Kind::WrongFormat, QStringLiteral("Неверный формат файла!"));
    Reader r(std::move(lines));
    r.next();

    ConstructionFileHeader header;
    records::readAllOrNothing(model, choices, sideValues,
                              [&](ModelGeometry& m, PanelChoices& c, ConstructionSideValues& side) {
                                  header = readSections(r, m, c, side);
                              });
    return header;
}

} // namespace

ConstructionFileHeader LoadModelFromStringList(const TEnhStringList& list, ModelGeometry& model,
                                               PanelChoices& choices, ConstructionSideValues& sideValues) {
    const QStringList& lines = list.Lines();
    std::vector<QStringView> views;
    views.reserve(std::size_t(lines.size()));
    for (const QString& l : lines)
        views.emplace_back(l);
    return readConstruction(std::move(views), model, choices, sideValues);
}

bool SameConstruction(const QByteArray& a, const QByteArray& b) {
    if (a == b)
        return true;
    QByteArray pa, pb;
    try {
        pa = InflateOrPlain(a, kMaxConstructionFileSize);
        pb = InflateOrPlain(b, kMaxConstructionFileSize);
    } catch (const ECompressionError&) {
        return false;
    }
    if (pa == pb)
        return true;
    // Magic line; the header section (its count, version, separator, firm, build, update); the
    // picture section's count, width and height. The model's scale on the next line counts.
    constexpr int kWriterLines = 10;
    const auto body = [](const QByteArray& plain) -> std::optional<QByteArray> {
        if (!HasConstructionFileMagic(plain))
            return std::nullopt;
        qsizetype at = 0;
        QList<QByteArray> head;
        for (int line = 0; line < kWriterLines; ++line) {
            const qsizetype end = plain.indexOf('\n', at);
            if (end < 0)
                return std::nullopt;
            head << plain.mid(at, end - at).trimmed();
            at = end + 1;
        }
        if (head[1] != QByteArray::number(kHeaderN) || head[7] != QByteArray::number(kPictureN))
            return std::nullopt;
        return plain.mid(at);
    };
    const auto ba = body(pa), bb = body(pb);
    return ba && bb && *ba == *bb;
}

bool HasConstructionFileMagic(const QByteArray& plain) {
    const QByteArray magic(kConstructionFileMagic);
    if (!plain.startsWith(magic))
        return false;
    const qsizetype n = magic.size();
    return plain.size() == n || plain[n] == '\r' || plain[n] == '\n';
}

ConstructionFileHeader LoadModelFromBytes(const QByteArray& stored, ModelGeometry& model,
                                          PanelChoices& choices, ConstructionSideValues& side) {
    if (stored.size() > kMaxConstructionFileSize)
        throw EConstructionFile(Kind::Damaged, QStringLiteral("Файл конструкции слишком велик!"));
    QByteArray plain;
    try {
        plain = InflateOrPlain(stored, kMaxConstructionFileSize);
    } catch (const ECompressionError& e) {
        throw EConstructionFile(Kind::Damaged, e.message());
    }
    if (HasConstructionFileMagic(plain)) {
        // Decoded once and read in place: a string for every line of the file cost more than
        // reading the construction from them.
        const QString text = text::fromCp1251(plain);
        return readConstruction(splitLines(text), model, choices, side);
    }
    // Old files have no magic line and start with the editor picture's width.
    const QByteArray start = plain.trimmed().left(1);
    if (start.isEmpty() ||
        !(std::isdigit(static_cast<unsigned char>(start[0])) || start[0] == '-' || start[0] == '+'))
        throw EConstructionFile(Kind::WrongFormat, QStringLiteral("Неверный формат файла!"));
    ConstructionFileHeader header;
    header.legacy = true;
    header.warnings = LoadModelFromLegacyText(plain, model, choices, side);
    return header;
}

} // namespace catalogue
