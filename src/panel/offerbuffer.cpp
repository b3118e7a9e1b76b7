/*
 * Keeps priced constructions in numbered in-memory slots and mirrors each newly buffered one as a
 * numbered file in the buffer folder, so that a later start can find it again. A run begins in
 * MoveInBufA or RunOfferForBuffer, which raise BufferMode around a callback; KomPred prices the
 * construction and, seeing that flag, hands the results to bufferStep. That step draws the small
 * picture, writes the file and only then fills the slot and the count. The order header lies
 * beside those files in a text file of its own, with separate methods to write, read and drop it.
 */
#include "panel/offerbuffer.h"
#include "platform/text/savefile.h"

#include "constructionfile/streamcompression.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <algorithm>

namespace panel {

// An empty confirm function counts as a refusal: nothing runs and the flags stay as they were.
bool MoveInBufA(OfferModeFlags& flags, const std::function<bool(const QString&)>& confirm,
                const std::function<void()>& komPred) {
    if (!confirm || !confirm(OfferBuffer::confirmQuestion()))
        return false;
    RunOfferForBuffer(flags, komPred);
    return true;
}

void RunOfferForBuffer(OfferModeFlags& flags, const std::function<void()>& komPred) {
    flags.OfferMode = 0;
    flags.BufferMode = 1;
    // The destructor clears BufferMode whether komPred returns, throws or is empty. A flag left at
    // 1 would make the next ordinary offer run buffer its construction too.
    struct Reset {
        OfferModeFlags& f;
        ~Reset() { f.BufferMode = 0; }
    } reset{flags};
    if (komPred)
        komPred();
}

// One vector covers the whole range from kLowestSlot to kSwapSlot, 253 + 251 + 1 = 505 entries, so
// the negative slots and those above the capacity exist from the start.
OfferBuffer::OfferBuffer(QString bufferFolder)
    : slots_(std::size_t(kSwapSlot - kLowestSlot + 1)), folder_(std::move(bufferFolder)) {}

Buf& OfferBuffer::slot(int index) {
    if (index < kLowestSlot || index > kSwapSlot)
        throw EOfferBuffer("Неверный номер записи буфера: " + std::to_string(index));
    // Shifts the signed slot number to a vector index: -251 becomes 0, slot 1 becomes 252 and 253
    // becomes 504.
    return slots_[std::size_t(index - kLowestSlot)];
}

const Buf& OfferBuffer::slot(int index) const {
    // The cast only shares the range check; the other overload changes nothing itself, and the
    // result goes out as const again.
    return const_cast<OfferBuffer*>(this)->slot(index);
}

void OfferBuffer::setCount(int count) {
    // Out-of-range counts are clamped, not refused: -3 becomes 0 and 300 becomes 250. The slots'
    // contents are not touched.
    count_ = std::clamp(count, 0, kOfferBufferCapacity);
}

namespace {

// The number of a buffer file named "mod" + hexadecimal digits + ".tmp".
std::optional<qulonglong> bufferFileNumber(const QString& fileName) {
    static const QString prefix = QStringLiteral("mod"), suffix = QStringLiteral(".tmp");
    if (!fileName.startsWith(prefix, Qt::CaseInsensitive) || !fileName.endsWith(suffix, Qt::CaseInsensitive))
        return std::nullopt;
    const QString digits = fileName.mid(prefix.size(), fileName.size() - prefix.size() - suffix.size());
    bool ok = false;
    const qulonglong n = digits.toULongLong(&ok, 16);
    // At most 15 hexadecimal digits, which is 60 bits, so newBufferFileName can add 1 to the
    // number without overflow.
    if (!ok || digits.isEmpty() || digits.size() > 15)
        return std::nullopt;
    return n;
}

QStringList tmpFileNames(const QDir& dir) {
    // Hidden and system files are listed as well, since their numbers are just as taken as the
    // visible ones.
    return dir.entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// saveHeader pairs these keys with its values array by index, so a change of order or number here
// needs the same change there, and loadHeaderOf must look up the same names.
const char* const kHeaderKeys[] = {"ActDate",     "NONAKL",       "NoText",      "ClientID",   "ReadyDate",
                                   "MENEGERNAME", "CONSTRUCTNAME", "CUSTOMERADDR", "CUSTOMERTEL", "NOBILL",
                                   "Position",    "OfferConditions", "DrawingConditions"};

QString escapedLine(const QString& v) {
    QString out = v;
    // Backslashes are doubled first; done last, that step would also double the ones the
    // line-break replacements insert. The result holds no line break, which keeps each header
    // value on one line.
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
    return out;
}

QString unescapedLine(const QString& v) {
    QString out;
    for (qsizetype i = 0; i < v.size(); ++i) {
        // Reading from left to right takes an escaped backslash as a pair, so a doubled backslash
        // followed by "n" gives a backslash and an "n", not a line break. A lone backslash at the
        // very end is kept.
        if (v[i] == u'\\' && i + 1 < v.size()) {
            const QChar c = v[++i];
            out += c == u'n' ? QChar(u'\n') : c == u'r' ? QChar(u'\r') : c;
        } else {
            out += v[i];
        }
    }
    return out;
}

} // namespace

QStringList OfferBuffer::bufferFilesOf(const QString& folder) {
    const QDir dir(folder);
    QStringList names = tmpFileNames(dir);
    // Buffered in rising numbers: "modA.tmp" comes before "mod1F.tmp" whatever their letters say.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const auto na = bufferFileNumber(a), nb = bufferFileNumber(b);
        if (na && nb)
            return *na < *nb;
        // Numbered files come before the others. Two files without a number compare as equal, and
        // the stable sort leaves them in the name order of the listing.
        return na.has_value() && !nb.has_value();
    });
    QStringList out;
    for (const QString& n : names)
        out << dir.filePath(n);
    return out;
}

