#include "panel/offerbuffer.h"
#include "platform/text/savefile.h"

#include "constructionfile/streamcompression.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <algorithm>

namespace panel {

bool MoveInBufA(OfferModeFlags& flags, const std::function<bool(const QString&)>& confirm,
                const std::function<void()>& komPred) {
    if (!confirm || !confirm(OfferBuffer::confirmQuestion()))
        return false;
    flags.OfferMode = 0;
    flags.BufferMode = 1;
    struct Reset {
        OfferModeFlags& f;
        ~Reset() { f.BufferMode = 0; }
    } reset{flags};
    if (komPred)
        komPred();
    return true;
}

OfferBuffer::OfferBuffer(QString bufferFolder)
    : slots_(std::size_t(kSwapSlot - kLowestSlot + 1)), folder_(std::move(bufferFolder)) {}

Buf& OfferBuffer::slot(int index) {
    if (index < kLowestSlot || index > kSwapSlot)
        throw EOfferBuffer("Неверный номер записи буфера: " + std::to_string(index));
    return slots_[std::size_t(index - kLowestSlot)];
}

const Buf& OfferBuffer::slot(int index) const {
    return const_cast<OfferBuffer*>(this)->slot(index);
}

void OfferBuffer::setCount(int count) {
    count_ = std::clamp(count, 0, kOfferBufferCapacity);
}

QString OfferBuffer::newBufferFileName() const {
    const QDir dir(folder_);
    // Like the system's temporary names: "mod" and a hexadecimal number no file has yet; the file
    // is created at once so that the next entry cannot take the same name.
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
        const quint32 n = QRandomGenerator::global()->bounded(1u, 0x10000u);
        const QString name =
            dir.filePath(QStringLiteral("mod") + QString::number(n, 16).toUpper() + QStringLiteral(".tmp"));
        QFile f(name);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        if (!QFile::exists(name))
            break; // the folder cannot be written at all
    }
    throw EOfferBuffer(
        QStringLiteral("Не удалось создать файл буфера в папке %1").arg(folder_).toStdString());
}

BufferStepResult OfferBuffer::bufferStep(const BufferEntryInput& in, bool orderWriteBack,
                                         bool batchToBuffer) {
    BufferStepResult r;
    const bool toEditSlot = orderWriteBack && !batchToBuffer;
    if (!toEditSlot && count_ >= kOfferBufferCapacity) {
        r.outcome = BufferStepResult::Outcome::Full;
        r.message = fullMessage();
        return r;
    }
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
    entry.lastMaterial = int(entry.materials.size()) - 1;
    if (in.reportValues)
        entry.reportValues = *in.reportValues;

    slot(index) = std::move(entry);
    if (!toEditSlot)
        count_ = index;
    r.slot = index;
    r.outcome = toEditSlot ? BufferStepResult::Outcome::WrittenBack : BufferStepResult::Outcome::Buffered;
    if (!orderWriteBack && !batchToBuffer)
        r.message = bufferedMessage();
    return r;
}

QStringList OfferBuffer::bufferFiles() const {
    const QDir dir(folder_);
    QStringList out;
    for (const QString& n : dir.entryList({QStringLiteral("*.tmp")}, QDir::Files, QDir::Name))
        out << dir.filePath(n);
    return out;
}

OfferRunResult KomPred(OfferBuffer& buffer, OfferModeFlags& flags, bool batchToBuffer, const OfferInputs& in,
                       RepTable& constrRep, RepTable& orderRep, const AccessCheck& access,
                       BufferEntryInput entry, QChar separator) {
    struct EndOfRun {
        OfferModeFlags& f;
        ~EndOfRun() { f.OrderWriteBack = 0; }
    } end{flags};
    OfferRunResult r;
    r.run = RunCommercialOffer(in, constrRep, orderRep, access, separator);
    if (flags.BufferMode == 1) {
        flags.BufferMode = 0;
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
