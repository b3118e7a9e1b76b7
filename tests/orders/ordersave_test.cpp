// Orders made from the offer buffer and carried in order files: a save that half-writes an order,
// numbers it wrongly, counts positions that were not ticked, or a file reader that stores part of
// a damaged file or turns a calculation into an order would each corrupt the firm's order book.
#include "constructionfile/streamcompression.h"
#include "orders/bufferwindowstate.h"
#include "orders/closehooks.h"
#include "orders/ordersave.h"
#include "orders/writeback.h"
#include "catalogue/batchswitches.h"
#include "orders/orderdeletion.h"
#include "orders/orderfileexchange.h"
#include "orders/orderprinting.h"
#include "orders/reportbufferprinter.h"
#include "reports/reportcentre.h"
#include "reports/reportvariables.h"
#include "ordersfixture.h"
#include "support/reporttexts.h"
#include "platform/text/text.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <chrono>
#include <future>
#include <thread>

using namespace orders;
using namespace orderstest;

namespace {

// Lists of a priced construction: one table row; behind it the area of a piece, pieces, quantity
// and units; the amount at row r - 1 of list 8.
std::array<QStringList, 10> pricedLists(double amount, int pieces, double area, double oe) {
    std::array<QStringList, 10> l;
    l[1] = QStringList{"Окно"};
    QStringList l7{"0", text::formatNumber(area, 3, u','), "", "", QString::number(pieces), QString::number(pieces)};
    while (l7.size() < 19)
        l7 << "";
    l7 << text::formatNumber(oe, 2, u',');
    l[7] = l7;
    l[8] = QStringList{text::formatNumber(amount, 2, u',')};
    l[0] = QStringList{"Конструкция", "DEMO 60"};
    return l;
}

// A balcony block of 2 stores 2 x 2 = 4 frame outlines (door and window) beside its quantity 2; the
// order counted the 4 outlines as its products, so that an order of a window x 4, the block x 2 and
// a door said 9 where its offer said 7. A placeholder position (outlines "0") counts nothing.
TEST(ConstructionTotals, CountTheProductsNotTheFrameOutlines) {
    struct Case {
        const char* name;
        const char* outlines;
        const char* quantity;
        long long products;
    };
    for (const Case& c : {Case{"window x 4", "4", "4", 4}, Case{"balcony block x 2", "4", "2", 2},
                          Case{"placeholder", "0", "2", 0}}) {
        SCOPED_TRACE(c.name);
        std::array<QStringList, 10> l = pricedLists(100, 1, 1.5, 2.0);
        l[7][4] = QString::fromLatin1(c.outlines); // r + 3 with r = 1
        l[7][5] = QString::fromLatin1(c.quantity); // r + 4
        EXPECT_EQ(constructionTotals(l).quantity, c.products);
        // The construction labels still take one label per frame outline.
        EXPECT_EQ(constructionTotals(l).parts, QString::fromLatin1(c.outlines).toLongLong());
    }
}

class BufferSaveTest : public OffersTest {
protected:
    void SetUp() override {
        OffersTest::SetUp();
        buffer = std::make_unique<panel::OfferBuffer>(dir.path());
        store = std::make_unique<DbConstructionStore>(*srv);
    }
    // A buffered construction with its file in the buffer folder.
    void addEntry(double amount, int pieces = 1) {
        const int k = buffer->count() + 1;
        panel::Buf& e = buffer->slot(k);
        e.used = true;
        e.picture = QImage(40, 30, QImage::Format_RGB32);
        e.picture.fill(Qt::white);
        e.offerLists = pricedLists(amount, pieces, 1.5, 2.0);
        e.profSysId = 1;
        e.profSysName = "DEMO 60";
        e.colourText = "Белый";
        e.discounts = {1, 2, 3, 4, 5, 6};
        e.markups = {0, 0, 0, 0, 0, 10};
        matlist m;
        m.materialId = 7;
        m.quantity = 2;
        m.amount = 1.5;
        m.wastePercentage = 10;
        e.materials = {m};
        e.lastMaterial = 0;
        e.reportValues[0][0] = pieces;
        e.reportValues[0][1] = amount;
        catalogue::CompressStream(QByteArray("model ") + QByteArray::number(k), e.model);
        e.fileName = QDir(dir.path()).filePath(QStringLiteral("mod%1.tmp").arg(k));
        QFile f(e.fileName);
        f.open(QIODevice::WriteOnly);
        f.write(e.model);
        buffer->setCount(k);
    }
    BufferWindowState window() {
        BufferWindowState::Services s{*dm, *srv, prompt, *buffer, *store, nullptr, {},
                                      {},  {},   {},     {},      {},     {}};
        s.header = [this] { return header; };
        s.viewMode = [this] { return viewMode; };
        s.setViewMode = [this](int m) { viewMode = m; };
        s.today = [] { return QDate(2026, 3, 2); };
        return BufferWindowState(std::move(s));
    }
    long long audit(int code) {
        return count("select count(*) from OFFERSSTAT where ZMAKE = ?", {code});
    }

    // This program saves a buffered construction as a new order while another program, logged in on
    // the same databases, has numbered and stored a new order of its own and commits it only a
    // moment later. Gives the number the other program took and this program's saved order.
    void saveBesideAnotherProgram(long long& otherNumber, std::optional<long long>& id) {
        dm->settings().CfgAutoNumberOrders = 1;
        data::TRMSRV otherSrv;
        otherSrv.DbFolderGlobal = dir.path();
        otherSrv.DbFolderOffers = dir.path();
        ASSERT_EQ(otherSrv.Login("DEMO", "demo"), 0);
        RecordingPrompt otherPrompt;
        data::TDM otherDm(otherSrv, data::TDM::Services{otherPrompt, {}, 0, 1});
        otherDm.DataModuleCreate();
        otherDm.settings().CfgAutoNumberOrders = 1;

        std::promise<void> numbered;
        std::thread other([&] {
            OffersWrite w(otherSrv);
            otherNumber = nextOrderNumber(otherDm, otherSrv, w).value_or(0);
            fb::execute(w.tr(), QStringLiteral("insert into OFFERS (ID, NONAKL, CLIENTID) values (?, ?, 1)"),
                        {1000, otherNumber});
            numbered.set_value();
            // Still storing its positions while this program saves.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            w.commit();
        });
        numbered.get_future().wait();
        addEntry(10);
        BufferWindowState w = window();
        w.FormCreate();
        id = w.SaveOfferA();
        other.join();
    }

