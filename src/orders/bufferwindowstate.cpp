/*
 * Keeps the buffered constructions as a list of ticked lines and turns the chosen ones into a
 * printout, a total price or the contents of an order. A line carries its slot number in its text,
 * so deleting a position moves the later entries down and renumbers the lines. Printing, pricing
 * and saving pass through choosePositions, which leaves the slot numbers in grouprep for them to
 * walk. FormCreate has to run before the list is used, as it builds the lines from the buffer.
 * Saving reads all the models first, then writes the order through one OffersWrite, and refreshes
 * the browser after the commit.
 */
#include "bufferwindowstate.h"

#include "base/prompt.h"
#include "browsercommon.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "ordersave.h"
#include "platform/fb/fb.h"
#include "platform/text/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using dataset::DataSet;

namespace orders {

namespace {

// Written in front of the slot number and cut off again by its length in slotOfLine, so a line's
// text must be built with this same prefix.
const QString kLinePrefix = QStringLiteral("Конструкция ");
const QString kNothingChosen = QStringLiteral("Конструкции не выбраны!");

// An index outside the list and text that is no number both count as 0, so an entry with empty
// lists adds nothing to a sum.
double numberAt(const QStringList& list, qsizetype index) {
    if (index < 0 || index >= list.size())
        return 0;
    return text::parseNumber(list[index]).value_or(0.0);
}

// Packs the six values into one string for the change log, for example "5 0 0 0 0 3".
QString joined(const std::array<int, 6>& values) {
    QStringList parts;
    for (int v : values)
        parts << QString::number(v);
    return parts.join(u' ');
}

// Empty text, zero and anything that is not a whole number become NULL: " 12 " gives 12, while "0"
// and "12a" give NULL.
QVariant numberOrNull(const QString& s) {
    bool ok = false;
    const long long v = s.trimmed().toLongLong(&ok);
    return ok && v != 0 ? QVariant(v) : QVariant();
}

// Empty text is stored as NULL, and longer text is cut to the width instead of being passed on
// whole.
QVariant textOrNull(const QString& s, int width) {
    return s.isEmpty() ? QVariant() : QVariant(s.left(width));
}

} // namespace

ConstructionTotals entryTotals(const std::array<QStringList, 10>& lists) {
    ConstructionLists l = lists;
    ConstructionTotals t = constructionTotals(l);
    const qsizetype r = lists[1].size();
    // Replaces the sum that constructionTotals gave. With 4 lines in list 1 the amount is item 3
    // of list 8; with list 1 empty the index is -1 and the sum is 0.
    t.sum = numberAt(lists[8], r - 1);
    return t;
}

BufferWindowState::BufferWindowState(Services services) : s_(std::move(services)) {}

void BufferWindowState::FormCreate() {
    BufferAppendMode = false;
    BufferPrintMode = true;
    BufferConfirmDelete = true;
    lines_.clear();
    // Slots count from 1 and rows from 0, so with every slot in use row 0 stands for slot 1. The
    // lines start ticked.
    for (int k = 1; k <= s_.buffer.count(); ++k)
        if (s_.buffer.slot(k).used)
            lines_.push_back({kLinePrefix + QString::number(k), true});
    ChPosA(lines_.empty() ? -1 : 0);
}

void BufferWindowState::setChecked(int row, bool on) {
    if (row >= 0 && row < int(lines_.size()))
        lines_[std::size_t(row)].checked = on;
}

// Gives 0 when no number follows the prefix; DeleteCurrA turns that down with its range check.
static int slotOfLine(const QString& text) {
    return text.mid(kLinePrefix.size()).toInt();
}

// A row outside the list becomes -1, meaning no current line. The preview is emptied before the
// lookup, so a failing one does not leave the previous line's picture on show.
void BufferWindowState::ChPosA(int row) {
    current_ = row >= 0 && row < int(lines_.size()) ? row : -1;
    preview_ = QImage();
    if (current_ < 0)
        return;
    try {
        preview_ = s_.buffer.slot(slotOfLine(lines_[std::size_t(current_)].text)).picture;
    } catch (const std::exception&) {
        // A line without its entry shows nothing.
    }
}

// Row k names slot k + 1 again once the entries have moved down. The check marks stay with their
// lines.
void BufferWindowState::rebuildLines() {
    for (std::size_t k = 0; k < lines_.size(); ++k)
        lines_[k].text = kLinePrefix + QString::number(int(k) + 1);
}

// Returns false when nothing was deleted: no current line, a refused question or a slot number
// outside the buffer. deleteAll relies on this to stop.
bool BufferWindowState::DeleteCurrA() {
    if (current_ < 0 || current_ >= int(lines_.size()))
        return false;
    if (BufferConfirmDelete && !s_.prompt.question(QStringLiteral("Удалить позицию?")))
        return false;
    panel::OfferBuffer& b = s_.buffer;
    const int n = slotOfLine(lines_[std::size_t(current_)].text);
    const int count = b.count();
    if (n < 1 || n > count)
        return false;
    {
        // The file goes first, because blanking the record also loses its name.
        panel::Buf& entry = b.slot(n);
        if (!entry.fileName.isEmpty())
            QFile::remove(entry.fileName); // a file already gone is no failure
        entry = panel::Buf{};
    }
    // Entries stay contiguous: the rest move down whole, the freed record goes last.
    panel::Buf freed = std::move(b.slot(n));
    // With n = 2 and count = 4, slots 3 and 4 move to 2 and 3, the blank record lands in slot 4,
    // and the count then drops to 3.
    for (int k = n; k < count; ++k)
        b.slot(k) = std::move(b.slot(k + 1));
    b.slot(count) = std::move(freed);
    b.setCount(count - 1);
    lines_.erase(lines_.begin() + current_);
    rebuildLines();
    // Selects the line that moved into the deleted row, or the new last one: deleting row 3 of
    // rows 0 to 3 selects row 2, and deleting the only line gives -1.
    ChPosA(std::min(current_, int(lines_.size()) - 1));
    return true;
}

// The callers have already asked about the whole buffer, so the question for each position is
// switched off meanwhile. Leaving the loop on a failed deletion keeps it from running forever on a
// line that stays.
void BufferWindowState::deleteAll() {
    BufferConfirmDelete = false;
    while (!lines_.empty()) {
        ChPosA(0);
        if (!DeleteCurrA())
            break;
    }
    BufferConfirmDelete = true;
}

bool BufferWindowState::ClearBufA() {
    if (lines_.empty())
        return false;
    if (!s_.prompt.question(QStringLiteral("Очистить буфер?")))
        return false;
    deleteAll();
    if (closeWindow)
        closeWindow();
    return true;
}

// Unlike ClearBufA this also runs with an empty list, since temporary files can remain in the
// folder without any position.
bool BufferWindowState::ClBuferTEMPA() {
    if (!s_.prompt.question(QStringLiteral("Очистить буфер и удалить временные файлы?")))
        return false;
    deleteAll();
    // An empty path makes QDir stand for the current directory, whose *.tmp files would then be
    // deleted.
    if (!s_.buffer.folder().isEmpty()) {
        const QDir dir(s_.buffer.folder());
        for (const QString& name :
             dir.entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(dir.filePath(name));
    }
    s_.prompt.info(QStringLiteral("Операция выполнена успешно."));
    if (closeWindow)
        closeWindow();
    return true;
}

// With BufferPrintMode on, grouprep is rebuilt from the ticks on each call. With it off, the list
// the caller filled is used as it stands and is only checked for being empty.
bool BufferWindowState::choosePositions() {
    if (BufferPrintMode) {
        grouprep.clear();
        for (const Line& l : lines_)
            if (l.checked)
                grouprep.push_back(slotOfLine(l.text));
    }
    if (grouprep.empty()) {
        s_.prompt.error(kNothingChosen);
        return false;
    }
    return true;
}

bool BufferWindowState::print(const QString& templateName) {
    if (!choosePositions())
        return false;
    if (!s_.printer) {
        s_.prompt.error(QStringLiteral("Печать недоступна."));
        return false;
    }
    if (BufferPrintMode && s_.headerToReports)
        s_.headerToReports();
    QByteArray pages = s_.printer->print(templateName, grouprep, SaveOfferPages, BufferPrintMode);
    // A print that is shown instead of kept leaves the pages of an earlier kept print in place.
    if (SaveOfferPages)
        keptPages = std::move(pages);
    return true;
}

// SaveOfferPages outranks the mode flags, so kept pages use offer_g whatever they say. Otherwise
// ItemSheetMode wins over AssemblyMode.
bool BufferWindowState::BisnesOfferA() {
    if (SaveOfferPages)
        return print(QStringLiteral("offer_g"));
    return print(ItemSheetMode ? QStringLiteral("itemsheet")
                 : AssemblyMode    ? QStringLiteral("imagegroup")
                                   : QStringLiteral("offer_g"));
}

// The flag holds for one print and is cleared also when it fails.
static bool withFlag(bool& flag, const std::function<bool()>& run) {
    flag = true;
    struct Clear {
        bool& f;
        ~Clear() { f = false; }
    } clear{flag};
    return run();
}

bool BufferWindowState::GroupConstrA() {
    return withFlag(AssemblyMode, [this] { return BisnesOfferA(); });
}

bool BufferWindowState::SpecA() {
    return withFlag(ItemSheetMode, [this] { return BisnesOfferA(); });
}

bool BufferWindowState::ConstListA() {
    if (SaveOfferPages)
        return print(QStringLiteral("constrlist"));
    return print(ItemSheetMode ? QStringLiteral("itemsheet") : QStringLiteral("constrlist"));
}

std::optional<double> BufferWindowState::Button1Click() {
    // Without a rate source the default applies, multiplying by 1, which leaves the total
    // unchanged.
    const BufferRate rate = s_.rate ? s_.rate() : BufferRate{};
    // A zero rate cannot be divided by, so that case ends here. When multiplying, the user is only
    // warned and the total comes out as 0.
    if (rate.Kurs == 0) {
        if (!rate.MultKurs) {
            s_.prompt.error(QStringLiteral("Неверный курс!"));
            return std::nullopt;
        }
        s_.prompt.warning(QStringLiteral("Курс равен нулю!"));
    }
    if (!choosePositions())
        return std::nullopt;
    double sum = 0;
    for (int slot : grouprep) {
        const panel::Buf& e = s_.buffer.slot(slot);
        sum += numberAt(e.offerLists[8], e.offerLists[1].size() - 1);
    }
    // A sum of 300 at a rate of 1.5 becomes 450 when multiplied and 200 when divided.
    sum = rate.MultKurs ? sum * rate.Kurs : sum / rate.Kurs;
    s_.prompt.info((SingleConstructionPrice ? QStringLiteral("Цена конструкции: ") : QStringLiteral("Цена заказа: ")) +
                   text::formatNumber(sum, 2, u',') +
                   (rate.SVALStr.trimmed().isEmpty() ? QString() : u' ' + rate.SVALStr.trimmed()));
    return sum;
}

std::optional<long long> BufferWindowState::SaveToCalcA() {
    // The browser's mode is calculations for this save only, also when it fails.
    const int saved = s_.viewMode ? s_.viewMode() : 0;
    if (s_.setViewMode)
        s_.setViewMode(1);
    calculationMode_ = true;
    // The destructor runs after SaveOfferA has returned, so the refresh of the browser's list
    // inside it still happens in calculation mode.
    struct Back {
        BufferWindowState& w;
        int saved;
        ~Back() {
            w.calculationMode_ = false;
            if (w.s_.setViewMode)
                w.s_.setViewMode(saved);
        }
    } back{*this, saved};
    return SaveOfferA();
}

// Puts the ticked positions into a new order, or into the current one with BufferAppendMode on,
// and returns its ID. A failure before the commit is shown and gives nullopt; one while refreshing
// the browser is shown as well, but the ID is still returned because the order is already stored.
std::optional<long long> BufferWindowState::SaveOfferA() {
    const panel::OrderHeaderVars h = s_.header ? s_.header() : panel::OrderHeaderVars{};
    BufferPrintMode = true; // saving always takes the ticked lines
    grouprep.clear();
    if (!choosePositions())
        return std::nullopt;
    if (!s_.prompt.question(QStringLiteral("Подтвердите сохранение заказа.")))
        return std::nullopt;
    DataSet& o = *s_.dm.offers;
    // calculationMode_ is asked first, so SaveToCalcA gets type 1 even when no view mode callback
    // is set.
    const int zType = calculationMode_ ? 1 : s_.viewMode ? s_.viewMode() : 0;
    long long orderId = 0;
    try {
        if (BufferAppendMode) {
            orderId = currentOrderId(o);
            if (!orderId) {
                s_.prompt.error(kNoOrder);
                return std::nullopt;
            }
            // The browser's pending edits are applied before this save starts its own write to the
            // same order.
            if (o.changeCount() > 0)
                s_.dm.offersApplyUpdates();
        }
        // Every construction file is read before anything is written.
        std::vector<QByteArray> models;
        for (int slot : grouprep) {
            const panel::Buf& e = s_.buffer.slot(slot);
            QByteArray bytes;
            QFile f(e.fileName);
            if (!e.fileName.isEmpty() && f.open(QIODevice::ReadOnly))
                bytes = f.readAll();
            if (bytes.isEmpty())
                bytes = e.model; // the entry keeps its own copy of the file
            if (bytes.isEmpty())
                throw std::runtime_error(
                    QStringLiteral("Не найден файл конструкции %1").arg(e.fileName).toStdString());
            // models[i] belongs to grouprep[i]; the insert loop below pairs them by index, so no
            // slot may be skipped here.
            models.push_back(bytes);
        }
        // The first chosen position speaks for the whole order: its profile system and colour go
        // into the order row, its discounts and markups into the change log.
        const panel::Buf& first = s_.buffer.slot(grouprep.front());
        OffersWrite w(s_.srv);
        if (!BufferAppendMode) {
            orderId = s_.srv.GenIdOffers(QStringLiteral("offers"));
            QVariant number = numberOrNull(h.NONAKL);
            // A number from nextOrderNumber replaces the one in the header; without it the
            // header's stays, or NULL if that is empty or zero.
            if (const auto n = nextOrderNumber(s_.dm, s_.srv, w))
                number = *n;
            QVariant clientType;
            if (h.ClientID)
                if (auto v = fb::selectValue(w.tr(), QStringLiteral("select CTYPEID from CLIENTS where ID = ?"),
                                             {h.ClientID}))
                    clientType = *v;
            QString profName;
            if (auto v = fb::selectValue(s_.srv.transaction(data::DbGlobal),
                                         QStringLiteral("select PROFNAME from PROFSYS where ID = ?"),
                                         {first.profSysId});
                v && !v->isNull())
                profName = v->toString();
            QString furnName;
            if (s_.dm.furn && s_.dm.furn->active() && !s_.dm.furn->isEmpty())
                furnName = s_.dm.furn->value(QStringLiteral("FURN")).toString();
            // The workshop that makes this profile system; the last one listing it wins.
            QVariant manId;
            if (DataSet* m = s_.dm.mans; m && m->active()) {
                // The commas around both sides make the ID match as a whole: ",12," is found in
                // ",3,12,40," but not in ",3,112,".
                const QString key = u',' + QString::number(first.profSysId) + u',';
                for (int row = 0; row < m->recordCount(); ++row)
                    if ((u',' + m->valueAt(row, m->fieldByName(QStringLiteral("PSID"))).toString() + u',')
                            .contains(key))
                        manId = m->valueAt(row, m->fieldByName(QStringLiteral("ID")));
            }
            const QDateTime today(now(), QTime(0, 0));
            const QVariant ready = h.ReadyDate.isValid() ? QVariant(QDateTime(h.ReadyDate, QTime(0, 0))) : QVariant();
            // The four totals start at 0 rather than NULL; addOrderTotals receives the sums once
            // the constructions are inserted.
            fb::Statement ins(
                w.tr(), QStringLiteral("insert into OFFERS (ID, NOBILL, NONAKL, NOTEXT, ACTDATE, CLIENTID, OFFERTYPEID, "
                                       "CUSTOMERADDR, CUSTOMERTEL, ZTYPE, ZREM, ZREADYD, MENEGERNAME, CONSTRUCTNAME, "
                                       "PROFNAME, FURNNAME, COLORNAME, MANID, MANDATA, ZSUM, ZSQR, ZQTY, OE) values "
                                       "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0)"));
            // Bound by position, so these 19 values must follow the column list exactly. The ready
            // date appears twice, for ZREADYD and for MANDATA.
            const std::vector<QVariant> values{orderId,
                                               numberOrNull(h.NOBILL),
                                               number,
                                               textOrNull(h.NoText, 100),
                                               today,
                                               h.ClientID ? QVariant(h.ClientID) : QVariant(),
                                               clientType,
                                               textOrNull(h.CUSTOMERADDR, 255),
                                               textOrNull(h.CUSTOMERTEL, 100),
                                               zType,
                                               textOrNull(Edit1, 255),
                                               ready,
                                               textOrNull(h.MENEGERNAME, 100),
                                               textOrNull(h.CONSTRUCTNAME, 100),
                                               textOrNull(profName, 100),
                                               textOrNull(furnName, 100),
                                               textOrNull(first.colourText, 100),
                                               manId,
                                               ready};
            for (std::size_t i = 0; i < values.size(); ++i)
                ins.bind(int(i), values[i]);
            ins.execute();
        }
        s_.srv.LogOfferChange(int(orderId), int(grouprep.size()), BufferAppendMode ? 1 : 0, {}, joined(first.discounts),
                              {}, joined(first.markups), orderAuditName(s_.dm, s_.srv, orderId), 0.0, false);
        ConstructionTotals sums;
        for (std::size_t i = 0; i < grouprep.size(); ++i) {
            const panel::Buf& e = s_.buffer.slot(grouprep[i]);
            StoredConstruction c;
            c.orderId = orderId;
            c.model = models[i];
            c.picture = e.picture;
            for (int k = 0; k <= 8; ++k)
                c.lists[std::size_t(k)] = e.offerLists[std::size_t(k)];
            c.profSysName = e.profSysName;
            c.materials = e.materials;
            c.lastMaterial = e.lastMaterial;
            c.reportValues = e.reportValues;
            s_.store.insertConstruction(w, c);
            const ConstructionTotals t = entryTotals(e.offerLists);
            sums.sum += t.sum;
            sums.area += t.area;
            sums.quantity += t.quantity;
            sums.oe += t.oe;
        }
        // The sums cover just the positions written now, so when appending they do not include the
        // constructions the order already had.
        addOrderTotals(w, orderId, sums);
        w.commit();
        // The positions stay in the buffer: the header shows the order they went into, so that
        // they are not taken for the next customer's.
        if (s_.orderNumberSaved)
            if (const auto saved = fb::selectValue(s_.srv.transaction(data::DbOffers),
                                                   QStringLiteral("select NONAKL from OFFERS where ID = ?"), {orderId});
                saved && !saved->isNull())
                s_.orderNumberSaved(saved->toLongLong());
    } catch (const std::exception& e) {
        s_.prompt.error(QStringLiteral("Заказ не сохранен: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    // The browser's list shows the new order whatever its filter says.
    try {
        if (o.active()) {
            // The filter could hide the order from locate, so it is lifted for the search and put
            // back afterwards; the second locate finds the row again under the restored filter.
            const bool filtered = o.filtered();
            o.setFiltered(false);
            o.refresh();
            o.locate(QStringLiteral("ID"), orderId);
            // Limited to new orders of type 0: a calculation, or an order that positions were
            // appended to, keeps the date it has.
            if (s_.dm.settings().CfgReadyAuto && zType == 0 && !BufferAppendMode) {
                // The planner of the data module dates the order when its row is posted.
                o.edit();
                // The date inserted from the header is cleared first. What the field holds after
                // the post and the update is read back and handed to the form unless it is null.
                o.setValue(QStringLiteral("ZREADYD"), QVariant());
                o.post();
                s_.dm.offersApplyUpdates();
                const QVariant planned = o.value(QStringLiteral("ZREADYD"));
                if (!planned.isNull() && s_.readyDatePlanned)
                    s_.readyDatePlanned(planned.toDate());
            }
            o.setFiltered(filtered);
            o.locate(QStringLiteral("ID"), orderId);
            // Skipped while constructions have unsaved changes, so that a reload does not put
            // those edits at risk.
            if (s_.dm.constructions && s_.dm.constructions->active() && s_.dm.constructions->changeCount() == 0)
                s_.dm.constructions->refresh();
        }
    } catch (const std::exception& e) {
        // The order is committed by now, so this failure is reported without taking back the
        // success message below.
        s_.prompt.error(QString::fromUtf8(e.what()));
    }
    s_.prompt.info(QStringLiteral("Заказ сохранен."));
    return orderId;
}

} // namespace orders
