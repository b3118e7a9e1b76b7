/*
 * Answers the datasets' yes/no questions and builds small keys and texts from values handed in by
 * the caller. Most of it is stateless; the exceptions are the three row counts, which query the
 * offers database, the status check, which resets the caller's bypass flags, and the field marks,
 * which remember the previous row. List rules compare numbers as decimal text against
 * comma-separated entries, without parsing the lists. Several filters take the decision made so
 * far and can only narrow it.
 */
#include "data/datarules.h"

#include "data/trmsrv.h"
#include "platform/fb/fb.h"

#include <array>

namespace data {

namespace {

QString withoutBlanks(QString s) {
    s.remove(u' ');
    return s;
}

// An empty list accepts everything.
bool emptyOrContains(const QString& list, long long value) {
    return list.isEmpty() || listContains(list, value);
}

long long countBy(TRMSRV& srv, int db, const char* sql, long long id) {
    // The ID is bound to the query's single "?"; a query that yields no value counts as 0.
    const auto v = fb::selectValue(srv.transaction(db), QString::fromLatin1(sql), {id});
    return v ? v->toLongLong() : 0;
}

} // namespace

namespace {

// A value's decimal text as QString::number writes it, kept on the stack: the article filter
// looks up several lists for every row.
class DecimalText {
public:
    explicit DecimalText(long long value) {
        // Negating in unsigned arithmetic keeps the smallest long long from overflowing.
        unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value);
        qsizetype at = kSize;
        // Digits are filled from the back, lowest first: -120 ends with start_ = 20 and the view
        // "-120". The loop runs at least once, so 0 gives "0".
        do {
            digits_[--at] = char16_t(u'0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            digits_[--at] = u'-';
        start_ = at;
    }
    // Points into this object, so it must not outlive it; a temporary lasts just to the end of the
    // full expression.
    QStringView view() const { return QStringView(digits_ + start_, kSize - start_); }

private:
    // The longest value takes 20 characters, sign included.
    static constexpr qsizetype kSize = 24;
    char16_t digits_[kSize];
    qsizetype start_ = kSize;
};

// Whether one of the comma-separated entries of `list` is exactly `number`.
bool hasEntry(QStringView list, QStringView number) {
    // Whole entries are compared as text: 2 is not found in "1,12", nor is 7 in "07" or in " 7".
    // An empty list is one empty entry and matches no number.
    qsizetype start = 0;
    for (;;) {
        const qsizetype comma = list.indexOf(u',', start);
        const QStringView entry = comma < 0 ? list.sliced(start) : list.sliced(start, comma - start);
        if (entry == number)
            return true;
        if (comma < 0)
            return false;
        start = comma + 1;
    }
}

bool emptyOrHas(QStringView list, long long value) {
    return list.isEmpty() || hasEntry(list, DecimalText(value).view());
}

// The first N parts of `s` between '-', those missing empty (split and resized).
template <std::size_t N> std::array<QStringView, N> dashParts(QStringView s) {
    std::array<QStringView, N> parts{};
    qsizetype start = 0;
    // With N = 3, "1,2--5" gives "1,2", "" and "5"; anything after a third dash is dropped. A
    // closing dash leaves start equal to the size, which still yields a valid empty part. The
    // parts are views into s, whose text must stay alive.
    for (std::size_t k = 0; k < N && start <= s.size(); ++k) {
        const qsizetype dash = s.indexOf(u'-', start);
        if (dash < 0) {
            parts[k] = s.sliced(start);
            break;
        }
        parts[k] = s.sliced(start, dash - start);
        start = dash + 1;
    }
    return parts;
}

} // namespace

bool listContains(const QString& list, long long value) {
    return hasEntry(list, DecimalText(value).view());
}

bool statusPermits(const std::optional<StatusFlags>& status, StatusDataSet dataSet, int kind) {
    if (!status)
        return true;
    // A column that is missing counts as 0, and values other than 1 lock nothing. This lock comes
    // first because it covers every dataset and kind of change.
    if (status->I1.value_or(0) == 1)
        return false;
    // Blocks just the delete of an order; posting to it stays possible.
    if (status->I2.value_or(0) == 1 && kind == CheckDelete && dataSet == StatusDataSet::Offers)
        return false;
    if (status->I3.value_or(0) == 1 && dataSet == StatusDataSet::Constructions)
        return false;
    return true;
}

long long statusIdToCheck(long long orderStatusId, long long currentUserStatusId) {
    return currentUserStatusId != 0 ? currentUserStatusId : orderStatusId;
}

bool passStatusCheck(bool& skipFlag, int& dataSetTag, const std::optional<StatusFlags>& status,
                     StatusDataSet dataSet, int kind) {
    // Must be read before the resets below. Both flags are cleared even if one alone was set, so
    // two bypasses set together let one change through, not two.
    const bool bypass = skipFlag || dataSetTag == 1;
    skipFlag = false;
    dataSetTag = 0;
    return bypass || statusPermits(status, dataSet, kind);
}

std::optional<QString> deleteRefusal(DeleteGuard guard, long long usage) {
    // Accessory is refused whatever the usage, even 0; the others are refused from 1 upwards.
    switch (guard) {
    case DeleteGuard::Client:
        if (usage > 0)
            return QStringLiteral("Клиент не может быть удален, так как у него есть заказы!");
        break;
    case DeleteGuard::Maker:
        if (usage > 0)
            return QStringLiteral("Монтажник не может быть удален, так как у него есть заказы!");
        break;
    case DeleteGuard::Order:
        if (usage > 0)
            return QStringLiteral(
                "Заказ не может быть удален, так как в нем есть изделия! Сначала удалите изделия.");
        break;
    case DeleteGuard::Accessory:
        return QStringLiteral("Комплектующие не удаляются из этого списка.");
    }
    return std::nullopt;
}

long long countOrdersOfClient(TRMSRV& srv, long long clientId) {
    return countBy(srv, DbOffers, "select count(*) from OFFERS where CLIENTID = ?", clientId);
}

long long countOrdersOfMaker(TRMSRV& srv, long long makerId) {
    return countBy(srv, DbOffers, "select count(*) from OFFERS where MAKERID = ?", makerId);
}

long long countConstructionsOfOrder(TRMSRV& srv, long long orderId) {
    return countBy(srv, DbOffers, "select count(*) from CONSTRUCTIONS where PID = ?", orderId);
}

QString deletedOrderLogName(const QString& noNakl, const QString& noText, const QString& clientName,
                            const QString& computerName) {
    // Empty parts keep their blanks: "15", "", "Client", "PC" give "15  Client :PC".
    return noNakl + u' ' + noText + u' ' + clientName + QStringLiteral(" :") + computerName;
}

bool needsKey(const QVariant& id) {
    if (id.isNull() || !id.isValid())
        return true;
    if (id.typeId() == QMetaType::QString && id.toString().trimmed().isEmpty())
        return true;
    bool ok = false;
    const long long v = id.toLongLong(&ok);
    // Text that is not an integer gets a new key just like 0; negative IDs are kept.
    return !ok || v == 0;
}

bool furnFilterAccepts(bool acceptedSoFar, const QString& pid, long long profileSystemId) {
    // "0" has no special meaning here, unlike in profileSystemListAccepts: it matches system 0
    // alone.
    if (pid.isEmpty())
        return acceptedSoFar;
    return acceptedSoFar && listContains(pid, profileSystemId);
}

bool profileSystemListAccepts(const QString& pid, long long profileSystemId) {
    // "0" means every system only when it is the whole text; "0,5" still rejects system 7.
    return pid.isEmpty() || pid == u"0" || listContains(pid, profileSystemId);
}

bool komplcatFilterAccepts(const QString& sPid, long long pid, long long currentFolderId,
                           long long profileSystemId) {
    // The folder must match on both paths. A list that is not empty and lacks the system ends in a
    // refusal, since the last line requires an empty list.
    if (listContains(sPid, profileSystemId))
        return pid == currentFolderId;
    return sPid.isEmpty() && pid == currentFolderId;
}

bool frstFilterAccepts(bool acceptedSoFar, const QString& constrPid, const QString& pid, int constructionKind,
                       long long profileSystemId, long long furnId) {
    // Split at the first dash: "3,4-12" means systems 3 and 4 with set 12, "-12" any system with
    // set 12, and "3,4" any set. At most 100 characters are taken after the dash.
    const qsizetype dash = pid.indexOf(u'-');
    const QString systems = dash < 0 ? pid : pid.left(dash);
    const QString furns = dash < 0 ? QString() : pid.mid(dash + 1, 100);
    return acceptedSoFar && emptyOrContains(constrPid, constructionKind) &&
           emptyOrContains(systems, profileSystemId) && emptyOrContains(furns, furnId);
}

bool articulsFilterAccepts(bool acceptedSoFar, const ArticleRow& article, const PanelChoice& choice) {
    if (!acceptedSoFar)
        return false;
    // Blanks are rare in these texts: only then is a copy made without them.
    const QString firstText =
        article.PARENT1.contains(u' ') ? withoutBlanks(article.PARENT1) : article.PARENT1;
    const QString secondText =
        article.PARENT2.contains(u' ') ? withoutBlanks(article.PARENT2) : article.PARENT2;
    const std::array<QStringView, 3> first = dashParts<3>(firstText);
    const std::array<QStringView, 4> second = dashParts<4>(secondText);
    // PARENT1 "0,1--2" lets through construction kinds 0 and 1, any lamination colour, and
    // lamination case 2 only.
    if (!emptyOrHas(first[0], choice.constructionKind) || !emptyOrHas(first[1], choice.laminationColour) ||
        !emptyOrHas(first[2], choice.laminationCase) || !emptyOrHas(second[0], choice.glassIndex))
        return false;
    // A list here needs a known glazing type: if the choice has none, the article is rejected,
    // while an empty list accepts it. The width below works the same way.
    if (!second[1].isEmpty() &&
        !(choice.glassTypeId && hasEntry(second[1], DecimalText(*choice.glassTypeId).view())))
        return false;
    if (!second[2].isEmpty() &&
        !(choice.glassWidth && hasEntry(second[2], DecimalText(*choice.glassWidth).view())))
        return false;
    if (!emptyOrHas(second[3], choice.sealColour))
        return false;
    // Only "-" stands for any system; an empty PARENTID matches none, unlike the empty lists
    // above.
    if (article.PARENTID != u"-" && !hasEntry(article.PARENTID, DecimalText(choice.profileSystemId).view()))
        return false;
    // The range is checked first because bitset::test throws for positions from 256 on, and a
    // negative kind would turn into a huge one.
    return article.PARENTTIP >= 0 && article.PARENTTIP < 256 &&
           choice.allowedKinds.test(size_t(article.PARENTTIP));
}

QString offerFilterFieldName(int offersFilterMode, const QString& indexFieldNames) {
    if (offersFilterMode == 2)
        return QStringLiteral("ZREADYD");
    // Without index fields mode 3 falls through to ACTDATE; "NO;ACTDATE" gives "NO".
    if (offersFilterMode == 3 && !indexFieldNames.isEmpty())
        return indexFieldNames.section(u';', 0, 0);
    return QStringLiteral("ACTDATE");
}

bool offerDateInRange(const QString& fieldText, QDate from, QDate to) {
    QString t = fieldText.section(u'*', 0, 0).trimmed();
    t = t.section(u' ', 0, 0); // a time of day after the date does not matter
    QDate day;
    // The first format that fits the whole text wins: "5.3.24" fails the earlier ones and is read
    // by "d.M.yy" as 1924, which the correction below turns into 2024.
    for (const char* format : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy", "d.M.yy", "yyyy-MM-dd"}) {
        day = QDate::fromString(t, QString::fromLatin1(format));
        if (day.isValid())
            break;
    }
    // The length test keeps a full "01.01.1930" (10 characters) as it is. Two-digit years from 50
    // on are read as 1950 to 1999 and stay there.
    if (day.isValid() && day.year() < 1950 && t.size() <= 8)
        day = day.addYears(100); // two-digit years are of this century
    return day.isValid() && from <= day && day <= to;
}

bool textContains(const QString& fieldText, const QString& value) {
    // An empty value is found in any text, so it filters nothing out.
    return fieldText.contains(value, Qt::CaseInsensitive);
}

QString clientAddress(const QString& city, const QString& addr, const QString& n, const QString& o) {
    QString result = city.isEmpty() ? addr : city + QStringLiteral(", ") + addr;
    // The flat is added only after a house; a flat without one is left out.
    if (!n.isEmpty()) {
        result += u' ' + n;
        if (!o.isEmpty())
            result += QStringLiteral(", кв. ") + o;
    }
    return result;
}

QString articleKindCaption(int kind) {
    // The position is the article kind (9 is "расширитель"), so inserting or reordering entries
    // would shift the captions of existing kinds.
    static const char* const captions[] = {
        "профиль рамы",
        "профиль импоста в раме",
        "профиль створки",
        "штапик створчного остекления",
        "штапик глухого остекления",
        "профиль штульпа",
        "профиль импоста в створке",
        "порог",
        "штапик сендвич-плиты створочной",
        "расширитель",
        "стойка",
        "штапик сендвич-плиты глухой",
        "штапик остекления",
        "штапик сендвич-плиты",
        "профиль импоста",
    };
    if (kind < 0 || kind >= int(std::size(captions)))
        return QStringLiteral("-");
    return QString::fromUtf8(captions[kind]);
}

long long waybillHistoryKey(int table, int item) {
    // Tables run from 0 to 3, so this range ends at 499 and never meets the later keys: table 2,
    // item 5 gives 305; table 2, item 101 gives 500 + 4 + 2 = 506.
    if (item < 100)
        return (table + 1) * 100LL + item;
    return 500 + (item - 100LL) * kWaybillHistoryTables + table;
}

std::optional<WaybillHistoryItem> waybillHistoryItem(long long rid) {
    int table = 0, item = 0;
    // Exact inverse of waybillHistoryKey, so both must change together: 305 gives table 2, item 5,
    // and 506 gives 6 % 4 = 2 and 6 / 4 + 100 = 101.
    if (rid >= 100 && rid < 500) {
        table = int(rid / 100 - 1);
        item = int(rid % 100);
    } else if (rid >= 500) {
        table = int((rid - 500) % kWaybillHistoryTables);
        item = int((rid - 500) / kWaybillHistoryTables + 100);
    } else {
        return std::nullopt;
    }
    const int g = table + 1;
    // t swaps the two lists for table 0: it gives name list 23 and description list 22, while
    // table 1 gives 27 and 28.
    const int t = g < 2 ? 1 : 0;
    return WaybillHistoryItem{5 * g + 17 + t, 5 * g + 18 - t, item, table};
}

std::optional<WaybillItemList> waybillItemList(int number) {
    if (number < kFirstWaybillItemList)
        return std::nullopt;
    // Groups count from 0: list 28 is 6 past the first, so group 1, list 1. The guard above keeps
    // the difference from going negative.
    return WaybillItemList{(number - kFirstWaybillItemList) / 5, (number - kFirstWaybillItemList) % 5};
}

const std::vector<bool>& FieldDifferences::mark(const QStringList& texts) {
    marks_.assign(size_t(texts.size()), false);
    if (!texts.isEmpty() && !saved_.isEmpty() && texts.first() == saved_.first()) {
        // Fields beyond the saved row count as changed: saved "7", "a" against "7", "b", "c" marks
        // the second and third.
        for (qsizetype i = 0; i < texts.size(); ++i)
            marks_[size_t(i)] = i >= saved_.size() || texts[i] != saved_[i];
    }
    // Saved after the comparison, so a second call with the same texts clears the marks. The
    // returned reference shows the result of the latest call.
    saved_ = texts;
    return marks_;
}

} // namespace data