    std::unique_ptr<panel::OfferBuffer> buffer;
    std::unique_ptr<DbConstructionStore> store;
    panel::OrderHeaderVars header{"02.03.2026", "77", "T-1", 1, QDate(2026, 3, 20), "Мария", "", "ул. Лесная", "555",
                                  "", "", "", ""};
    int viewMode = 0;
};

// Before, nothing made an order out of buffered constructions at all.
TEST_F(BufferSaveTest, OnlyTheTickedPositionBecomesAnOrderWithItsTotalsAndAudit) {
    for (double a : {100.0, 250.5, 300.0})
        addEntry(a, 2);
    BufferWindowState w = window();
    w.FormCreate();
    ASSERT_EQ(w.lines().size(), 3u);
    w.setChecked(0, false);
    w.setChecked(2, false);
    w.Edit1 = "примечание";
    const auto id = w.SaveOfferA();
    ASSERT_TRUE(id);
    EXPECT_EQ(count("select count(*) from CONSTRUCTIONS where PID = ?", {*id}), 1);
    EXPECT_EQ(count("select cast(ZSUM * 10 as integer) from OFFERS where ID = ?", {*id}), 2505);
    EXPECT_EQ(count("select ZQTY from OFFERS where ID = ?", {*id}), 2);
    EXPECT_EQ(count("select cast(ZSQR * 10 as integer) from OFFERS where ID = ?", {*id}), 30);
    EXPECT_EQ(count("select cast(OE * 10 as integer) from OFFERS where ID = ?", {*id}), 20);
    EXPECT_EQ(count("select NONAKL from OFFERS where ID = ?", {*id}), 77);
    EXPECT_EQ(count("select ZTYPE from OFFERS where ID = ?", {*id}), 0);
    EXPECT_EQ(audit(0), 1);
    EXPECT_EQ(count("select ZCONSTRID from OFFERSSTAT where ZMAKE = 0"), 1);
    const long long c = count("select ID from CONSTRUCTIONS where PID = ?", {*id});
    // Side rows: one material row (2 x 1.5 x 1.1), the two non-zero report cells.
    EXPECT_EQ(count("select cast(ZVALUE * 100 as integer) from CALCREP where PID = ?", {c}), 330);
    EXPECT_EQ(count("select count(*) from OFFERSREP where PID = ?", {c}), 2);
    // The stored lists read back as they were buffered, and the stored model is the buffer file.
    const ConstructionLists lists = store->LoadConstructionLists(c);
    EXPECT_EQ(lists[8], buffer->slot(2).offerLists[8]);
    EXPECT_EQ(store->model(c), buffer->slot(2).model);
    EXPECT_FALSE(store->picture(c).isNull());
    EXPECT_EQ(prompt.infos.last(), QStringLiteral("Заказ сохранен."));
    // The browser's dataset shows the new order as current.
    EXPECT_EQ(dm->offers->value("ID").toLongLong(), *id);
}

// Before, after "Заказ сохранен." the header still said "№ заказа 0" over the same positions, which
// then went easily into the next customer's order. The positions stay (the buffer keeps them until
// the user clears it) and the header shows the number the order got: typed, or numbered.
TEST_F(BufferSaveTest, AfterSavingTheBufferKeepsItsPositionsAndShowsTheOrdersNumber) {
    order(40);
    for (int autoNumber : {0, 1}) {
        SCOPED_TRACE(autoNumber);
        dm->settings().CfgAutoNumberOrders = quint8(autoNumber);
        buffer = std::make_unique<panel::OfferBuffer>(dir.path());
        addEntry(100);
        addEntry(200);
        BufferWindowState::Services s{*dm, *srv, prompt, *buffer, *store, nullptr, {}, {}, {}, {}, {}, {}, {}};
        s.header = [this] { return header; };
        s.viewMode = [] { return 0; };
        std::optional<long long> shown;
        s.orderNumberSaved = [&](long long n) { shown = n; };
        BufferWindowState w(std::move(s));
        w.FormCreate();
        const auto id = w.SaveOfferA();
        ASSERT_TRUE(id);
        // Typed 77; numbered, one above the largest of the book: the order of 77 saved first, 77 + 1.
        EXPECT_EQ(shown, autoNumber ? 78 : 77);
        EXPECT_EQ(count("select NONAKL from OFFERS where ID = ?", {*id}), autoNumber ? 78 : 77);
        EXPECT_EQ(buffer->count(), 2);
        EXPECT_EQ(w.lines().size(), 2u);
        EXPECT_TRUE(QFile::exists(buffer->slot(1).fileName));
    }
}

struct NumberingCase {
    const char* name;
    int autoOrders, autoFrom;
    long long expected;
};
class NumberingTest : public BufferSaveTest, public ::testing::WithParamInterface<NumberingCase> {};

// Before, numbering could take the largest number over all orders although the user works in a
// filtered series, or ignore the generator.
TEST_P(NumberingTest, NewOrderNumber) {
    const NumberingCase& p = GetParam();
    order(40);
    const long long a = order(12);
    exec("update OFFERS set ZREM = 'xabcx' where ID = ?", {a});
    exec("set generator OFFERSNO_ID to 500");
    dm->settings().CfgAutoNumberOrders = quint8(p.autoOrders);
    dm->settings().CfgAutoNumberFrom = quint8(p.autoFrom);
    dm->OffersFilterField = "ZREM";
    dm->OffersFilterValue = "abc";
    addEntry(10);
    BufferWindowState w = window();
    w.FormCreate();
    const auto id = w.SaveOfferA();
    ASSERT_TRUE(id);
    EXPECT_EQ(count("select NONAKL from OFFERS where ID = ?", {*id}), p.expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, NumberingTest,
                         ::testing::Values(NumberingCase{"Off", 0, 0, 77}, NumberingCase{"AmongFiltered", 1, 0, 13},
                                           NumberingCase{"Generator", 0, 1, 501},
                                           NumberingCase{"BothGeneratorWins", 1, 1, 501}),
                         [](const auto& i) { return std::string(i.param.name); });

// Before, the user's filter text went into the statement: a quote broke the save and "%" matched
// everything. It is a parameter now, and matched as it stands.
// Before, a construction picture stored by an older program as a bitmap behind the 8-byte length
// header was shown as nothing: the store tried JPEG and then a plain bitmap only.
TEST_F(BufferSaveTest, AnOldConstructionPictureBehindItsHeaderIsShown) {
    QImage bitmap(24, 16, QImage::Format_RGB32);
    bitmap.fill(Qt::green);
    QByteArray bmp;
    {
        QBuffer b(&bmp);
        b.open(QIODevice::WriteOnly);
        ASSERT_TRUE(bitmap.save(&b, "BMP"));
    }
    QByteArray stored;
    QDataStream header(&stored, QIODevice::WriteOnly);
    header.setByteOrder(QDataStream::LittleEndian);
    header << quint16(1) << quint16(256) << quint32(bmp.size()); // length = blob size − 8
    stored += bmp;
    exec("insert into OFFERS (ID, NONAKL, ZTYPE) values (900, 900, 0)");
    exec("insert into CONSTRUCTIONS (ID, PID, CONSTR) values (901, 900, ?)", {stored});
    const QImage shown = store->picture(901);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), QSize(24, 16));
    EXPECT_EQ(QColor(shown.pixel(5, 5)), QColor(Qt::green));
}

TEST_F(BufferSaveTest, TheFilterTextOfTheNumberingIsMatchedAsItStands) {
    order(40);
    const long long a = order(20);
    exec("update OFFERS set ZREM = ? where ID = ?", {QStringLiteral("ab'c%d"), a});
    dm->settings().CfgAutoNumberOrders = 1;
    dm->OffersFilterField = "ZREM";
    dm->OffersFilterValue = "b'c%";
    addEntry(10);
    BufferWindowState w = window();
    w.FormCreate();
    const auto id = w.SaveOfferA();
    ASSERT_TRUE(id);
    EXPECT_EQ(count("select NONAKL from OFFERS where ID = ?", {*id}), 21);
}

// Two programs saving new orders at the same moment. Before, both read the same largest number
// before either had committed, and the order book got two orders with one number.
TEST_F(BufferSaveTest, TwoProgramsSavingNewOrdersAtOnceGetDistinctNumbers) {
    order(40);
    long long otherNumber = 0;
    std::optional<long long> id;
    ASSERT_NO_FATAL_FAILURE(saveBesideAnotherProgram(otherNumber, id));
    ASSERT_TRUE(id) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(otherNumber, 41);                                               // 40 + 1
    EXPECT_EQ(count("select NONAKL from OFFERS where ID = ?", {*id}), 42);    // after the other's 41
    EXPECT_EQ(count("select count(*) from OFFERS where NONAKL = 41"), 1);
}

// The same on a new database without a single numbered order: there is no largest order to lock,
// and both programs read "no number yet" and gave number 1 twice.
TEST_F(BufferSaveTest, TwoProgramsSavingTheFirstOrdersOfAnEmptyBookGetDistinctNumbers) {
    ASSERT_EQ(count("select count(*) from OFFERS"), 0);
    long long otherNumber = 0;
    std::optional<long long> id;
    ASSERT_NO_FATAL_FAILURE(saveBesideAnotherProgram(otherNumber, id));
    ASSERT_TRUE(id) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(otherNumber, 1);                                             // none yet: 0 + 1
    EXPECT_EQ(count("select NONAKL from OFFERS where ID = ?", {*id}), 2); // after the other's 1
    EXPECT_EQ(count("select count(*) from OFFERS where NONAKL = 1"), 1);
}

// Both ways round on the empty book: whoever comes second waits for the first and numbers after it,
// also when the second one starts numbering before the first has stored anything.
TEST_F(BufferSaveTest, TheFirstOrderNumberIsHeldUntilItsOrderIsStored) {
    data::TRMSRV otherSrv;
    otherSrv.DbFolderGlobal = dir.path();
    otherSrv.DbFolderOffers = dir.path();
    ASSERT_EQ(otherSrv.Login("DEMO", "demo"), 0);
    OffersWrite first(*srv);
    lockOrderNumbers(first);
    OffersWrite second(otherSrv);
    // Held by the first: two tries 10 ms apart, then the Russian refusal.
    try {
        lockOrderNumbers(second, 2, std::chrono::milliseconds(10));
        ADD_FAILURE() << "the second program got the number of the first order too";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("другой пользователь"))) << e.what();
    }
    fb::execute(first.tr(), QStringLiteral("insert into OFFERS (ID, NONAKL, CLIENTID) values (1000, 1, 1)"));
    first.commit();
    EXPECT_NO_THROW(lockOrderNumbers(second, 2, std::chrono::milliseconds(10)));
}

// Before, a missing buffer file ended the save half-way, with the order and some positions written.
TEST_F(BufferSaveTest, AFailedSaveWritesNothing) {
    addEntry(10);
    addEntry(20);
    buffer->slot(2).model.clear();
    QFile::remove(buffer->slot(2).fileName);
    BufferWindowState w = window();
    w.FormCreate();
    EXPECT_FALSE(w.SaveOfferA());
    EXPECT_EQ(count("select count(*) from OFFERS"), 0);
    EXPECT_EQ(count("select count(*) from CONSTRUCTIONS"), 0);
    ASSERT_FALSE(prompt.errors.isEmpty());
    EXPECT_TRUE(prompt.infos.isEmpty());
}

TEST_F(BufferSaveTest, AppendingAddsToTheCurrentOrderAndCalculationModeIsRestored) {
    const long long o = order(5, 0, 0, QDate(2026, 3, 2), 1, 1, 1);
    exec("update OFFERS set ZSUM = 100 where ID = ?", {o});
    dm->offers->refresh();
    ASSERT_TRUE(dm->offers->locate("ID", o));
    addEntry(50);
    BufferWindowState w = window();
    w.FormCreate();
    w.BufferAppendMode = true;
    ASSERT_EQ(w.SaveOfferA(), o);
    EXPECT_EQ(count("select count(*) from OFFERS"), 1);
    EXPECT_EQ(count("select cast(ZSUM as integer) from OFFERS where ID = ?", {o}), 150);
    EXPECT_EQ(count("select ZQTY from OFFERS where ID = ?", {o}), 2);
    EXPECT_EQ(audit(1), 1);
    // "Сохранить в просчеты" writes a calculation and leaves the browser's mode as it was.
    BufferWindowState w2 = window();
    w2.FormCreate();
    const auto calc = w2.SaveToCalcA();
    ASSERT_TRUE(calc);
    EXPECT_EQ(count("select ZTYPE from OFFERS where ID = ?", {*calc}), 1);
    EXPECT_EQ(viewMode, 0);
}