QString OfferBuffer::newBufferFileName() const {
    const QDir dir(folder_);
    // Starts at 1 in an empty folder, otherwise one above the highest number: with "modA.tmp" and
    // "mod1F.tmp" the next name is "mod20.tmp". Gaps are not refilled, as that would break the
    // buffering order.
    qulonglong next = 1;
    for (const QString& n : tmpFileNames(dir))
        if (const auto number = bufferFileNumber(n))
            next = std::max(next, *number + 1);
    // The file is created at once so that the next entry cannot take the same name; a name taken
    // meanwhile by another program moves on to the next number.
    for (int attempt = 0; attempt < 1000; ++attempt, ++next) {
        const QString name =
            dir.filePath(QStringLiteral("mod") + QString::number(next, 16).toUpper() + QStringLiteral(".tmp"));
        QFile f(name);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        if (!QFile::exists(name))
            break; // the folder cannot be written at all
    }
    throw EOfferBuffer(
        QStringLiteral("Не удалось создать файл буфера в папке %1").arg(folder_).toStdString());
}

void OfferBuffer::saveHeader(const OrderHeaderVars& h) const {
    const QString values[] = {h.ActDate,      h.NONAKL,       h.NoText,         QString::number(h.ClientID),
                              h.ReadyDate.isValid() ? h.ReadyDate.toString(Qt::ISODate) : QString(),
                              h.MENEGERNAME,  h.CONSTRUCTNAME, h.CUSTOMERADDR,  h.CUSTOMERTEL,
                              h.NOBILL,       h.Position,     h.OfferConditions, h.DrawingConditions};
    QString text;
    for (std::size_t i = 0; i < std::size(kHeaderKeys); ++i)
        text += QString::fromLatin1(kHeaderKeys[i]) + u'=' + escapedLine(values[i]) + u'\n';
    const QString name = QDir(folder_).filePath(headerFileName());
    if (const auto reason = text::saveWholeFile(name, text.toUtf8()))
        throw EOfferBuffer(text::saveFailedMessage(name, *reason).toStdString());
}

std::optional<OrderHeaderVars> OfferBuffer::loadHeaderOf(const QString& folder) {
    QFile f(QDir(folder).filePath(headerFileName()));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QHash<QString, QString> v;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        // Only the first "=" separates, so a value may contain more of them. Lines without a key,
        // such as the empty one after the last line break, are skipped.
        if (eq > 0)
            v.insert(line.left(eq), unescapedLine(line.mid(eq + 1)));
    }
    OrderHeaderVars h;
    h.ActDate = v.value(QStringLiteral("ActDate"));
    h.NONAKL = v.value(QStringLiteral("NONAKL"));
    h.NoText = v.value(QStringLiteral("NoText"));
    h.ClientID = v.value(QStringLiteral("ClientID")).toInt(); // 0 for a damaged value: no customer
    // An empty or unreadable date gives an invalid QDate, which saveHeader writes back as an empty
    // value.
    h.ReadyDate = QDate::fromString(v.value(QStringLiteral("ReadyDate")), Qt::ISODate);
    h.MENEGERNAME = v.value(QStringLiteral("MENEGERNAME"));
    h.CONSTRUCTNAME = v.value(QStringLiteral("CONSTRUCTNAME"));
    h.CUSTOMERADDR = v.value(QStringLiteral("CUSTOMERADDR"));
    h.CUSTOMERTEL = v.value(QStringLiteral("CUSTOMERTEL"));
    h.NOBILL = v.value(QStringLiteral("NOBILL"));
    h.Position = v.value(QStringLiteral("Position"));
    h.OfferConditions = v.value(QStringLiteral("OfferConditions"));
    h.DrawingConditions = v.value(QStringLiteral("DrawingConditions"));
    return h;
}

void OfferBuffer::removeHeaderOf(const QString& folder) {
    QFile::remove(QDir(folder).filePath(headerFileName()));
}

