#pragma once
// The offer buffer: priced constructions kept with everything later steps need without
// recalculating them, and a compressed copy of each one's construction file in the buffer folder.

#include "calculation/matlist.h"
#include "drawing/constructiondrawing.h"
#include "panel/commercialoffer.h"
#include "panel/offertable.h"
#include "panel/orderheader.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace panel {

inline constexpr int kOfferBufferCapacity = 250;
inline constexpr int kOrderEditSlot = 251;
inline constexpr int kCloseHookSlot = 252;
inline constexpr int kSwapSlot = 253;
inline constexpr int kFirstOrderPrintSlot = -250; // -250..-1: stored orders loaded for printing
inline constexpr int kLowestSlot = -251;

inline constexpr int kBufferPictureWidth = 193;  // round(0.8 * 160 + 2 * 20 + 25)
inline constexpr int kBufferPictureHeight = 168; // round(0.8 * 160 + 2 * 20)

struct Buf {
    bool used = false;
    QImage picture;
    std::array<int, 6> discounts{};
    std::array<int, 6> markups{};
    std::array<QStringList, kOfferListCount> offerLists;
    std::vector<matlist> materials;
    int lastMaterial = -1;
    QString fileName;
    QString colourText;
    RepTable reportValues{};
    QByteArray model; // the construction file, compressed
    int profSysId = 0;
    QString profSysName;
};

class EOfferBuffer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the buffer step takes from the finished offer run.
struct BufferEntryInput {
    int profSysId = 0;
    QString profSysName;
    QString colourText;
    std::array<int, 6> discounts{};
    std::array<int, 6> markups{};
    QByteArray constructionFile; // the plain text of the construction file
    const OfferValueLists* lists = nullptr;
    const MaterialList* materials = nullptr;
    const RepTable* reportValues = nullptr;
    // Draws the construction onto the white picture; may be empty. The drawing's scale and
    // offsets are those of the small picture while it runs and the panel's own afterwards.
    std::function<void(QImage&)> drawPicture;
    drawing::ConstructionDrawing* drawing = nullptr;
};

struct BufferStepResult {
    enum class Outcome { Buffered, WrittenBack, Full } outcome = Outcome::Buffered;
    int slot = 0;
    QString message; // to show with OK; empty when nothing is shown
};

// The panel's mode flags of one offer run.
struct OfferModeFlags {
    int BufferMode = 0;
    int OfferMode = 0;
    int OrderWriteBack = 0;
};

// "В буфер": asks first, then runs the offer for the buffer; BufferMode is cleared afterwards
// even when the run fails. False when the user did not confirm.
bool MoveInBufA(OfferModeFlags& flags, const std::function<bool(const QString& question)>& confirm,
                const std::function<void()>& komPred);
// The same without the question, as the program's end keeps a changed construction.
void RunOfferForBuffer(OfferModeFlags& flags, const std::function<void()>& komPred);

class OfferBuffer {
public:
    explicit OfferBuffer(QString bufferFolder = {});

    static QString fullMessage() { return QStringLiteral("Буфер переполнен!"); }
    static QString bufferedMessage() { return QStringLiteral("Конструкция занесена в буфер."); }
    static QString confirmQuestion() { return QStringLiteral("Занести конструкцию в буфер?"); }

    Buf& slot(int index);
    const Buf& slot(int index) const;
    int count() const { return count_; }
    void setCount(int count);
    const QString& folder() const { return folder_; }

    // The buffer step of an offer run. A write-back of an order's construction goes to the edit
    // slot, unless the construction was loaded for the buffer. Throws EOfferBuffer when the buffer
    // file cannot be written; the slot is then not taken.
    BufferStepResult bufferStep(const BufferEntryInput& in, bool orderWriteBack, bool batchToBuffer);

    // The buffer files left in the folder, to offer reloading them at start-up, in the order they
    // were buffered.
    QStringList bufferFiles() const { return bufferFilesOf(folder_); }
    // Any folder's: "mod" + hexadecimal number files by their number, other "*.tmp" after them by name.
    static QStringList bufferFilesOf(const QString& folder);

    // A new empty "mod*.tmp" file in the buffer folder, created so no other entry takes its name.
    // Its number is above every buffer file's of the folder, so the names keep the buffer's order.
    QString newBufferFileName() const;

    // The order header the buffered constructions were priced with, kept beside their files so that
    // the next start brings the customer and manager back with them. Saving throws EOfferBuffer.
    void saveHeader(const OrderHeaderVars& header) const;
    std::optional<OrderHeaderVars> loadHeader() const { return loadHeaderOf(folder_); }
    static std::optional<OrderHeaderVars> loadHeaderOf(const QString& folder);
    static void removeHeaderOf(const QString& folder);
    // Kept while the buffer holds constructions, or files of an earlier run wait in the folder;
    // dropped with the last of them.
    void keepHeader(const OrderHeaderVars& header) const;
    static QString headerFileName() { return QStringLiteral("header.txt"); }

    // The plain construction file of an entry, read back from its model stream.
    static QByteArray constructionFileOf(const Buf& entry);
    // The same from a buffer file on disk.
    static QByteArray readBufferFile(const QString& fileName);

private:
    std::vector<Buf> slots_;
    int count_ = 0;
    QString folder_;
};

// One offer run with its mode flags: prices the construction and, in buffer mode, buffers it.
// BufferMode is cleared by the buffer step, OrderWriteBack at the end of every run, also one that
// fails. The run's report values go into constrRep and orderRep.
struct OfferRunResult {
    OfferRun run;
    std::optional<BufferStepResult> buffered;
};
OfferRunResult KomPred(OfferBuffer& buffer, OfferModeFlags& flags, bool batchToBuffer, const OfferInputs& in,
                       RepTable& constrRep, RepTable& orderRep, const AccessCheck& access,
                       BufferEntryInput entry, QChar separator = u'.');

} // namespace panel