TEST_F(BufferSaveTest, DeletingAPositionKeepsTheOthersInOrderWithTheirTicks) {
    for (double a : {1.0, 2.0, 3.0})
        addEntry(a);
    const QString secondFile = buffer->slot(2).fileName;
    BufferWindowState w = window();
    w.FormCreate();
    w.setChecked(1, false);
    w.ChPosA(1);
    ASSERT_TRUE(w.DeleteCurrA());
    EXPECT_EQ(prompt.questions.last(), QStringLiteral("Удалить позицию?"));
    ASSERT_EQ(w.lines().size(), 2u);
    EXPECT_EQ(w.lines()[1].text, QStringLiteral("Конструкция 2"));
    EXPECT_TRUE(w.lines()[0].checked);
    EXPECT_TRUE(w.lines()[1].checked);
    EXPECT_EQ(buffer->count(), 2);
    EXPECT_EQ(buffer->slot(2).offerLists[8], QStringList{"3,00"});
    EXPECT_FALSE(QFile::exists(secondFile));
    EXPECT_EQ(w.currentLine(), 1);
    // The last line: the new last line is selected; the only line: nothing.
    ASSERT_TRUE(w.DeleteCurrA());
    EXPECT_EQ(w.currentLine(), 0);
    ASSERT_TRUE(w.DeleteCurrA());
    EXPECT_EQ(w.currentLine(), -1);
    EXPECT_TRUE(w.preview().isNull());
}

TEST_F(BufferSaveTest, TotalPriceInTheAdditionalCurrency) {
    addEntry(100);
    addEntry(50);
    struct Case {
        BufferRate rate;
        std::optional<double> shown;
        QString message;
    };
    for (const Case& c : {Case{{2, true, {}}, 300.0, "Цена заказа: 300,00"},
                          Case{{4, false, {}}, 37.5, "Цена заказа: 37,50"},
                          Case{{0, true, {}}, 0.0, "Цена заказа: 0,00"}, Case{{0, false, {}}, std::nullopt, ""},
                          // The sum names its currency: (100 + 50) x 2 = 300 dollars.
                          Case{{2, true, QStringLiteral("$")}, 300.0, "Цена заказа: 300,00 $"}}) {
        SCOPED_TRACE(c.message.toStdString());
        BufferWindowState::Services s{*dm, *srv, prompt, *buffer, *store, nullptr, {},
                                      {},  {},   {},     {},      {},     {}};
        s.rate = [&] { return c.rate; };
        BufferWindowState w(std::move(s));
        w.FormCreate();
        prompt.infos.clear();
        EXPECT_EQ(w.Button1Click(), c.shown);
        if (c.shown) {
            EXPECT_EQ(prompt.infos.last(), c.message);
        }
    }
    EXPECT_TRUE(prompt.warnings.contains("Курс равен нулю!"));
    EXPECT_TRUE(prompt.errors.contains("Неверный курс!"));
}

// ---------------------------------------------------------------------------------------------
// Order files

// Recalculates by reading the lists back out of the test's model text.
class ListsFromModel : public ConstructionRecalculator {
public:
    int runs = 0;
    StoredConstruction recalculate(const QByteArray& model, long long orderId) override {
        ++runs;
        StoredConstruction c;
        c.orderId = orderId;
        const double amount = catalogue::InflateOrPlain(model).split(' ').last().toDouble() * 100;
        const auto l = pricedLists(amount, 1, 1.5, 2.0);
        for (int k = 0; k <= 8; ++k)
            c.lists[std::size_t(k)] = l[std::size_t(k)];
        c.picture = QImage(10, 10, QImage::Format_RGB32);
        c.picture.fill(Qt::white);
        c.profSysName = "DEMO 60";
        return c;
    }
};

class OrderFileTest : public BufferSaveTest {
protected:
    OrderFileExchange exchange(ConstructionRecalculator* recalc) {
        OrderFileExchange::Services s{*dm, *srv, prompt, *store, {}, {}, nullptr, {}, {}, {}};
        s.offerPages = [](long long) { return QByteArray("pages"); };
        s.showPages = [this](const QByteArray& p) {
            shownPages << p;
            return true;
        };
        s.recalc = recalc;
        s.viewMode = [this] { return viewMode; };
        s.today = [] { return QDate(2026, 4, 1); };
        return OrderFileExchange(std::move(s));
    }
    QList<QByteArray> shownPages;
    ListsFromModel recalc;
};

TEST_F(OrderFileTest, SeveralOrdersGetNumberedFileNames) {
    EXPECT_EQ(orderFileName("/t/x.rmo", 0, 1), QStringLiteral("/t/x.rmo"));
    EXPECT_EQ(orderFileName("/t/x.rmo", 0, 3), QStringLiteral("/t/x-0001.rmo"));
    EXPECT_EQ(orderFileName("/t/x.rmo", 2, 3), QStringLiteral("/t/x-0003.rmo"));
}

// Before, a damaged length made the reader allocate what the file did not hold, and a file cut
// short still created an order with part of its constructions.
TEST_F(OrderFileTest, DamagedFilesAreRefusedAndWriteNothing) {
    addEntry(1);
    addEntry(2);
    BufferWindowState w = window();
    w.FormCreate();
    const auto id = w.SaveOfferA();
    ASSERT_TRUE(id);
    ASSERT_TRUE(dm->offers->locate("ID", *id));
    const QByteArray good = exchange(&recalc).orderFileBytes(*id);
    const long long orders = count("select count(*) from OFFERS");
    QByteArray huge = good;
    huge[0] = char(0xFF);
    huge[1] = char(0xFF);
    huge[2] = char(0xFF);
    huge[3] = char(0x7F);
    QByteArray negative = good;
    negative[3] = char(0x80);
    for (const QByteArray& bad : {good.left(good.size() - 3), good.left(10), huge, negative}) {
        const QString f = QDir(dir.path()).filePath("bad.rmo");
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bad);
        file.close();
        prompt.errors.clear();
        EXPECT_TRUE(exchange(&recalc).LoadOfferA({f}).empty());
        EXPECT_EQ(prompt.errors.size(), 1);
        EXPECT_EQ(count("select count(*) from OFFERS"), orders);
    }
    EXPECT_EQ(recalc.runs, 0);
}

// Before, bytes after the order's fields refused a whole order file that holds everything the order
// needs; they are now left unread (and logged), and the order comes in as from the file without them.
TEST_F(OrderFileTest, BytesAfterTheOrdersFieldsAreIgnored) {
    addEntry(1);
    addEntry(2);
    BufferWindowState w = window();
    w.FormCreate();
    const auto id = w.SaveOfferA();
    ASSERT_TRUE(id);
    ASSERT_TRUE(dm->offers->locate("ID", *id));
    const QByteArray good = exchange(&recalc).orderFileBytes(*id);
    const OrderFileData plain = readOrderFile(good);
    ASSERT_TRUE(plain.hasFields);
    for (const QByteArray& tail : {QByteArray("x"), QByteArray("\0\0\0\0\x05\0\0\0abc", 11)}) {
        SCOPED_TRACE(tail.size());
        const OrderFileData d = readOrderFile(good + tail);
        EXPECT_EQ(d.pages, plain.pages);
        EXPECT_EQ(d.models, plain.models);
        EXPECT_EQ(d.fields, plain.fields);
    }
    const long long orders = count("select count(*) from OFFERS");
    const QString f = QDir(dir.path()).filePath("tail.rmo");
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(good + "x");
    file.close();
    prompt.errors.clear();
    EXPECT_EQ(exchange(&recalc).LoadOfferA({f}).size(), 1u);
    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(count("select count(*) from OFFERS"), orders + 1);
}