void OfferBuffer::keepHeader(const OrderHeaderVars& header) const {
    // With a count of 0 but files still waiting in the folder, neither branch acts and the header
    // of the earlier run stays as it is.
    if (count_ > 0)
        saveHeader(header);
    else if (bufferFiles().isEmpty())
        removeHeaderOf(folder_);
}

BufferStepResult OfferBuffer::bufferStep(const BufferEntryInput& in, bool orderWriteBack,
                                         bool batchToBuffer) {
    BufferStepResult r;
    // Only the edit slot bypasses the capacity check, the buffer file and the count; a batch load
    // goes the normal way even with orderWriteBack set.
    const bool toEditSlot = orderWriteBack && !batchToBuffer;
    if (!toEditSlot && count_ >= kOfferBufferCapacity) {
        r.outcome = BufferStepResult::Outcome::Full;
        r.message = fullMessage();
        return r;
    }
    // Ordinary entries fill the slots from 1 upwards, so the count is also the number of the last
    // one: with count 4 the next goes to slot 5.
    const int index = toEditSlot ? kOrderEditSlot : count_ + 1;

    Buf entry;
    entry.used = true;
    entry.profSysId = in.profSysId;
    entry.profSysName = in.profSysName;
    entry.colourText = in.colourText;
    entry.discounts = in.discounts;
    entry.markups = in.markups;
    catalogue::CompressStream(in.constructionFile, entry.model, 3);

    // The picture is drawn first: a drawing that fails leaves neither a slot nor a buffer file.
    entry.picture = QImage(kBufferPictureWidth, kBufferPictureHeight, QImage::Format_RGB32);
    entry.picture.fill(Qt::white);
    {
        // Puts the shared drawing back to the panel's scale and offsets even when drawPicture
        // throws.
        struct RestoreScale {
            drawing::ConstructionDrawing* d;
            ~RestoreScale() {
                if (d) {
                    d->DrawOffsetX = d->DrawOffsetY = 35;
                    d->DrawScale = 2.0;
                }
            }
        } restore{in.drawing};
        if (in.drawing) {
            in.drawing->DrawScale = 0.8;
            in.drawing->DrawOffsetX = in.drawing->DrawOffsetY = 20;
        }
        if (in.drawPicture)
            in.drawPicture(entry.picture);
    }

    // The file is written before the slot is counted: a counted entry without its file would be
    // lost at the next start.
    if (!toEditSlot) {
        const QString name = newBufferFileName();
        if (const auto reason = text::saveWholeFile(name, entry.model))
            throw EOfferBuffer(
                QStringLiteral("Не удалось записать файл буфера %1: %2").arg(name, *reason).toStdString());
        entry.fileName = name;
    }

    if (in.lists)
        for (int k = 0; k < kOfferListCount - 1; ++k)
            entry.offerLists[std::size_t(k)] = in.lists->lists[std::size_t(k)];
    // Every material row is kept: a longer list would otherwise lose items from later documents.
    if (in.materials)
        entry.materials = in.materials->items();
    // The index of the last row, so -1 when there are no materials.
    entry.lastMaterial = int(entry.materials.size()) - 1;
    if (in.reportValues)
        entry.reportValues = *in.reportValues;

    // The slot is replaced only here, after the steps that can fail, so a failed run leaves its
    // former entry whole.
    slot(index) = std::move(entry);
    if (!toEditSlot)
        count_ = index;
    r.slot = index;
    r.outcome = toEditSlot ? BufferStepResult::Outcome::WrittenBack : BufferStepResult::Outcome::Buffered;
    if (!orderWriteBack && !batchToBuffer)
        r.message = bufferedMessage();
    return r;
}

OfferRunResult KomPred(OfferBuffer& buffer, OfferModeFlags& flags, bool batchToBuffer, const OfferInputs& in,
                       RepTable& constrRep, RepTable& orderRep, const AccessCheck& access,
                       BufferEntryInput entry, QChar separator) {
    struct EndOfRun {
        OfferModeFlags& f;
        // Runs on every way out, but after bufferStep has read OrderWriteBack below.
        ~EndOfRun() { f.OrderWriteBack = 0; }
    } end{flags};
    OfferRunResult r;
    r.run = RunCommercialOffer(in, constrRep, orderRep, access, separator);
    if (flags.BufferMode == 1) {
        flags.BufferMode = 0;
        // These pointers lead into this run's own result and table; bufferStep copies what it
        // needs before they go out of scope.
        entry.lists = &r.run.lists;
        entry.reportValues = &constrRep;
        if (!entry.materials)
            entry.materials = in.materials;
        r.buffered = buffer.bufferStep(entry, flags.OrderWriteBack == 1, batchToBuffer);
    }
    return r;
}

QByteArray OfferBuffer::constructionFileOf(const Buf& entry) {
    return catalogue::InflateOrPlain(entry.model);
}

QByteArray OfferBuffer::readBufferFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EOfferBuffer(QStringLiteral("Не удалось прочитать файл буфера %1").arg(fileName).toStdString());
    return catalogue::InflateOrPlain(f.readAll());
}

} // namespace panel
