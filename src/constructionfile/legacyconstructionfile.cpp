/*
 * Reads a construction from the old headerless text. A token reader walks the text once from start
 * to end, and the section readers take their values from it in file order, so each must leave the
 * cursor exactly where the next one expects it. Earlier sections steer later ones: the contour
 * count, the model type and the in-use marks of the profile records decide how much is read
 * further on. The sections fill working copies, which replace the caller's objects when the whole
 * read has succeeded.
 */
#include "constructionfile/legacyconstructionfile.h"

#include "constructionfile/constructionrecords.h"
#include "platform/text/floatformat.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace catalogue {

using geometry::ModelGeometry;
using panel::PanelChoices;
using panel::ProfileRecord;

namespace {

using Kind = EConstructionFile::Kind;

// A cursor over the text with the reading rules of the old format: numbers are tokens after any
// blanks and line breaks; texts are (the rest of) a line.
class TokenReader {
public:
    explicit TokenReader(QString text) : s_(std::move(text)) {}

    [[noreturn]] void damaged(const QString& what) const {
        throw EConstructionFile(Kind::Damaged, QStringLiteral("Файл конструкции старого формата поврежден "
                                                              "(строка %1): %2")
                                                   .arg(lineNumber())
                                                   .arg(what));
    }

    // Passes over blanks and line breaks, so a number may stand on a later line than the one
    // before it. The cursor stops directly behind the token and leaves the blank or break there in
    // place; restOfLine, lineHasMore and skipLine rely on that.
    QString token() {
        while (pos_ < s_.size() && isBlankOrBreak(s_[pos_]))
            ++pos_;
        if (pos_ >= s_.size())
            damaged(QStringLiteral("файл обрывается"));
        const qsizetype start = pos_;
        while (pos_ < s_.size() && !isBlankOrBreak(s_[pos_]))
            ++pos_;
        lineStart_ = false;
        return s_.mid(start, pos_ - start);
    }

    int integer() {
        const QString t = token();
        const auto v = text::parseInteger(t);
        // The range is tested before the value is narrowed to int, so a number that is too large
        // is reported as damage and not cut down.
        if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
            damaged(QStringLiteral("ожидалось целое число, а не \"%1\"").arg(t.left(40)));
        return int(*v);
    }

    double real() {
        const QString t = token();
        // This format has no header to name a separator, so the decimal sign is fixed to a point.
        const auto v = text::parseFloatWithSeparator(t, u'.');
        if (!v)
            damaged(QStringLiteral("ожидалось число, а не \"%1\"").arg(t.left(40)));
        return *v;
    }

    // A real stored where an integer field is kept now; halves go to the even neighbour.
    int roundedInteger() {
        // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The range test comes
        // before the conversion because converting a double outside the range of int is undefined.
        const double v = std::nearbyint(real());
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            damaged(QStringLiteral("значение %1 вне диапазона целых чисел").arg(v));
        return int(v);
    }

    geometry::byte byteValue() {
        const int v = integer();
        if (v < 0 || v > 255)
            damaged(QStringLiteral("значение %1 вне диапазона 0..255").arg(v));
        return geometry::byte(v);
    }

    // Reads a record count and refuses a negative one or one above capacity before the caller
    // sizes or indexes a table by it. Where the caller passes the largest int, only the sign check
    // has an effect.
    int count(int capacity) {
        const int v = integer();
        if (v < 0 || v > capacity)
            damaged(QStringLiteral("недопустимое число записей %1").arg(v));
        return v;
    }

    // True while the current line holds more than blanks.
    bool lineHasMore() const {
        // Looks ahead without moving the cursor, so the caller can still choose how to read what
        // is there, or leave it.
        for (qsizetype i = pos_; i < s_.size() && !isBreak(s_[i]); ++i)
            if (!s_[i].isSpace())
                return true;
        return false;
    }

    // Ignores the rest of the current line.
    void skipLine() {
        // At the end of the text this fails only when the line before is already finished. A last
        // number without a line end after it is still accepted.
        if (pos_ >= s_.size() && lineStart_)
            damaged(QStringLiteral("файл обрывается"));
        while (pos_ < s_.size() && !isBreak(s_[pos_]))
            ++pos_;
        consumeBreak();
    }