// Before, the field section decided the type, so a file without it read in calculation mode
// became an order.
// Before, the reason of a damaged file came out as Latin-1 mojibake ("Ñ\x87Ð¸Ñ\x81Ð»Ð¾"), and
// "Загрузить" ended with "Операция выполнена." although files were refused.
TEST_F(OrderFileTest, RefusedFilesAreNamedInRussianAndTheRunIsNoSuccess) {
    OrderFileData d;
    d.models = {QByteArray("model 1")};
    const QByteArray good = writeOrderFile(d);
    // The pages' length (0) and nothing more: the count of constructions is cut off.
    const QByteArray cut("\0\0\0\0", 4);
    struct Case {
        const char* name;
        std::vector<std::pair<QString, QByteArray>> files;
        std::size_t loaded;
        QString warning; // empty: the run is a success
    };
    const Case cases[] = {
        {"one damaged, one good", {{"a.rmo", cut}, {"b.rmo", good}}, 1,
         QStringLiteral("Загружено заказов: 1.\nНе загружены файлы: a.rmo.")},
        {"every file damaged", {{"a.rmo", cut}, {"c.rmo", good.left(6)}}, 0,
         QStringLiteral("Загружено заказов: 0.\nНе загружены файлы: a.rmo, c.rmo.")},
        {"all good", {{"b.rmo", good}}, 1, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList files;
        for (const auto& [name, bytes] : c.files) {
            files << QDir(dir.path()).filePath(name);
            QFile file(files.last());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        prompt.errors.clear();
        prompt.infos.clear();
        prompt.warnings.clear();
        EXPECT_EQ(exchange(&recalc).LoadOfferA(files).size(), c.loaded);
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(prompt.warnings.isEmpty());
            EXPECT_TRUE(prompt.infos.contains(QStringLiteral("Операция выполнена.")));
            continue;
        }
        EXPECT_FALSE(prompt.infos.contains(QStringLiteral("Операция выполнена.")));
        EXPECT_EQ(prompt.warnings, QStringList{c.warning});
        ASSERT_FALSE(prompt.errors.isEmpty());
        EXPECT_EQ(prompt.errors.front(),
                  QStringLiteral("a.rmo: Файл заказа повреждён или обрезан (число конструкций)."));
    }
}

TEST_F(OrderFileTest, ReadInCalculationModeIsACalculationAndTheClientIsFoundOrMade) {
    struct Case {
        const char* name;
        bool fields;
        QString client;
        long long clientsAfter;
    };
    for (const Case& c : {Case{"no fields", false, "", 1}, Case{"known client", true, "петренко иван", 1},
                          Case{"new client", true, "Новый Клиент", 2}}) {
        SCOPED_TRACE(c.name);
        OrderFileData d;
        d.models = {QByteArray("model 1")};
        d.hasFields = c.fields;
        if (c.fields)
            d.fields = {{"ID", "999"}, {"NONAKL", "31"}, {"CUSTOMERNAME", c.client}, {"CUSTOMERTEL", "777"},
                        {"ZREM", "из файла"}, {"ACTDATE", "05.02.2026"}, {"ZSUM", "1,00"}};
        const QString f = QDir(dir.path()).filePath("one.rmo");
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(writeOrderFile(d));
        file.close();
        viewMode = 1;
        const auto ids = exchange(&recalc).LoadOfferA({f});
        ASSERT_EQ(ids.size(), 1u);
        const long long id = ids[0];
        EXPECT_NE(id, 999);
        EXPECT_EQ(count("select ZTYPE from OFFERS where ID = ?", {id}), 1);
        EXPECT_EQ(count("select count(*) from CLIENTS"), c.clientsAfter);
        if (c.fields) {
            EXPECT_EQ(count("select NONAKL from OFFERS where ID = ?", {id}), 31);
            EXPECT_EQ(count("select CLIENTID from OFFERS where ID = ?", {id}),
                      count("select ID from CLIENTS where upper(NAME) = upper(?)", {c.client}));
            // Totals are those of the recalculated construction, not the file's.
            EXPECT_EQ(count("select cast(ZSUM as integer) from OFFERS where ID = ?", {id}), 100);
        } else {
            EXPECT_EQ(count("select CLIENTID from OFFERS where ID = ?", {id}), 0);
        }
        EXPECT_EQ(count("select count(*) from OFFERSSTAT where ZMAKE = -1 and ZOFFERSID = ?", {id}), 1);
    }
}

TEST_F(OrderFileTest, AnswersPerFileAndForAll) {
    struct AllPrompt : RecordingPrompt {
        std::vector<Answer> answers;
        Answer questionForAll(const QString& m) override {
            questions << m;
            Answer a = answers.front();
            answers.erase(answers.begin());
            return a;
        }
    };
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        OrderFileData d;
        d.models = {QByteArray("model 2")};
        files << QDir(dir.path()).filePath(QStringLiteral("f%1.rmo").arg(i));
        QFile file(files.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(writeOrderFile(d));
    }
    using A = base::Prompt::Answer;
    struct Case {
        std::vector<A> answers;
        std::size_t loaded;
        int previews;
    };
    for (const Case& c : {Case{{A::No, A::YesToAll}, 2, 2}, Case{{A::Yes, A::NoToAll}, 1, 2}}) {
        AllPrompt p;
        p.answers = c.answers;
        OrderFileExchange::Services s{*dm, *srv, p, *store, {}, {}, nullptr, {}, {}, {}};
        int previews = 0;
        s.showPages = [&](const QByteArray&) {
            ++previews;
            return false;
        };
        s.recalc = &recalc;
        OrderFileExchange x(std::move(s));
        EXPECT_EQ(x.LoadOfferA(files).size(), c.loaded);
        EXPECT_EQ(previews, c.previews);
        EXPECT_TRUE(p.errors.contains("Невозможно отобразить коммерческое предложение!"));
    }
}

// ---------------------------------------------------------------------------------------------
// The write-back and the close hooks

// Before, a written-back construction could leave the order's sums counting its old amount.
TEST_F(BufferSaveTest, WritingBackTheSecondConstructionCorrectsTheOrderByTheDifference) {
    addEntry(100, 1);
    addEntry(200, 1);
    BufferWindowState w = window();
    w.FormCreate();
    const auto id = w.SaveOfferA();
    ASSERT_TRUE(id);
    exec("update OFFERS set PROFNAME = 'keep' where ID = ?", {*id});
    const long long second = count("select max(ID) from CONSTRUCTIONS where PID = ?", {*id});
    WriteBackInput in;
    in.orderId = *id;
    in.constructionId = second;
    const auto l = pricedLists(350, 2, 1.5, 2.0);
    for (int k = 0; k <= 8; ++k)
        in.construction.lists[std::size_t(k)] = l[std::size_t(k)];
    in.construction.model = "new model";
    in.addedPieces = 2;
    in.auditName = "x :PC1";
    writeBackConstruction(*srv, *store, in);
    EXPECT_EQ(count("select cast(ZSUM as integer) from OFFERS where ID = ?", {*id}), 450);
    EXPECT_EQ(count("select ZQTY from OFFERS where ID = ?", {*id}), 3);
    EXPECT_EQ(count("select count(*) from OFFERS where ID = ? and PROFNAME = 'keep'", {*id}), 1);
    EXPECT_EQ(store->model(second), QByteArray("new model"));
    EXPECT_EQ(count("select count(*) from OFFERSSTAT where ZMAKE = 2 and ZCONSTRID = ?", {second}), 1);
    // A recalculation run that reset the sums takes nothing stored off.
    exec("update OFFERS set ZSUM = 0, ZQTY = 0 where ID = ?", {*id});
    in.rebuildTotals = true;
    writeBackConstruction(*srv, *store, in);
    EXPECT_EQ(count("select cast(ZSUM as integer) from OFFERS where ID = ?", {*id}), 350);
}

TEST_F(BufferSaveTest, StoredTotalsAreThoseOfTheFullListsWhereverTheListsAreKept) {
    addEntry(100, 1);
    addEntry(200, 3);
    BufferWindowState w = window();
    w.FormCreate();
    const auto id = w.SaveOfferA();
    ASSERT_TRUE(id);
    const long long second = count("select max(ID) from CONSTRUCTIONS where PID = ?", {*id});
    // An older row keeps lists 7 and 8 in the line table and has no columns of its own for them.
    exec("update CONSTRUCTIONS set C7 = null, C8 = null where ID = ?", {second});
    const auto old = pricedLists(250, 4, 2.5, 3.0);
    long long row = 1000;
    for (int cn : {7, 8})
        for (const QString& v : old[std::size_t(cn)])
            exec("insert into TABLES (ID, PID, CN, ZVALUE) values (?, ?, ?, ?)", {++row, second, cn, v + ";"});
    ConstructionTotals full;
    for (long long c : store->constructionIds(*id)) {
        const ConstructionTotals one = constructionTotals(store->LoadConstructionLists(c));
        const ConstructionTotals stored = store->storedTotals(c);
        EXPECT_DOUBLE_EQ(stored.sum, one.sum) << c;
        EXPECT_DOUBLE_EQ(stored.area, one.area) << c;
        EXPECT_EQ(stored.quantity, one.quantity) << c;
        EXPECT_DOUBLE_EQ(stored.oe, one.oe) << c;
        full.sum += one.sum;
        full.area += one.area;
        full.quantity += one.quantity;
        full.oe += one.oe;
    }
    EXPECT_DOUBLE_EQ(full.sum, 350);
    EXPECT_EQ(full.quantity, 5);
    const ConstructionTotals order = store->orderTotals(*id);
    EXPECT_DOUBLE_EQ(order.sum, full.sum);
    EXPECT_DOUBLE_EQ(order.area, full.area);
    EXPECT_EQ(order.quantity, full.quantity);
    EXPECT_DOUBLE_EQ(order.oe, full.oe);
}

TEST(CloseHooks, PositionTextsByPiecesIdAndRow) {
    BatchCounters c;
    struct Step {
        int quantity;
        QString text;
    };
    for (const Step& s : {Step{2, "1-2 из 3"}, Step{1, "3 из 3"}}) {
        ClosedConstruction k;
        k.quantity = s.quantity;
        k.height = 1000;
        k.width = 1000;
        countClosedConstruction(c, k);
        EXPECT_EQ(positionText(PositionLabel::Range, c, 3, 0, 0, 0), s.text);
    }
    EXPECT_EQ(positionText(PositionLabel::Id, c, 3, 5012, 0, 0), QStringLiteral("5012"));
    EXPECT_EQ(positionText(PositionLabel::RecNo, c, 3, 0, 2, 4), QStringLiteral("2 из 4"));
}

TEST(CloseHooks, PlaceholdersCountNothingAndBalconyBlocksCountOnce) {
    struct Case {
        const char* name;
        ClosedConstruction k;
        int pieces;
        double oe;
    };
    ClosedConstruction placeholder;
    placeholder.quantity = 2;
    placeholder.height = 1;
    placeholder.width = 3;
    placeholder.oe = 1.5;
    ClosedConstruction produced = placeholder;
    produced.productionFlag = true;
    ClosedConstruction balcony;
    balcony.quantity = 2;
    balcony.modelType = 3;
    balcony.leftWindow = balcony.rightWindow = true;
    balcony.height = balcony.width = 2000;
    for (const Case& c : {Case{"placeholder", placeholder, 0, 0}, Case{"in production", produced, 2, 1.5},
                          Case{"balcony block", balcony, 2, 0}}) {
        SCOPED_TRACE(c.name);
        BatchCounters counters;
        countClosedConstruction(counters, c.k);
        EXPECT_EQ(counters.ProductCounter, c.pieces);
        EXPECT_EQ(counters.AddedPieces, c.pieces);
        EXPECT_DOUBLE_EQ(counters.OECounter, c.oe);
    }
}

// An order of a two-sash window x 4, a balcony block x 2 with its left window and a door x 1 is
// 4 + 2 + 1 = 7 products, as its offer, item sheet and waybill count them; before, the block
// added its window again (2 more) and the calculation printout and the order's count said 9.
TEST(CloseHooks, AnOrderWithABalconyBlockCountsItsProducts) {
    struct Close {
        const char* name;
        int quantity, modelType;
        bool left;
        const char* position; // of 7
    };
    BatchCounters c;
    for (const Close& k : {Close{"window", 4, 0, false, "1-4 из 7"}, Close{"balcony block", 2, 3, true, "5-6 из 7"},
                           Close{"door", 1, 0, false, "7 из 7"}}) {
        SCOPED_TRACE(k.name);
        ClosedConstruction closed;
        closed.quantity = k.quantity;
        closed.modelType = k.modelType;
        closed.leftWindow = k.left;
        closed.height = closed.width = 1400;
        countClosedConstruction(c, closed);
        EXPECT_EQ(c.AddedPieces, k.quantity);
        EXPECT_EQ(positionText(PositionLabel::Range, c, 7, 0, 0, 0), QString::fromUtf8(k.position));
    }
    EXPECT_EQ(c.ProductCounter, 7);
}

TEST(CloseHooks, MaterialsMergeByNameAndSortById) {
    std::vector<matlist> table;
    auto item = [](int id, const char* name, double qty, double amount, double divisor) {
        matlist m;
        m.materialId = id;
        m.name = QString::fromUtf8(name);
        m.quantity = qty;
        m.amount = amount;
        m.divisor = divisor;
        return m;
    };
    collectMaterials(table, {item(9, "Профиль", 2, 3, 1), item(4, "Стекло", 1, 2, 2), item(5, "Пусто", 1, 0, 1)});
    collectMaterials(table, {item(9, "Профиль", 1, 1, 1)});
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].materialId, 4);
    EXPECT_DOUBLE_EQ(table[0].amount, 1);
    EXPECT_DOUBLE_EQ(table[0].divisor, 1);
    EXPECT_DOUBLE_EQ(table[1].amount, 7);
}

