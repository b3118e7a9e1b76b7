#include "orderfileexchange.h"
#include "platform/text/savefile.h"

#include "base/prompt.h"
#include "browsercommon.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "ordersave.h"
#include "platform/fb/fb.h"
#include "platform/text/text.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

using dataset::DataSet;
using dataset::Field;

namespace orders {

namespace {

const QString kOperationDone = QStringLiteral("Операция выполнена.");

// Column name (capitals) -> Firebird type code of OFFERS.
std::map<QString, int> offersColumns(data::TRMSRV& srv) {
    std::map<QString, int> cols;
    fb::Statement s(srv.transaction(data::DbOffers),
                    QStringLiteral("select trim(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE from RDB$RELATION_FIELDS rf "
                                   "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                                   "where rf.RDB$RELATION_NAME = 'OFFERS'"));
    s.execute();
    while (s.next())
        cols[s.value(0).toString().trimmed().toUpper()] = s.value(1).toInt();
    return cols;
}

// A field's text as the file carries it, back to a value of its column; nullopt when refused.
std::optional<QVariant> columnValue(int type, const QString& text) {
    const QString t = text.trimmed();
    switch (type) {
    case 7:
    case 8:
    case 16: {
        QString digits = t;
        digits.remove(u' ').remove(QChar(0xA0));
        bool ok = false;
        const long long v = digits.toLongLong(&ok);
        if (ok)
            return QVariant(v);
        if (auto d = text::parseNumber(digits))
            return QVariant(static_cast<long long>(std::llround(*d)));
        return std::nullopt;
    }
    case 10:
    case 11:
    case 27: {
        QString digits = t;
        digits.remove(u' ').remove(QChar(0xA0));
        if (auto d = text::parseNumber(digits))
            return QVariant(*d);
        return std::nullopt;
    }
    case 12:
    case 35: {
        for (const char* f : {"dd.MM.yyyy H:mm:ss", "dd.MM.yyyy H:mm", "dd.MM.yyyy", "dd.MM.yy", "yyyy-MM-dd"}) {
            const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
            if (dt.isValid())
                return QVariant(dt);
            const QDate d = QDate::fromString(t, QString::fromLatin1(f));
            if (d.isValid())
                return QVariant(QDateTime(d, QTime(0, 0)));
        }
        return std::nullopt;
    }
    case 14:
    case 37:
        return QVariant(text);
    default:
        return std::nullopt; // blobs and the rest are not carried over
    }
}

} // namespace

QByteArray OrderFileExchange::orderFileBytes(long long orderId) {
    OrderFileData d;
    if (s_.offerPages)
        d.pages = s_.offerPages(orderId);
    for (long long id : s_.store.constructionIds(orderId))
        d.models.push_back(s_.store.model(id));
    DataSet& o = *s_.dm.offers;
    if (o.active() && (currentOrderId(o) == orderId || o.locate(QStringLiteral("ID"), orderId))) {
        d.hasFields = true;
        for (int i = 0; i < o.fieldCount(); ++i) {
            const Field& f = o.field(i);
            d.fields.emplace_back(f.name(), f.isNull() ? QString() : f.asString());
        }
    }
    return writeOrderFile(d);
}

QStringList OrderFileExchange::SaveOffersA(const QString& chosen, const std::vector<long long>& orderIds) {
    QStringList written;
    const int count = int(orderIds.size());
    for (int i = 0; i < count; ++i) {
        const QString name = orderFileName(chosen, i, count);
        try {
            const QByteArray bytes = orderFileBytes(orderIds[std::size_t(i)]);
            if (const auto reason = text::saveWholeFile(name, bytes))
                throw std::runtime_error(text::saveFailedMessage(name, *reason).toStdString());
            written << name;
        } catch (const std::exception& e) {
            s_.prompt.error(QString::fromUtf8(e.what()));
            return written;
        }
    }
    s_.prompt.info(kOperationDone);
    return written;
}

std::vector<long long> OrderFileExchange::LoadOfferA(QStringList files) {
    std::vector<long long> loaded;
    const bool todayDate = s_.prompt.question(QStringLiteral("Установить текущую дату для загруженных документов?"));
    bool newNumbers = true;
    const auto& cfg = s_.dm.settings();
    if (cfg.CfgAutoNumberOrders || cfg.CfgAutoNumberFrom)
        newNumbers = s_.prompt.question(QStringLiteral("Установить новые номера для документов?"));
    // Byte order of the names, as the user's files have always been taken.
    std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    bool yesToAll = false;
    // Files refused or failed, and those a failure left unread: the run is no success for them.
    QStringList notLoaded;
    for (qsizetype k = 0; k < files.size(); ++k) {
        const QString& file = files[k];
        OrderFileData d;
        try {
            const QFileInfo fi(file);
            if (fi.size() > kMaxOrderFileSize)
                throw EOrderFile(QStringLiteral("Файл заказа слишком велик (%1 байт).").arg(fi.size()));
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                throw EOrderFile(QStringLiteral("Не удалось открыть файл %1").arg(file));
            d = readOrderFile(f.read(kMaxOrderFileSize + 1));
        } catch (const EOrderFile& e) {
            s_.prompt.error(QFileInfo(file).fileName() + QStringLiteral(": ") + e.message());
            notLoaded << QFileInfo(file).fileName();
            continue;
        }
        if (!yesToAll) {
            if (!s_.showPages || !s_.showPages(d.pages))
                s_.prompt.error(QStringLiteral("Невозможно отобразить коммерческое предложение!"));
            const auto answer = s_.prompt.questionForAll(QStringLiteral("Загрузить этот заказ?"));
            if (answer == base::Prompt::Answer::NoToAll)
                break;
            if (answer == base::Prompt::Answer::No)
                continue;
            yesToAll = answer == base::Prompt::Answer::YesToAll;
        }
        const auto id = loadOne(d, todayDate, newNumbers);
        if (!id) {
            for (qsizetype rest = k; rest < files.size(); ++rest)
                notLoaded << QFileInfo(files[rest]).fileName();
            break;
        }
        loaded.push_back(*id);
    }
    // The new orders are listed whatever the filter says about them.
    DataSet& o = *s_.dm.offers;
    try {
        if (o.active()) {
            const long long current = loaded.empty() ? currentOrderId(o) : loaded.back();
            if (o.changeCount() == 0)
                o.refresh();
            o.setFiltered(false);
            o.setFiltered(true);
            if (current)
                o.locate(QStringLiteral("ID"), current);
            s_.dm.ds_offersDataChange();
        }
    } catch (const std::exception&) {
        // The list is read again the next time it is shown.
    }
    if (notLoaded.isEmpty())
        s_.prompt.info(kOperationDone);
    else
        s_.prompt.warning(QStringLiteral("Загружено заказов: %1.\nНе загружены файлы: %2.")
                              .arg(loaded.size())
                              .arg(notLoaded.join(QStringLiteral(", "))));
    return loaded;
}

std::optional<long long> OrderFileExchange::loadOne(const OrderFileData& d, bool todayDate, bool newNumbers) {
    const int zType = s_.viewMode ? s_.viewMode() : 0;
    const bool keepModel = s_.keepStoredModel && s_.keepStoredModel();
    try {
        const std::map<QString, int> columns = offersColumns(s_.srv);
        OffersWrite w(s_.srv);
        const long long orderId = s_.srv.GenIdOffers(QStringLiteral("offers"));
        std::set<QString> taken{QStringLiteral("ID"), QStringLiteral("ZTYPE"), QStringLiteral("CLIENTID")};
        QVariant number;
        if (newNumbers)
            if (auto n = nextOrderNumber(s_.dm, s_.srv, w)) {
                number = *n;
                taken.insert(QStringLiteral("NONAKL"));
            }
        QVariant actDate;
        if (todayDate) {
            actDate = QDateTime(s_.today ? s_.today() : QDate::currentDate(), QTime(0, 0));
            taken.insert(QStringLiteral("ACTDATE"));
        }
        // An order read in calculation mode is a calculation, with or without its field section.
        fb::execute(w.tr(),
                    QStringLiteral("insert into OFFERS (ID, NONAKL, ACTDATE, ZTYPE, ZSUM, ZSQR, ZQTY, OE) "
                                   "values (?, ?, ?, ?, 0, 0, 0, 0)"),
                    {orderId, number, actDate, zType});
        const bool recalculated = s_.recalc != nullptr;
        if (recalculated)
            for (const char* t : {"ZSUM", "ZSQR", "ZQTY", "OE"})
                taken.insert(QString::fromLatin1(t));
        ConstructionTotals sums;
        for (const QByteArray& model : d.models) {
            StoredConstruction c;
            if (recalculated) {
                c = s_.recalc->recalculate(model, orderId);
                const ConstructionTotals t = constructionTotals(c.lists);
                sums.sum += t.sum;
                sums.area += t.area;
                sums.quantity += t.quantity;
                sums.oe += t.oe;
            } else {
                c.withSideRows = false;
            }
            c.orderId = orderId;
            if (keepModel || !recalculated || c.model.isEmpty())
                c.model = model;
            s_.store.insertConstruction(w, c);
        }
        addOrderTotals(w, orderId, sums);

        QString clientName;
        QString address, phone;
        if (d.hasFields) {
            std::vector<std::pair<QString, QVariant>> sets;
            for (const auto& [name, value] : d.fields) {
                const QString upper = name.toUpper();
                if (upper == QStringLiteral("CUSTOMERNAME") || upper == QStringLiteral("_CLIENTNAME"))
                    clientName = value;
                if (upper == QStringLiteral("CUSTOMERADDR"))
                    address = value;
                if (upper == QStringLiteral("CUSTOMERTEL"))
                    phone = value;
                const auto col = columns.find(upper);
                if (col == columns.end() || taken.count(upper) || value.isEmpty() || !fb::isPlainIdentifier(upper))
                    continue;
                const auto v = columnValue(col->second, value);
                if (!v)
                    continue; // a value the column refuses is skipped
                taken.insert(upper);
                sets.emplace_back(upper, *v);
            }
            for (const auto& set : sets) {
                // One statement per field: a value the database refuses leaves the others.
                w.tolerate("order file field skipped:", [&] {
                    fb::execute(w.tr(), QStringLiteral("update OFFERS set %1 = ? where ID = ?").arg(set.first),
                                {set.second, orderId});
                });
            }
        }
        QVariant clientId = 0;
        if (!clientName.trimmed().isEmpty()) {
            if (auto v = fb::selectValue(w.tr(),
                                         QStringLiteral("select first 1 ID from CLIENTS where upper(NAME) = upper(?) "
                                                        "order by ID"),
                                         {clientName.left(100)}))
                clientId = *v;
            else {
                const long long id = s_.srv.GenIdOffers(QStringLiteral("clients"));
                fb::execute(w.tr(), QStringLiteral("insert into CLIENTS (ID, NAME, ADDR, TEL) values (?, ?, ?, ?)"),
                            {id, clientName.left(100), address.left(255), phone.left(100)});
                clientId = id;
            }
        }
        fb::execute(w.tr(), QStringLiteral("update OFFERS set CLIENTID = ? where ID = ?"), {clientId, orderId});
        // The new order passes the user's filter.
        const QString filterField = s_.dm.OffersFilterField.trimmed().toUpper();
        if (!s_.dm.OffersFilterValue.isEmpty() && columns.count(filterField) && fb::isPlainIdentifier(filterField))
            w.tolerate("filter value not set:", [&] {
                fb::execute(w.tr(), QStringLiteral("update OFFERS set %1 = ? where ID = ?").arg(filterField),
                            {s_.dm.OffersFilterValue, orderId});
            });
        s_.srv.LogOfferChange(int(orderId), int(d.models.size()), data::AuditLoadOrderFile, {}, {}, {}, {},
                              orderAuditName(s_.dm, s_.srv, orderId), 0.0, false);
        w.commit();
        return orderId;
    } catch (const std::exception& e) {
        s_.prompt.error(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

} // namespace orders