    // The rest of the current line; after a value on the same line its separating blank is dropped.
    QString restOfLine() {
        // After the number in "5 Name" the cursor stands on the blank, so one character is passed
        // and "Name" is returned. Further blanks belong to the text. When the number ends its
        // line, the result is empty and the cursor moves to the next line.
        if (!lineStart_ && pos_ < s_.size() && !isBreak(s_[pos_]))
            ++pos_;
        const qsizetype start = pos_;
        while (pos_ < s_.size() && !isBreak(s_[pos_]))
            ++pos_;
        const QString out = s_.mid(start, pos_ - start);
        consumeBreak();
        return out;
    }

    // A whole line. After a number whose line holds nothing more, that line is done first.
    QString wholeLine() {
        // A number leaves the cursor before its own line break, where restOfLine would return just
        // the empty tail of that line. At the start of a line nothing is skipped, so an empty line
        // comes back as an empty text and keeps its place in the file.
        if (!lineStart_ && !lineHasMore())
            skipLine();
        if (pos_ >= s_.size())
            damaged(QStringLiteral("файл обрывается"));
        return restOfLine();
    }

    // A contour list: its entry count, then one decimal text a line.
    QStringList contourList() {
        const int n = count(std::numeric_limits<int>::max());
        QStringList out;
        // The list grows entry by entry, so a count that is too high ends in the error for a text
        // that breaks off and reserves no memory beforehand. Parsing merely checks an entry; what
        // is kept is the trimmed text with its digits as written.
        for (int k = 0; k < n; ++k) {
            const QString entry = wholeLine().trimmed();
            if (!text::parseFloatWithSeparator(entry, u'.'))
                damaged(QStringLiteral("неверная координата контура \"%1\"").arg(entry.left(40)));
            out.append(entry);
        }
        return out;
    }

private:
    static bool isBreak(QChar c) { return c == u'\r' || c == u'\n'; }
    // QChar::isSpace is also true for CR and LF, so breaks need no test of their own.
    static bool isBlankOrBreak(QChar c) { return c.isSpace(); }

    // Takes one line end, whether CR LF, a lone CR or a lone LF, so that an empty line after it
    // remains to be read. At the end of the text there is nothing to take, but the line still
    // counts as finished, which skipLine uses to detect a text that breaks off.
    void consumeBreak() {
        if (pos_ < s_.size() && s_[pos_] == u'\r')
            ++pos_;
        if (pos_ < s_.size() && s_[pos_] == u'\n')
            ++pos_;
        lineStart_ = true;
    }

    // Counts from 1 by the line feeds before the cursor. The copy this makes does not slow a
    // normal read, because the number is needed just for the error message.
    qsizetype lineNumber() const { return s_.left(pos_).count(u'\n') + 1; }