// ---------------------------------------------------------------------------------------------
// The close sequence every freed panel runs

// A panel being freed: it prices into the edit slot what the test gives it.
class FakeClosingPanel : public panel::ClosingPanel {
public:
    explicit FakeClosingPanel(panel::OfferBuffer& buffer) : buffer_(buffer) {}
    Facts f;
    QString position;
    QDate ready;
    int offers = 0;
    bool barsMarked = false;
    std::vector<matlist> materials;
    std::vector<QString> components;
    std::array<QStringList, 10> priced = pricedLists(500, 1, 1.5, 2.0);

    Facts facts() const override { return f; }
    void setPositionText(const QString& t) override { position = t; }
    void setReadyDate(const QDate& d) override { ready = d; }
    void offerIntoEditSlot() override {
        ++offers;
        panel::Buf& e = buffer_.slot(panel::kOrderEditSlot);
        e = panel::Buf{};
        e.used = true;
        e.offerLists = priced;
        e.model = "recalculated";
        e.profSysName = "DEMO 60";
        e.picture = QImage(20, 20, QImage::Format_RGB32);
        e.picture.fill(Qt::blue);
    }
    QByteArray model = "panel model";
    QByteArray storedModel() const override { return model; }
    std::vector<matlist> totalMaterials() const override { return materials; }
    std::vector<QString> componentNames() const override { return components; }
    void addFixComponent(int) override {}
    void markAllCellsWithBars() override { barsMarked = true; }
    std::array<int, 6> discounts() const override { return {1, 2, 3, 4, 5, 6}; }
    std::array<int, 6> markups() const override { return {}; }
    std::array<int, 6> loadedMarkups() const override { return {}; }
    QString profileSystemName() const override { return "DEMO 60"; }
    QString hardwareName() const override { return "DEMO"; }
    QString colourText() const override { return "Белый"; }

private:
    panel::OfferBuffer& buffer_;
};

class CloseHooksTest : public BufferSaveTest {
protected:
    void SetUp() override {
        BufferSaveTest::SetUp();
        addEntry(100, 1);
        addEntry(200, 1);
        BufferWindowState w = window();
        w.FormCreate();
        orderId = *w.SaveOfferA();
        second = count("select max(ID) from CONSTRUCTIONS where PID = ?", {orderId});
        prompt.infos.clear();
        prompt.questions.clear();
    }
    PanelCloseHooks hooks() {
        PanelCloseHooks::Services s{batch, counters, prompt, *buffer, nullptr, nullptr, {}, {}, {}, {}};
        s.srv = srv.get();
        s.store = store.get();
        s.order = [this] { return ClosingOrder{orderId, second, 2, 2, {}}; };
        s.auditName = [](long long) { return QStringLiteral("77 T-1 :PC1"); };
        return PanelCloseHooks(std::move(s));
    }
    long long sum() { return count("select cast(ZSUM as integer) from OFFERS where ID = ?", {orderId}); }

    catalogue::BatchState batch;
    BatchCounters counters;
    long long orderId = 0, second = 0;
};

// Before, closing a panel counted nothing and never asked about the order: edits were lost.
TEST_F(CloseHooksTest, AnOrderConstructionIsWrittenBackOnlyWhenTheUserSaysYes) {
    const QByteArray stored = store->model(second);
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        FakeClosingPanel p(*buffer);
        p.f.quantity = 1;
        prompt.answer = yes;
        prompt.questions.clear();
        batch = {};
        catalogue::SetSwitch(batch, catalogue::BatchSwitch::EditingOrderConstruction);
        PanelCloseHooks h = hooks();
        h.close(p);
        EXPECT_EQ(prompt.questions, QStringList{"Сохранить изменения в заказе?"});
        EXPECT_EQ(p.offers, yes ? 1 : 0);
        EXPECT_EQ(sum(), yes ? 600 : 300);
        EXPECT_EQ(store->model(second), yes ? QByteArray("recalculated") : stored);
        EXPECT_EQ(audit(2), yes ? 1 : 0);
        EXPECT_EQ(prompt.infos.contains("Изменения сохранены!"), yes);
    }
    EXPECT_EQ(counters.ProductCounter, 2); // both closes counted, whatever the answer
}

// Before, "Сохранить изменения в заказе?" came also for a construction closed as it was read, and
// a Yes stored it again with a new audit row. Only a changed construction is asked about; the
// writer's stamp and the panel's picture size are no change, and a fixed price always asks.
TEST_F(CloseHooksTest, OnlyAChangedOrderConstructionIsAskedAbout) {
    // Magic, header section (count, version, separator, firm, build, update), picture section
    // (count, width, height), then the body from the model's scale on.
    const auto file = [](const char* build, const char* width, const char* body) {
        return QByteArray("RAMOSET MODEL FILE\r\n5\r\n1.0\r\n.\r\n0\r\n") + build + "\r\nN/A\r\n3\r\n" + width +
               "\r\n" + width + "\r\n" + body;
    };
    const QByteArray read = file("424", "0", "8.75\r\n15\r\n1\r\n");
    QByteArray compressed;
    catalogue::CompressStream(read, compressed);
    struct Case {
        const char* name;
        QByteArray closed;
        bool fixedPrice;
        bool asked;
    } cases[] = {
        {"SameBytes", compressed, false, false},
        {"OtherWriterAndPictureSize", file("0", "490", "8.75\r\n15\r\n1\r\n"), false, false},
        {"OtherScale", file("424", "0", "9.5\r\n15\r\n1\r\n"), false, true},
        {"OtherBody", file("424", "0", "8.75\r\n15\r\n2\r\n"), false, true},
        {"FixedPriceUnchanged", compressed, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClosingPanel p(*buffer);
        p.model = c.closed;
        prompt.answer = false;
        prompt.questions.clear();
        batch = {};
        catalogue::SetSwitch(batch, catalogue::BatchSwitch::EditingOrderConstruction);
        batch.FixedPriceEdit = c.fixedPrice;
        PanelCloseHooks::Services s{batch, counters, prompt, *buffer, srv.get(), store.get(), {}, {}, {}, {}};
        s.order = [&] { return ClosingOrder{orderId, second, 2, 2, compressed}; };
        PanelCloseHooks h(std::move(s));
        h.close(p);
        EXPECT_EQ(prompt.questions, c.asked ? QStringList{"Сохранить изменения в заказе?"} : QStringList{});
        EXPECT_EQ(p.offers, 0);
        EXPECT_EQ(sum(), 300);
        EXPECT_EQ(audit(2), 0);
    }
}

// Before, a panel closed from the user's own catalogue could touch the current order.
TEST_F(CloseHooksTest, TheUsersOwnConstructionIsOnlyCounted) {
    FakeClosingPanel p(*buffer);
    p.f.quantity = 3;
    p.f.pieceArea = 1.5;
    p.f.oe = 2;
    hooks().close(p);
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_EQ(p.offers, 0);
    EXPECT_EQ(sum(), 300);
    EXPECT_EQ(counters.ProductCounter, 3);
    EXPECT_DOUBLE_EQ(counters.AreaCounter, 4.5);
    EXPECT_DOUBLE_EQ(counters.OECounter, 2);
}

// Before, a reading run (exports, waybills, reports) could store its recalculation into the order.
TEST_F(CloseHooksTest, ReadingRunsRecalculateWithoutAskingAndNeverWriteBack) {
    using catalogue::BatchSwitch;
    for (BatchSwitch run : {BatchSwitch::BatchNoWriteBack, BatchSwitch::BatchReadOnlyRun, BatchSwitch::BatchWaybill,
                            BatchSwitch::BatchCollectMaterials}) {
        SCOPED_TRACE(catalogue::BatchSwitchName(run));
        batch = {};
        counters = {};
        catalogue::SetSwitches(batch, {BatchSwitch::EditingOrderConstruction, BatchSwitch::BatchHeadless, run});
        FakeClosingPanel p(*buffer);
        matlist m;
        m.materialId = 3;
        m.name = "Профиль";
        m.quantity = 1;
        m.amount = 2;
        m.divisor = 1;
        p.materials = {m};
        hooks().close(p);
        EXPECT_TRUE(prompt.questions.isEmpty());
        EXPECT_EQ(p.offers, 1);
        EXPECT_EQ(sum(), 300);
        EXPECT_EQ(audit(2), 0);
        EXPECT_EQ(counters.OrderMaterialTable.size(), run == BatchSwitch::BatchCollectMaterials ? 1u : 0u);
    }
}

// Before, every construction read for production or an export was calculated twice: once as its
// panel was freed (what the reader takes) and again by the close hook pricing it into the order's
// edit slot, which a reading run never uses. A reading run whose calculation nobody takes still
// prices it.
TEST_F(CloseHooksTest, AReadWhoseCalculationWasTakenIsNotPricedASecondTime) {
    using catalogue::BatchSwitch;
    for (const bool production : {true, false}) {
        SCOPED_TRACE(production ? "taken" : "not taken");
        batch = {};
        counters = {};
        catalogue::SetSwitches(batch, {BatchSwitch::EditingOrderConstruction, BatchSwitch::BatchHeadless,
                                       BatchSwitch::BatchReadOnlyRun});
        PanelCloseHooks::Services s{batch, counters, prompt, *buffer, srv.get(), store.get(), {}, {}, {}, {}};
        s.order = [this] { return ClosingOrder{orderId, second, 2, 2, {}}; };
        s.calculationTaken = [production] { return production; };
        PanelCloseHooks withProduction(std::move(s));
        FakeClosingPanel p(*buffer);
        p.f.quantity = 2;
        withProduction.close(p);
        EXPECT_EQ(p.offers, production ? 0 : 1);
        EXPECT_EQ(sum(), 300); // never written back either way
        EXPECT_EQ(counters.ProductCounter, 2); // still counted: two pieces
    }
}

// Before, the numbering and ready date runs had no hook to give each construction its text and date.
TEST_F(CloseHooksTest, NumberingRunLabelsByPiecesAndStoresOnlyTheModel) {
    using catalogue::BatchSwitch;
    PanelCloseHooks h = hooks();
    h.BatchPositionTotal = 4;
    h.BatchReadyDate = QDate(2026, 4, 1);
    QStringList texts;
    for (int quantity : {3, 1}) {
        batch = {};
        catalogue::SetSwitches(batch, {BatchSwitch::EditingOrderConstruction, BatchSwitch::BatchHeadless,
                                       BatchSwitch::BatchPositionRangeLabel, BatchSwitch::BatchKeepCalculation,
                                       BatchSwitch::BatchSetReadyDate});
        FakeClosingPanel p(*buffer);
        p.f.quantity = quantity;
        p.f.height = p.f.width = 1000;
        h.close(p);
        texts << p.position;
        EXPECT_EQ(p.ready, QDate(2026, 4, 1));
        EXPECT_EQ(p.offers, 0); // no recalculation of the offer
    }
    EXPECT_EQ(texts, (QStringList{"1-3 из 4", "4 из 4"}));
    EXPECT_EQ(store->model(second), QByteArray("panel model"));
    EXPECT_EQ(sum(), 300);
}

TEST_F(CloseHooksTest, AFailedLoadCountsNothingAndGlazingBarComponentsMarkTheCells) {
    FakeClosingPanel failed(*buffer);
    failed.components = {"Шпросс 8 мм"};
    batch.flags.ModelLoadFailed = true;
    hooks().close(failed);
    EXPECT_EQ(counters.ProductCounter, 0);
    EXPECT_FALSE(failed.barsMarked);
    batch = {};
    FakeClosingPanel bars(*buffer);
    bars.components = {"Ручка", "шпросс белый"};
    hooks().close(bars);
    EXPECT_TRUE(bars.barsMarked);
    FakeClosingPanel none(*buffer);
    none.components = {"Ручка"};
    hooks().close(none);
    EXPECT_FALSE(none.barsMarked);
}

// Before, an offer run that failed could leave an earlier construction in the edit slot to be
// stored over this one.
TEST_F(CloseHooksTest, WithoutARecalculatedOfferNothingIsStored) {
    class Failing : public FakeClosingPanel {
    public:
        using FakeClosingPanel::FakeClosingPanel;
        void offerIntoEditSlot() override { throw std::runtime_error("Конструкция не рассчитана!"); }
    } p(*buffer);
    catalogue::SetSwitches(batch, {catalogue::BatchSwitch::EditingOrderConstruction,
                                   catalogue::BatchSwitch::BatchHeadless});
    PanelCloseHooks h = hooks();
    EXPECT_THROW(h.close(p), std::runtime_error);
    EXPECT_EQ(sum(), 300);
    EXPECT_EQ(audit(2), 0);
    EXPECT_EQ(counters.ProductCounter, 1); // counted before the order part
}

// ---------------------------------------------------------------------------------------------
// Printing stored orders through the buffer's print slots

class FailingPrinter : public BufferPrinter {
public:
    int runs = 0;
    QByteArray print(const QString&, const std::vector<int>&, bool, bool) override {
        ++runs;
        throw std::runtime_error("Шаблон отчета поврежден");
    }
    QByteArray printLabels(const QString& name, const std::vector<int>& printSlots, const std::vector<LabelPieces>&,
                           bool keep) override {
        return print(name, printSlots, keep, false);
    }
};

// Before, an order with more constructions than print slots ran on into the user's buffer entries.
TEST_F(BufferSaveTest, AnOrderLargerThanThePrintSlotsIsRefusedAndTheBufferKept) {
    for (double a : {10.0, 20.0, 30.0})
        addEntry(a);
    BufferWindowState w = window();
    w.FormCreate();
    const auto id = w.SaveOfferA();
    ASSERT_TRUE(id);
    prompt.errors.clear();
    const QStringList userList = buffer->slot(1).offerLists[8];
    OrderPrinting::Services ps{*dm, *srv, prompt, *buffer, *store, nullptr, nullptr, {}, 0, {}, {}, {}, {}};
    OrderPrinting printing(std::move(ps));
    EXPECT_FALSE(printing.OfferToBuf(*id, -2)); // room for two of three
    EXPECT_EQ(prompt.errors.size(), 1);
    EXPECT_FALSE(buffer->slot(-2).used);
    EXPECT_EQ(buffer->slot(1).offerLists[8], userList);
    EXPECT_EQ(buffer->count(), 3);
    const auto taken = printing.OfferToBuf(*id, -3);
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, (std::vector<int>{-3, -2, -1}));
}

// Before, a failed print "for production" left the offer in the base currency for the session.
TEST_F(BufferSaveTest, TheCurrencyComesBackWhenPrintingFails) {
    addEntry(10);
    BufferWindowState w = window();
    w.FormCreate();
    ASSERT_TRUE(w.SaveOfferA());
    pricing::CurrencySettings currency{QStringLiteral("грн"), 40.0, true, QStringLiteral("евро"), 0.5, false,
                                       QStringLiteral("EURO")};
    const pricing::CurrencySettings before = currency;
    FailingPrinter printer;
    int reloads = 0;
    OrderPrinting::Services ps{*dm, *srv, prompt, *buffer, *store, &printer, &currency, {}, 1, {}, {}, {}, {}};
    ps.reloadCurrency = [&] { ++reloads; };
    OrderPrinting printing(std::move(ps));
    try {
        EXPECT_FALSE(printing.ViewOffersPA());
    } catch (const std::exception&) {
    }
    EXPECT_EQ(printer.runs, 1);
    EXPECT_EQ(currency.SVALStr, before.SVALStr);
    EXPECT_EQ(currency.Kurs, before.Kurs);
    EXPECT_EQ(currency.DSVALStr, before.DSVALStr);
    EXPECT_EQ(currency.DKurs, before.DKurs);
    EXPECT_EQ(reloads, 1);
}


// ---------------------------------------------------------------------------------------------
// Product lists, labels, customer documents and the drawing set of stored orders

int countOf(const std::vector<QString>& texts, const QString& text) {
    return int(std::count(texts.begin(), texts.end(), text));
}