    QString s_;
    qsizetype pos_ = 0;
    // True while nothing has been taken from the current line: token clears it and consumeBreak
    // sets it again.
    bool lineStart_ = true;
};

// The snapshot mark, then its body when the mark says it is there.
void readSnapshot(TokenReader& r, geometry::ContourSnapshot& snap) {
    // A mark of zero or below means that no snapshot follows. The empty one stored here removes
    // what the working copy still holds from the construction loaded before.
    if (r.integer() <= 0) {
        snap = geometry::ContourSnapshot{};
        return;
    }
    records::readSnapshotContours(r, snap);
}

// What expansion and special profile records start with. An unused record ends there, with its line.
bool readProfileStart(TokenReader& r, ProfileRecord& p) {
    r.integer(); // record number
    p.inUse = r.integer() != 0;
    // Resizing a list keeps the records of an earlier construction, so values that this record
    // does not carry are reset here. The typed length gets its value later, in readTypedLengths;
    // the articles of the second and third layer stay empty.
    p.typedLength = 0;
    p.layers[1].article.clear();
    p.layers[2].article.clear();
    if (!p.inUse) {
        r.skipLine();
        return false;
    }
    p.X1 = r.real(), p.Y1 = r.real(), p.X2 = r.real(), p.Y2 = r.real();
    p.layers[0].length = r.real();
    p.layers[0].width = r.real();
    return true;
}

// One split-sash record: twelve numbers, then a text. Only the text is still used.
std::optional<QString> splitSashText(const QString& line) {
    QStringView rest(line);
    // Each round cuts one number off the front of the view. A number that is absent or unreadable
    // gives nullopt, which the caller answers with a warning, while twelve numbers without a text
    // give an empty string, which it passes over.
    for (int k = 0; k < 12; ++k) {
        qsizetype i = 0;
        while (i < rest.size() && rest[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < rest.size() && !rest[i].isSpace())
            ++i;
        if (start == i || !text::parseFloatWithSeparator(rest.mid(start, i - start), u'.'))
            return std::nullopt;
        rest = rest.mid(i);
    }
    // Drops the one blank behind the twelfth number, as restOfLine does.
    return rest.isEmpty() ? QString() : rest.mid(1).toString();
}

void readPictureAndScale(TokenReader& r, ModelGeometry& m, ConstructionSideValues& side) {
    // These sizes are provisional: readSegments enlarges them when the segments need more room.
    side.pictureWidth = r.integer();
    side.pictureHeight = r.integer();
    m.ModelScale = r.real();
    r.skipLine();
}

void readMainChoices(TokenReader& r, PanelChoices& c) {
    c.profileSystemId = r.integer();
    c.hardwareId = r.integer();
    c.glazingIndex = r.integer();
    c.laminationColourIndex = r.integer();
    c.laminationSideIndex = r.integer();
    c.trimPlacementIndex = r.integer();
    c.constructionKindIndex = r.integer();
}

void readExpansionProfiles(TokenReader& r, std::vector<ProfileRecord>& records) {
    const int count = r.count(panel::kMaxProfileRecords);
    // Anything else on the line of the count is ignored.
    r.skipLine();
    records.resize(size_t(count));
    for (ProfileRecord& p : records) {
        if (!readProfileStart(r, p))
            continue;
        // The article ends the record, so taking the rest of the line also moves the cursor to the
        // next record.
        p.layers[0].article = r.restOfLine();
    }
}

// Article and description share the rest of the line, split at "_".
void readSpecialProfiles(TokenReader& r, std::vector<ProfileRecord>& records) {
    const int count = r.count(panel::kMaxProfileRecords);
    r.skipLine();
    records.resize(size_t(count));
    for (ProfileRecord& p : records) {
        if (!readProfileStart(r, p))
            continue;
        p.layers[0].cornerRule = r.integer();
        const QString rest = r.restOfLine();
        // Only the first "_" separates: "A1_left_top" gives the article "A1" and the description
        // "left_top". Without one the whole rest is the article.
        const qsizetype cut = rest.indexOf(u'_');
        p.layers[0].article = cut < 0 ? rest : rest.left(cut);
        p.layers[0].description = cut < 0 ? QString() : rest.mid(cut + 1);
    }
}

// The four texts share the rest of the line, split at "_".
void readAccessories(TokenReader& r, std::vector<panel::AccessoryRow>& accessories) {
    const int count = r.count(std::numeric_limits<int>::max());
    r.skipLine();
    accessories.clear();
    for (int k = 0; k < count; ++k) {
        panel::AccessoryRow a;
        a.PAR1 = r.roundedInteger();
        a.PAR2 = r.roundedInteger();
        a.COL = r.integer();
        a.TIP = r.integer();
        a.MONT = r.real();
        a.DEMONT = r.real();
        // The row keeps this value as text, so it is parsed as a number, which also checks it, and
        // then formatted again.
        a.SKSSIZE = text::formatFloatGeneral(r.real());
        QStringList parts = r.restOfLine().split(u'_');
        a.NAME = parts.value(0);
        a.MAT = parts.value(1);
        // With four parts or more the last is PAR3, and all between the second and the last is
        // ZDESC with its own "_" put back: "a_b_c_d_7" gives NAME "a", MAT "b", ZDESC "c_d" and
        // PAR3 7. A last part that is not an integer counts as 0.
        if (parts.size() >= 4) {
            a.PAR3 = int(text::parseInteger(parts.takeLast()).value_or(0));
            a.ZDESC = parts.mid(2).join(u'_');
        } else {
            // With fewer parts, value() returns an empty text for those that are absent, and PAR3
            // keeps its default.
            a.ZDESC = parts.value(2);
        }
        accessories.push_back(a);
    }
}

void readSegmentsAndNodes(TokenReader& r, ModelGeometry& m, ConstructionSideValues& side) {
    const int count = r.count(kMaxEditorRows);
    r.skipLine();
    // The callback takes the stored length from the text as one real number; without it the next
    // integer would be read from the length.
    records::readSegments(r, count, m, side, [&r] { r.real(); });
    const int nodes = r.count(kMaxEditorRows);
    r.skipLine();
    // readNodes appends and clears nothing itself; the call to ClearEditorTables is made in
    // readSegments, so the segments must come first.
    records::readNodes(r, nodes, m);
}

void readLineRecords(TokenReader& r, ModelGeometry& m) {
    const int count = r.count(geometry::MaxRecords);
    r.skipLine();
    m.LineCount = count;
    // Records are numbered from 1, so a full table uses index MaxRecords and index 0 is not
    // written.
    for (int k = 1; k <= count; ++k)
        records::readLineRecord(r, m.LineRecords[k]);
}

void readGlazingBarLines(TokenReader& r, ModelGeometry& m) {
    const int count = r.count(geometry::MaxRecords);
    r.skipLine();
    m.ShprossCount = count;
    for (int k = 1; k <= count; ++k) {
        auto& b = m.ShprossLines[k];
        b.X1 = r.real(), b.Y1 = r.real(), b.X2 = r.real(), b.Y2 = r.real();
        // Y2 stands twice in the text and the later value is kept. Leaving out this read would
        // shift the kind and the width.
        b.Y2 = r.real();
        b.Kind = r.byteValue();
        b.Width = r.integer();
        // A bar without a name gets an empty one here, which readSplitSashTexts can fill later.
        b.Name = r.lineHasMore() ? r.restOfLine() : QString();
    }
}

// The flag is optional: the rest of the line, when it holds anything, must be an integer.
void readThresholdLine(TokenReader& r, ModelGeometry& m) {
    m.ThresholdLine.X1 = r.real(), m.ThresholdLine.Y1 = r.real();
    m.ThresholdLine.X2 = r.real(), m.ThresholdLine.Y2 = r.real();
    // Set before the optional part, so that a file without the flag does not keep the one from the
    // construction loaded before.
    m.ThresholdLine.Flag = 0;
    if (!r.lineHasMore())
        return;
    const QString rest = r.restOfLine().trimmed();
    if (rest.isEmpty())
        return;
    // The whole rest of the line must be the number. For "1 2", integer() would take the 1 and
    // leave the 2 to be read as the first contour number in readCells.
    const auto v = text::parseInteger(rest);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        r.damaged(QStringLiteral("ожидалось целое число, а не \"%1\"").arg(rest.left(40)));
    m.ThresholdLine.Flag = int(*v);
}

// The numbering, one number a line, then the per-cell tables. Returns the contour count, which also
// sizes a later section.
int readCells(TokenReader& r, ModelGeometry& m) {
    const int curveLow = r.integer();
    r.skipLine();
    const int cellCount = r.integer();
    r.skipLine();
    const int contourCount = r.integer();
    r.skipLine();
    // These numbers bound the loops of readCellTables and readContourLists, so the check has to
    // come before either of them runs.
    records::checkContourNumbering(r, curveLow, cellCount, contourCount);
    records::readCellTables(r, curveLow, cellCount, contourCount, m);
    return contourCount;
}

// Only their text still matters, as the name of unnamed bars. Returns the warnings for the user.
QStringList readSplitSashTexts(TokenReader& r, ModelGeometry& m) {
    QStringList warnings;
    const int count = r.count(std::numeric_limits<int>::max());
    r.skipLine();
    for (int k = 0; k < count; ++k) {
        const auto text = splitSashText(r.wholeLine());
        if (!text) {
            const QString w = QStringLiteral("Конструкция сохранена старой версией программы. Разбытые "
                                             "створки будут считаться неправильно!");
            // One warning is enough, however many records fail. The failed line has already been
            // taken as a whole, so the next record still starts in the right place.
            if (!warnings.contains(w))
                warnings.append(w);
            continue;
        }
        if (text->isEmpty())
            continue;
        // The first text that is not empty names all bars still unnamed, so later ones find none
        // left: with "A" and then "B", two unnamed bars both become "A". The bars must have been
        // read before.
        for (int b = 1; b <= m.ShprossCount; ++b)
            if (m.ShprossLines[b].Name.isEmpty())
                m.ShprossLines[b].Name = *text;
    }
    return warnings;
}

// Given to the panel's rows in order.
void readArticles(TokenReader& r, PanelChoices& c) {
    const int count = r.count(std::numeric_limits<int>::max());
    r.skipLine();
    c.articles.clear();
    for (int k = 0; k < count; ++k) {
        // The leading number is taken but not used; the row's place in the list decides where the
        // article goes, and articlesByPosition marks the list accordingly.
        r.integer();
        panel::FictitiousArticleRow a;
        a.NART = r.restOfLine();
        c.articles.push_back(a);
    }
    c.articlesByPosition = true;
}

void readSizeTextAndModelType(TokenReader& r, ModelGeometry& m, ConstructionSideValues& side) {
    side.sizeText = r.wholeLine();
    // The type selects the layout in readSizes and decides whether readPartitionSizes takes
    // anything, so the rest of the file is read according to it.
    m.ModelType = r.integer();
    r.skipLine();
}

void readFirstCaptureIds(TokenReader& r, ModelGeometry& m) {
    // Entries 1 to 10 stand here; 11 and 12 follow much later, in readLastCaptureValues.
    for (int k = 1; k <= 10; ++k)
        m.CaptureIds[k] = r.integer();
}

// The quantity, three discounts and "Монтаж/Демонтаж".
void readQuantityAndFirstDiscounts(TokenReader& r, PanelChoices& c) {
    // Values outside the limits are drawn to the nearest one and not treated as damage: a quantity
    // of 0 becomes 1, and a discount of 150 becomes 100.
    c.quantity = std::clamp(r.integer(), 1, 10000);
    for (int k = 0; k < 3; ++k)
        c.discounts[size_t(k)] = std::clamp(r.integer(), -100, 100);
    c.mountingAndDismounting = r.integer() != 0;
}

// The partition's sizes come much later in the file, after the extra lines.
void readSizes(TokenReader& r, int modelType, ModelTypeSizes& s) {
    switch (modelType) {
    case 0:
        s.rectangle[0] = r.integer(), s.rectangle[1] = r.integer();
        r.skipLine();
        break;
    case 2: {
        for (int k = 0; k < 9; ++k)
            s.polygon[size_t(k)] = r.integer();
        // The ninth value is the number of intermediate points that follow, and it is checked
        // before the list is sized by it.
        const int points = s.polygon[8];
        if (points < 0 || points > kMaxPolygonPoints)
            r.damaged(QStringLiteral("недопустимое число промежуточных точек %1").arg(points));
        s.points.resize(size_t(points));
        for (auto& p : s.points) {
            p[0] = r.integer();
            p[1] = r.integer();
            // A point's third number is optional. The test looks no further than the current line,
            // so the first number of the next point is not mistaken for it.
            if (r.lineHasMore())
                p[2] = r.integer();
        }
        // Up to four more values may follow on the line of the last point or, without points, on
        // that of the ninth value.
        for (int k = 9; k < 13; ++k)
            if (r.lineHasMore())
                s.polygon[size_t(k)] = r.integer();
        r.skipLine();
        break;
    }
    case 3: {
        for (int& v : s.balcony)
            v = r.integer();
        const int a = r.integer();
        const int b = r.integer();
        r.skipLine();
        // The third entry is derived and true only when both stored marks are nonzero: 1 and 0
        // give true, false, false.
        s.balconyWindows = {a != 0, b != 0, a != 0 && b != 0};
        break;
    }
    case 4:
        for (int& v : s.arch)
            v = r.integer();
        r.skipLine();
        break;
    case 6:
        s.circleRadius = r.integer();
        r.skipLine();
        break;
    // A type without a case has no sizes at this place, so not even a line may be taken.
    default:
        break;
    }
}

void skipContourIntegers(TokenReader& r, int contourCount) {
    // One unused integer per contour. The count comes from readCells; a different one would put
    // all later values out of step.
    for (int k = 0; k < contourCount; ++k)
        r.integer();
}

void readLastCaptureValues(TokenReader& r, ModelGeometry& m) {
    m.CaptureIds[11] = r.integer();
    m.CaptureIds[12] = r.integer();
    for (int k = 1; k <= 8; ++k)
        m.CapturePoints[k] = r.real();
}

void readTexts(TokenReader& r, PanelChoices& c) {
    // The first call also finishes the line of the last capture value when nothing else stands on
    // it. An empty text still takes up its line.
    c.position = r.wholeLine();
    c.offerConditions = r.wholeLine();
    c.drawingConditions = r.wholeLine();
}

void readAreaAndArch(TokenReader& r, ConstructionSideValues& side) {
    side.area = r.real();
    side.ArchSideExtension = r.real();
    side.ArchSeamMullionY = r.real();
    side.ArchHeight = r.real();
}

void skipWholeLines(TokenReader& r, int lines) {
    // With skipLine the first call would merely finish the line of the last number from
    // readAreaAndArch, and one line too few would be passed.
    for (int k = 0; k < lines; ++k)
        r.wholeLine();
}

void readFourthDiscount(TokenReader& r, PanelChoices& c) {
    c.discounts[3] = std::clamp(r.integer(), -100, 100);
    r.skipLine();
}

void readExtraLines(TokenReader& r, ModelGeometry& m) {
    const int count = r.count(geometry::MaxRecords);
    r.skipLine();
    m.ExtraLineCount = count;
    for (int k = 1; k <= count; ++k)
        records::readExtraLine(r, m.ExtraLines[k]);
}

// Only a partition carries them.
void readPartitionSizes(TokenReader& r, int modelType, ModelTypeSizes& s) {
    if (modelType != 5)
        return;
    for (int& v : s.partition)
        v = r.integer();
    s.partitionRadio1 = r.integer();
    s.partitionRadio2 = r.integer();
    for (bool& v : s.partitionChecks)
        v = r.integer() != 0;
    const int bays = s.partition[2];
    if (bays < 0 || bays > geometry::MaxRecords)
        r.damaged(QStringLiteral("недопустимое число пролетов %1").arg(bays));
    // Between the bays stands one post fewer than there are bays: 4 bays give 3 posts, 0 or 1 give
    // none. Without the max, 0 bays would become a huge unsigned size.
    s.posts.assign(size_t(std::max(0, bays - 1)), 0);
    for (int& v : s.posts)
        v = r.integer();
}

void readReadinessDate(TokenReader& r, PanelChoices& c) {
    // The number on the first line is not used; the date itself follows as a real number.
    r.integer();
    r.skipLine();
    c.readinessDate = r.real();
    r.skipLine();
}

void readTypedLengths(TokenReader& r, PanelChoices& c) {
    // There is one length for each record, in use or not, so both lists must already have their
    // sizes from the earlier sections.
    for (auto& p : c.expansionProfiles)
        p.typedLength = r.real();
    for (auto& p : c.specialProfiles)
        p.typedLength = r.real();
}

// "Монтаж" and "Демонтаж", each ending its line, after a line whose number is not used.
void readMountingFlags(TokenReader& r, PanelChoices& c) {
    r.integer();
    r.skipLine();
    c.mounting = r.integer() != 0;
    r.skipLine();
    c.dismounting = r.integer() != 0;
    r.skipLine();
}

// Two unused integers per profile record; the second real only for the records in use.
void readProfileAdditions(TokenReader& r, PanelChoices& c) {
    for (auto* list : {&c.expansionProfiles, &c.specialProfiles}) {
        for (auto& p : *list) {
            r.integer();
            r.integer();
            // Goes by the mark that readProfileStart stored. Reading a real for an unused record
            // would take the first integer of the next one.
            if (p.inUse)
                p.layers[0].addition = r.real();
        }
    }
}

void readLaminationKind(TokenReader& r, PanelChoices& c) {
    c.laminationKind = r.integer() == 2 ? 2 : 1; // only 2 means the special lamination entry
    r.skipLine();
    r.integer();
    r.skipLine();
}

void readOverallSize(TokenReader& r, ConstructionSideValues& side) {
    // This line is passed over whatever it holds, even when it is empty, before the two sizes are
    // read as numbers.
    r.wholeLine();
    side.width = r.real();
    side.height = r.real();
    r.skipLine();
}

void readFifthAndSixthDiscounts(TokenReader& r, PanelChoices& c) {
    c.discounts[4] = std::clamp(r.integer(), -100, 100);
    c.discounts[5] = std::clamp(r.integer(), -100, 100);
}

void readStoredGroupMarkups(TokenReader& r, ConstructionSideValues& side) {
    // The text gives no count here; the size of the array decides how many integers are taken.
    for (int& v : side.storedGroupMarkups)
        v = r.integer();
}

void readExpansionCornerRules(TokenReader& r, std::vector<ProfileRecord>& records) {
    // Special profiles received their rule within their own records. Expansion profiles get it in
    // this last section, with no entry for unused records.
    for (auto& p : records)
        if (p.inUse)
            p.layers[0].cornerRule = r.integer();
}

// The whole text in file order; the number after each step is its place in the file. Returns the
// warnings to show the user.
QStringList readSections(TokenReader& r, ModelGeometry& m, PanelChoices& c, ConstructionSideValues& side) {
    readPictureAndScale(r, m, side);                       // 1
    readMainChoices(r, c);                                 // 2
    readExpansionProfiles(r, c.expansionProfiles);         // 3, 4
    readSpecialProfiles(r, c.specialProfiles);             // 5, 6
    readAccessories(r, c.accessories);                     // 7, 8
    readSegmentsAndNodes(r, m, side);                      // 9, 10
    readLineRecords(r, m);                                 // 11
    readGlazingBarLines(r, m);                             // 12
    readThresholdLine(r, m);                               // 13
    // Kept because step 27 has one integer per contour.
    const int contourCount = readCells(r, m);              // 14, 15
    const QStringList warnings = readSplitSashTexts(r, m); // 16
    // Runs from CurveLow to ContourCount, both stored by readCells.
    records::readContourLists(r, m);                       // 17
    readArticles(r, c);                                    // 18
    readSizeTextAndModelType(r, m, side);                  // 19, 20
    readFirstCaptureIds(r, m);                             // 21
    readQuantityAndFirstDiscounts(r, c);                   // 22
    readSnapshot(r, m.ContourSnapshots[1]);                // 23
    readSnapshot(r, m.ContourSnapshots[2]);                // 24
    m.ModelName = r.wholeLine();                           // 25
    // Depends on the model type from step 20, as does step 35.
    readSizes(r, m.ModelType, side.sizes);                 // 26
    skipContourIntegers(r, contourCount);                  // 27
    readLastCaptureValues(r, m);                           // 28, 29
    readTexts(r, c);                                       // 30
    readAreaAndArch(r, side);                              // 31
    skipWholeLines(r, 4);                                  // 32
    readFourthDiscount(r, c);                              // 33
    readExtraLines(r, m);                                  // 34
    readPartitionSizes(r, m.ModelType, side.sizes);        // 35
    readReadinessDate(r, c);                               // 36, 37
    readTypedLengths(r, c);                                // 38
    readMountingFlags(r, c);                               // 39
    c.glazingText = r.wholeLine();                         // 40
    readProfileAdditions(r, c);                            // 41
    readLaminationKind(r, c);                              // 42
    readOverallSize(r, side);                              // 43
    c.glazingVariantText = r.wholeLine();                  // 44
    readFifthAndSixthDiscounts(r, c);                      // 45
    readStoredGroupMarkups(r, side);                       // 46
    readExpansionCornerRules(r, c.expansionProfiles);      // 47
    // Text behind the last section is not looked at.
    return warnings;
}

} // namespace

QStringList LoadModelFromLegacyText(const QByteArray& plain, ModelGeometry& model, PanelChoices& choices,
                                    ConstructionSideValues& sideValues) {
    // The bytes are decoded as a whole first, so the cursor counts characters. If a section
    // throws, the caller's model, choices and side values stay as they were and no warnings are
    // returned.
    TokenReader r(text::fromCp1251(plain));
    QStringList warnings;
    records::readAllOrNothing(model, choices, sideValues,
                              [&](ModelGeometry& m, PanelChoices& c, ConstructionSideValues& side) {
                                  warnings = readSections(r, m, c, side);
                              });
    return warnings;
}

} // namespace catalogue