class OrderPrintTest : public BufferSaveTest {
protected:
    void SetUp() override {
        BufferSaveTest::SetUp();
        reports::ReportFolders folders;
        folders.reportsFolder = QDir(dir.path()).filePath(QStringLiteral("REPORTS"));
        QDir().mkpath(folders.reportsFolder);
        centre = std::make_unique<reports::TReportsF>(folders);
        printer = std::make_unique<ReportBufferPrinter>(*centre, vars, *buffer);
        printer->show = [this](const report::PreparedReport& r) { shown.push_back(r); };
    }
    // An order saved from the buffer with one construction per entry: {pieces, width, height}.
    long long makeOrder(const std::vector<std::array<int, 3>>& entries) {
        for (const auto& [pieces, width, height] : entries) {
            addEntry(100, pieces);
            QStringList& l7 = buffer->slot(buffer->count()).offerLists[7];
            l7[2] = QString::number(width);
            l7[3] = QString::number(height);
        }
        BufferWindowState w = window();
        w.FormCreate();
        const int lines = int(w.lines().size());
        for (int row = 0; row < lines; ++row)
            w.setChecked(row, row >= lines - int(entries.size()));
        const auto id = w.SaveOfferA();
        EXPECT_TRUE(id);
        return id.value_or(0);
    }
    OrderPrinting printing(BufferPrinter* with = nullptr) {
        OrderPrinting::Services ps{*dm, *srv, prompt, *buffer, *store, with ? with : printer.get(),
                                   nullptr, {}, 0, {}, {}, {}, {}};
        ps.panelsEnabled = [this](bool on) { panels.push_back(on); };
        ps.showCollected = [this](const report::PreparedReport& r) { shown.push_back(r); };
        return OrderPrinting(std::move(ps));
    }
    // A customer document template over the constructions of the order.
    void writeDocument(const QString& name, const QString& caption) {
        QFile f(QDir(dir.path()).filePath(QStringLiteral("REPORTS/") + name + QStringLiteral(".json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(R"({"format": "ramoset-report", "version": 1, "name": "%1",
            "page": {"width": 210, "height": 297, "margins": [10, 10, 10, 10]},
            "bands": [{"type": "data", "height": 10, "dataset": "ds_grouprep",
                       "objects": [{"type": "text", "x": 0, "y": 0, "w": 150, "h": 8,
                                    "text": "%2 [ConstrType] [ZCOUNT] шт."}]}]})")
                    .arg(name, caption)
                    .toUtf8());
    }

    std::unique_ptr<reports::TReportsF> centre;
    reports::ReportVariables vars;
    std::unique_ptr<ReportBufferPrinter> printer;
    std::vector<report::PreparedReport> shown;
    std::vector<bool> panels;
};

// Without the slot walk, a second order's constructions would overwrite the first one's slots.
TEST_F(OrderPrintTest, SeveralOrdersFillConsecutivePrintSlotsInOrder) {
    const long long a = makeOrder({{1, 1000, 1000}, {1, 1100, 1000}, {1, 1200, 1000}});
    const long long b = makeOrder({{1, 1300, 1000}, {1, 1400, 1000}});
    const int userEntries = buffer->count();
    OrderPrinting p = printing();
    const auto rows = p.OfferSToBuf({a, b});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const OrderPrinting::PrintRow& r = (*rows)[std::size_t(i)];
        EXPECT_EQ(r.slot, -248 + i);
        EXPECT_EQ(r.orderId, i < 3 ? a : b);
        EXPECT_EQ(buffer->slot(r.slot).offerLists[7][2], QString::number(1000 + 100 * i));
    }
    EXPECT_EQ(buffer->count(), userEntries);
}

// Before, the grouped offer took its construction picture from I2, the calculation's last
// drawing, which a grouped print only had because the printer copied the preview there as well.
TEST_F(OrderPrintTest, TheGroupedOfferShowsEachConstructionsPreviewPicture) {
    const report::ReportTemplate t = reports::builtInTemplate(QStringLiteral("offer_g"));
    QStringList sources;
    const std::function<void(const std::vector<report::Band>&)> walk = [&](const std::vector<report::Band>& bands) {
        for (const report::Band& b : bands) {
            for (const report::ReportObject& o : b.objects)
                if (const auto* pic = std::get_if<report::PictureObject>(&o))
                    sources << pic->source;
            walk(b.bands);
        }
    };
    walk(t.bands);
    EXPECT_TRUE(sources.contains(QStringLiteral("I1"))) << sources.join(u',').toStdString();
    EXPECT_FALSE(sources.contains(QStringLiteral("I2")));

    addEntry(100, 1);
    addEntry(200, 1);
    const report::PreparedReport r =
        printer->prepare(QStringLiteral("offer_g"), {buffer->count() - 1, buffer->count()}, false);
    int previews = 0; // the 40 × 30 pictures the buffer entries were made with
    for (const report::PreparedPage& page : r.pages)
        for (const report::PreparedItem& item : page.items)
            if (const auto* image = std::get_if<report::PreparedImage>(&item); image && image->image.size() == QSize(40, 30))
                ++previews;
    EXPECT_EQ(previews, 2);
}

// Each action needs an order: without one it must refuse and print nothing.
TEST_F(OrderPrintTest, WithoutAnOrderEveryPrintIsRefused) {
    OrderPrinting p = printing();
    const std::vector<std::pair<const char*, std::function<bool()>>> actions = {
        {"MainListOfConstr1A", [&] { return p.MainListOfConstr1A({}).has_value(); }},
        {"ConstrLabelsA", [&] { return p.ConstrLabelsA({}); }},
        {"CustDocuments", [&] { return p.CustDocuments(true); }},
        {"CustDocuments1", [&] { return p.CustDocuments(false); }},
        {"PrintOfferA", [&] { return p.PrintOfferA({}).has_value(); }},
    };
    for (const auto& [name, run] : actions) {
        SCOPED_TRACE(name);
        prompt.errors.clear();
        EXPECT_FALSE(run());
        EXPECT_EQ(prompt.errors, QStringList{kNoOrder});
    }
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(prompt.questions.isEmpty());
}

// Before, only the current order's list could be printed; every selected order must be in one preview.
TEST_F(OrderPrintTest, TheProductListJoinsEveryOrderInOnePreviewWithThePanelsBack) {
    const long long a = makeOrder({{1, 1000, 1000}, {2, 1100, 1000}});
    const long long b = makeOrder({{1, 1300, 1000}});
    OrderPrinting p = printing();
    const auto joined = p.MainListOfConstr1A({a, b});
    ASSERT_TRUE(joined);
    ASSERT_EQ(shown.size(), 1u);
    const std::vector<QString> texts = allTexts(shown.front());
    EXPECT_EQ(countOf(texts, QStringLiteral("Окно")), 3);
    EXPECT_GE(countOf(texts, QStringLiteral("Эскиз")), 2); // one list heading per order
    EXPECT_EQ(panels, (std::vector<bool>{false, true}));
}

// An order without constructions among the selected ones used to end the whole list.
TEST_F(OrderPrintTest, TheProductListSkipsAnOrderWithoutConstructions) {
    const long long a = makeOrder({{1, 1000, 1000}});
    const long long b = makeOrder({{1, 1300, 1000}});
    exec(QStringLiteral("delete from CONSTRUCTIONS where PID = ?"), {b});
    OrderPrinting p = printing();
    const auto joined = p.MainListOfConstr1A({b, a});
    ASSERT_TRUE(joined);
    EXPECT_EQ(countOf(allTexts(*joined), QStringLiteral("Окно")), 1);
    EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    EXPECT_FALSE(p.MainListOfConstr1A({b}));
    EXPECT_EQ(prompt.errors, QStringList{QStringLiteral("В выбранных заказах нет конструкций.")});
}

// A failing print must not leave the browser's panels switched off.
TEST_F(OrderPrintTest, ThePanelsComeBackWhenAPrintFails) {
    const long long a = makeOrder({{1, 1000, 1000}});
    FailingPrinter failing;
    OrderPrinting p = printing(&failing);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        panels.clear();
        EXPECT_THROW(run == 0 ? void(p.MainListOfConstr1A({a})) : void(p.ConstrLabelsA({a})), std::runtime_error);
        EXPECT_EQ(panels, (std::vector<bool>{false, true}));
    }
}

// Labels count the pieces of every construction of the orders and carry each one's size.
TEST_F(OrderPrintTest, LabelsArePrintedOncePerPieceWithTheirSizes) {
    const long long a = makeOrder({{2, 1200, 1400}, {1, 600, 800}});
    const long long b = makeOrder({{3, 900, 1500}});
    OrderPrinting p = printing();
    ASSERT_TRUE(p.ConstrLabelsA({a, b}));
    ASSERT_EQ(shown.size(), 1u);
    const std::vector<QString> texts = allTexts(shown.front());
    EXPECT_EQ(countOf(texts, QStringLiteral("1200 x 1400")), 2);
    EXPECT_EQ(countOf(texts, QStringLiteral("600 x 800")), 1);
    EXPECT_EQ(countOf(texts, QStringLiteral("900 x 1500")), 3);
    EXPECT_EQ(vars.value(QStringLiteral("CURH")), std::nullopt); // the print's variables are gone again
}

// A firm's labels that print the page count are prepared twice; without starting the labels again
// the second pass would find them all taken and print one.
TEST_F(OrderPrintTest, LabelsOfATemplatePreparedTwiceAreAllPrinted) {
    QFile f(QDir(dir.path()).filePath(QStringLiteral("REPORTS/constrlabels.fr3")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptLanguage="PascalScript" ScriptText.Text="procedure FooterOnBeforePrint(Sender: TfrxComponent);&#13;&#10;begin&#13;&#10;  Sheets.Text := 'из ' + IntToStr(Engine.TotalPages);&#13;&#10;end;&#13;&#10;begin&#13;&#10;end.">
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxMasterData Name="Labels" Top="20" Height="40" DataSetName="labels">
      <TfrxMemoView Name="Size" Left="0" Top="0" Width="300" Height="20" Text="[CURW] x [CURH]"/>
    </TfrxMasterData>
    <TfrxPageFooter Name="Footer" Top="300" Height="20" OnBeforePrint="FooterOnBeforePrint">
      <TfrxMemoView Name="Sheets" Left="0" Top="0" Width="300" Height="20" Text=""/>
    </TfrxPageFooter>
  </TfrxReportPage>
</TfrxReport>)");
    f.close();
    const long long a = makeOrder({{2, 1200, 1400}, {1, 600, 800}});
    OrderPrinting p = printing();
    ASSERT_TRUE(p.ConstrLabelsA({a}));
    ASSERT_EQ(shown.size(), 1u);
    const std::vector<QString> texts = allTexts(shown.front());
    // Two pieces of the first construction and one of the second, on one page of one.
    EXPECT_EQ(countOf(texts, QStringLiteral("1200 x 1400")), 2);
    EXPECT_EQ(countOf(texts, QStringLiteral("600 x 800")), 1);
    EXPECT_EQ(countOf(texts, QStringLiteral("из 1")), 1);
}

// Before, a balcony block got one label of its overall size: each part of each piece needs its own.
// The stored count of a block already holds its parts (a block of 2 with its window stores 4, as
// the panel counts it): multiplied by the parts again it printed 8 labels for 4 frames. Each label
// names the order and customer of its own construction, also when several orders print together.
TEST_F(OrderPrintTest, LabelsOfAConstructionOfSeveralPartsCarryEachPartsSize) {
    // Block of quantity 2 with one window: 2 door frames + 2 window frames = 4 stored pieces.
    const long long a = makeOrder({{4, 2000, 2100}, {1, 600, 800}});
    const long long b = makeOrder({{1, 900, 1500}});
    exec(QStringLiteral("update OFFERS set NONAKL = 4711, CLIENTID = 1 where ID = ?"), {a});
    exec(QStringLiteral("update OFFERS set NONAKL = 4712, CLIENTID = NULL where ID = ?"), {b});
    const std::vector<long long> ids = store->constructionIds(a);
    ASSERT_EQ(ids.size(), 2u);
    OrderPrinting::Services ps{*dm, *srv, prompt, *buffer, *store, printer.get(), nullptr, {}, 0, {}, {}, {}, {}};
    std::vector<std::pair<long long, long long>> asked;
    ps.partSizes = [&](long long orderId, long long constructionId) -> std::vector<std::pair<double, double>> {
        asked.emplace_back(orderId, constructionId);
        if (constructionId == ids[0])
            return {{1400, 700}, {2100, 800}};
        return {}; // not recalculated: the stored size stays
    };
    OrderPrinting p(std::move(ps));
    ASSERT_TRUE(p.ConstrLabelsA({a, b}));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], std::make_pair(a, ids[0]));
    EXPECT_EQ(asked[1], std::make_pair(a, ids[1]));
    ASSERT_EQ(shown.size(), 1u);
    const std::vector<QString> texts = allTexts(shown.front());
    // 4 stored pieces over 2 parts in turn: each part twice.
    EXPECT_EQ(countOf(texts, QStringLiteral("700 x 1400")), 2);
    EXPECT_EQ(countOf(texts, QStringLiteral("800 x 2100")), 2);
    EXPECT_EQ(countOf(texts, QStringLiteral("2000 x 2100")), 0);
    EXPECT_EQ(countOf(texts, QStringLiteral("600 x 800")), 1);
    EXPECT_EQ(countOf(texts, QStringLiteral("900 x 1500")), 1);
    // 4 block labels + 1 window label of order 4711, 1 label of order 4712.
    EXPECT_EQ(countOf(texts, QStringLiteral("Заказ № 4711")), 5);
    EXPECT_EQ(countOf(texts, QStringLiteral("Заказ № 4712")), 1);
    EXPECT_EQ(countOf(texts, QStringLiteral("Петренко Иван")), 5);
}

// Without the order's header every order print showed the header the panel last held.
TEST_F(OrderPrintTest, OrderPrintsCarryTheirOrdersHeader) {
    vars.SetReportVariables(true, {});
    const long long a = makeOrder({{1, 1000, 1000}});
    const long long b = makeOrder({{1, 1300, 1000}});
    exec(QStringLiteral("update OFFERS set NONAKL = 4711, MENEGERNAME = 'Коваль' where ID = ?"), {a});
    exec(QStringLiteral("update OFFERS set NONAKL = 4712 where ID = ?"), {b});
    OrderPrinting::Services ps{*dm, *srv, prompt, *buffer, *store, printer.get(), nullptr, {}, 0, {}, {}, {}, {}};
    ps.showCollected = [this](const report::PreparedReport& r) { shown.push_back(r); };
    ps.vars = &vars;
    OrderPrinting p(std::move(ps));
    const auto list = p.MainListOfConstr1A({a, b});
    ASSERT_TRUE(list);
    const std::vector<QString> texts = allTexts(*list);
    const auto has = [&texts](const QString& part) {
        return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(part); });
    };
    EXPECT_TRUE(has(QStringLiteral("4711")));
    EXPECT_TRUE(has(QStringLiteral("4712")));
    // The block is the panel's again after the print.
    EXPECT_EQ(vars.value(QStringLiteral("NoNakl")), QString());
    EXPECT_EQ(vars.value(QStringLiteral("MenegerName")), QString());
}

// The two document sets print their own templates over the current order's constructions.
TEST_F(OrderPrintTest, CustomerDocumentsPrintTheirSetForTheCurrentOrder) {
    writeDocument(QStringLiteral("custdocuments"), QStringLiteral("Акт"));
    writeDocument(QStringLiteral("custdocuments1"), QStringLiteral("Паспорт"));
    makeOrder({{2, 1200, 1400}, {1, 600, 800}});
    OrderPrinting p = printing();
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first);
        shown.clear();
        ASSERT_TRUE(p.CustDocuments(first));
        ASSERT_EQ(shown.size(), 1u);
        const std::vector<QString> texts = allTexts(shown.front());
        const QString kind = first ? QStringLiteral("Акт") : QStringLiteral("Паспорт");
        EXPECT_EQ(countOf(texts, kind + QStringLiteral(" Окно 2 шт.")), 1) << texts.size();
        EXPECT_EQ(countOf(texts, kind + QStringLiteral(" Окно 1 шт.")), 1);
    }
}

// A balcony block of 2 with its window stores 4 frame outlines beside its quantity 2: the
// documents' count ([ZCOUNT], "Кол." of the list of constructions) says 2 products, as its offer
// does; before, it said 4.
TEST_F(OrderPrintTest, DocumentsCountABalconyBlockAsItsProducts) {
    writeDocument(QStringLiteral("custdocuments"), QStringLiteral("Акт"));
    addEntry(100, 2);
    QStringList& l7 = buffer->slot(buffer->count()).offerLists[7];
    l7[4] = QStringLiteral("4"); // outlines: 2 pieces x (door + window)
    l7[5] = QStringLiteral("2"); // quantity
    BufferWindowState w = window();
    w.FormCreate();
    const int lines = int(w.lines().size());
    for (int row = 0; row < lines; ++row)
        w.setChecked(row, row == lines - 1);
    ASSERT_TRUE(w.SaveOfferA());
    OrderPrinting p = printing();
    ASSERT_TRUE(p.CustDocuments(true));
    ASSERT_EQ(shown.size(), 1u);
    const std::vector<QString> texts = allTexts(shown.front());
    EXPECT_EQ(countOf(texts, QStringLiteral("Акт Окно 2 шт.")), 1);
    EXPECT_EQ(countOf(texts, QStringLiteral("Акт Окно 4 шт.")), 0);
}

// The drawing set takes only the parts its settings ask for, in their order, the drawings always.
TEST_F(OrderPrintTest, TheDrawingSetJoinsThePartsTheSettingsAskFor) {
    const long long a = makeOrder({{1, 1000, 1000}});
    std::vector<std::string> ran;
    const auto part = [&](const char* name) {
        return [&ran, name, this](const std::vector<long long>& ids, report::PreparedReport& into) {
            ran.push_back(name);
            EXPECT_EQ(ids.size(), 1u);
            vars.set(QStringLiteral("NoNakl"), QString::fromUtf8(name));
            into.append(printer->prepare(QStringLiteral("constrlist"), {}, false));
        };
    };
    struct Case {
        bool profiles, waybill, glass, calculation;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {false, false, false, false, {"drawings"}},
        {true, false, true, true, {"profiles", "glass", "calculation", "drawings"}},
        {true, true, true, true, {"profiles", "waybill", "glass", "calculation", "drawings"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.size());
        dm->settings().CfgPrepareProfileRequest = c.profiles;
        dm->settings().CfgPrepareWaybill = c.waybill;
        dm->settings().CfgPrepareGlassList = c.glass;
        dm->settings().CfgPrepareCalculation = c.calculation;
        ran.clear();
        shown.clear();
        panels.clear();
        OrderPrinting::Services ps{*dm, *srv, prompt, *buffer, *store, printer.get(), nullptr, {}, 0, {}, {}, {}, {}};
        ps.panelsEnabled = [this](bool on) { panels.push_back(on); };
        ps.showCollected = [this](const report::PreparedReport& r) { shown.push_back(r); };
        ps.drawingSet = {part("profiles"), part("waybill"), part("glass"), part("calculation"), part("drawings")};
        OrderPrinting p(std::move(ps));
        const auto set = p.PrintOfferA({a});
        ASSERT_TRUE(set);
        EXPECT_EQ(ran, c.expected);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.front().pageCount(), int(c.expected.size()));
        EXPECT_EQ(panels, (std::vector<bool>{false, true}));
    }
    EXPECT_TRUE(prompt.questions.contains(QStringLiteral("Подготовить чертежи?")));
}

// Cancelling the question prints nothing; a set without any page says so instead of an empty preview.
TEST_F(OrderPrintTest, TheDrawingSetAsksAndTellsWhenItHasNoPages) {
    const long long a = makeOrder({{1, 1000, 1000}});
    OrderPrinting p = printing();
    prompt.answer = false;
    EXPECT_FALSE(p.PrintOfferA({a}));
    EXPECT_TRUE(panels.empty());
    prompt.answer = true;
    const auto set = p.PrintOfferA({a});
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->isEmpty());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(prompt.warnings.size(), 1);
}

} // namespace
