// Every kind of construction the sizes form builds, on the road a salesperson takes in the real
// program on the demo databases: typed into the sizes form, calculated and priced in the panel, put
// into the buffer, saved as an order, opened again from "Заказы" and closed, then its waybill,
// drawing sheets and labels printed. A construction file written without the sizes of its kind,
// or a reload that reads them but does not take them, fails here: a balcony block came back
// 0 x 0, priced for another size, and printed "0x0x0x0x0x0" on its waybill.
#include "app/ui/mainwindow.h"
#include "app/ui/mainwindowrun.h"
#include "app/ui/sessionpanels.h"
#include "catalogue/storedmodel.h"
#include "constructionfile/constructionfile.h"
#include "data/shippeddatabases.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "geometry/sizesform.h"
#include "orders/bufferwindowstate.h"
#include "orders/orderconstructionstore.h"
#include "orders/ui/orderbrowserwindow.h"
#include "panel/offerbuffer.h"
#include "panelrobot.h"
#include "platform/report/preparedreport.h"
#include "support/tempdb.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace paneltest;
using F = geometry::SizesField;

namespace {

struct Kind {
    const char* name;
    int tab;
    std::vector<std::pair<F, double>> sizes;
    bool zleft = false, zright = false; // the balcony block's windows, as its catalogue row holds them
    int quantity = 1;
    // What the construction measures and what its documents print.
    int width, height;
    // The waybill's line of the construction: a box's size text, "непр." and the overall size for
    // other shapes, a balcony block's door and windows; empty: the box's size text.
    QString waybillKey;
};

QStringList texts(const report::PreparedReport& r) {
    QStringList out;
    for (const report::PreparedPage& p : r.pages)
        for (const report::PreparedItem& i : p.items)
            if (const auto* t = std::get_if<report::PreparedText>(&i))
                out << t->text;
    return out;
}

QStringList materialsOf(const panel::Buf& entry) {
    QStringList out;
    for (const matlist& m : entry.materials)
        out << m.name + u'|' + QString::number(m.amount, 'f', 4);
    return out;
}

// The catalogue model of the kind: the outline the sizes form builds, stored under the kind's name.
void storeModel(data::TRMSRV& server, const Kind& k) {
    geometry::ModelGeometry m;
    geometry::SizesFormState form;
    form.setActiveTab(k.tab);
    for (const auto& [field, value] : k.sizes)
        form.setField(field, QString::number(value));
    form.setSeamMullion(false);
    const geometry::SizesAcceptResult accepted = form.accept(m, {493, 493});
    ASSERT_TRUE(accepted.Ok) << accepted.Message.toStdString();
    m.ModelType = k.tab;
    catalogue::DrawnModelSides sides;
    sides.zleft = k.zleft;
    sides.zright = k.zright;
    ASSERT_TRUE(catalogue::StoreDrawnModel(server, m, sides, [&k](catalogue::ModelRow& row) {
        row.NAME = QString::fromUtf8(k.name);
        return true;
    }));
}

// Closes the windows of a construction opened from its order, noting what the editor said.
class Reopened : public QObject {
public:
    QStringList summaries, boxes;
    int panels = 0;
    Reopened() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                boxes << box->text();
                box->accept();
            } else if (auto* sizes = qobject_cast<geometry::SizesFormDialog*>(w)) {
                boxes << QStringLiteral("sizes form");
                sizes->accept();
            } else if (auto* profile = qobject_cast<panel::TRasprF*>(w)) {
                profile->reject();
            } else if (auto* ctrl = qobject_cast<panel::ConstructionPanelWindow*>(w)) {
                if (!clicked_.contains(ctrl)) {
                    clicked_ << ctrl;
                    ++panels;
                    QTimer::singleShot(0, ctrl->BitBtn2, &QPushButton::click); // "Выход"
                }
            } else if (auto* editor = qobject_cast<catalogue::ModelEditorWindow*>(w)) {
                if (!clicked_.contains(editor)) {
                    clicked_ << editor;
                    summaries << editor->editor().summary();
                    QTimer::singleShot(0, editor->closeButtonWidget(), &QPushButton::click);
                }
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
    QList<QObject*> clicked_;
};

struct Walked {
    QStringList failures, errors, questions;
    catalogue::ConstructionSideValues buffered, stored, storedAgain; // sizes as the files hold them
    std::array<QStringList, 3> lists, listsAgain; // offer lists 0, 7, 8 before and after reopening
    QStringList materials, materialsAgain;        // the buffer entry and the stored file priced again
    QStringList summaries;                        // the editor's description when reopened
    std::map<QString, QStringList> printed;       // report texts by action
};

std::array<QStringList, 3> listsOf(orders::DbConstructionStore& store, long long id) {
    const orders::ConstructionLists l = store.LoadConstructionLists(id);
    return {l[0], l[7], l[8]};
}

catalogue::ConstructionSideValues sideOf(const QByteArray& model, QStringList& failures) {
    geometry::ModelGeometry m;
    panel::PanelChoices choices;
    catalogue::ConstructionSideValues side;
    try {
        catalogue::LoadModelFromBytes(model, m, choices, side);
    } catch (const catalogue::EConstructionFile& e) {
        failures << e.message();
    }
    return side;
}

Walked walk(const Kind& k) {
    Walked out;
    testsupport::TempFolder databases;
    data::createShippedDatabases(databases.path());
    QTemporaryDir work;
    settings::Registry registry(work.filePath(QStringLiteral("registry.ini")));
    ScriptedPrompt prompt;
    Robot robot;
    robot.pdf = work.filePath(QStringLiteral("offer.pdf"));
    robot.sizesTyped.clear();
    for (const auto& [field, value] : k.sizes)
        robot.sizesTyped.push_back({field, QString::number(value)});
    robot.seamTicked = k.tab == geometry::TabArch ? 0 : -1;
    robot.quantity = k.quantity;
    withDemoSession(databases.path(), work.path(), prompt, registry, [&](app::Session& session) {
        robot.panels = &session.panels();
        storeModel(*session.RMSRV(), k);
        {
            app::MainWindowRun run;
            run.buildNo = 424;
            run.started = [&robot, &k](app::MainWindow& window) {
                robot.start();
                QTimer::singleShot(0, &window, [&window, &k] {
                    window.Edit1()->setText(QString::fromUtf8(k.name));
                    window.BitBtn1Click();
                });
            };
            app::runMainWindow(session, run);
            robot.stop();
        }
        panel::OfferBuffer& buffer = session.panels().buffer;
        if (buffer.count() != 1) {
            out.failures << QStringLiteral("buffer holds %1 entries").arg(buffer.count());
            return;
        }
        out.materials = materialsOf(buffer.slot(1));
        out.buffered = sideOf(buffer.slot(1).model, out.failures);

        // "Сохранить в заказы" of the buffer window.
        data::TDM& dm = *session.DM();
        data::TRMSRV& srv = *session.RMSRV();
        geometry::ModelGeometry scratch;
        app::SessionPanels panels(session, scratch, {});
        orders::DbConstructionStore& store = panels.store();
        orders::BufferWindowState::Services bs{dm, srv, prompt, buffer, store, nullptr, {},
                                               {}, {},  {},     {},     {},    {}};
        bs.header = [] {
            panel::OrderHeaderVars h;
            h.NONAKL = QStringLiteral("35");
            h.ClientID = 1;
            return h;
        };
        orders::BufferWindowState window(std::move(bs));
        window.FormCreate();
        const auto orderId = window.SaveOfferA();
        if (!orderId) {
            out.failures << QStringLiteral("the order was not saved");
            return;
        }
        const std::vector<long long> ids = store.constructionIds(*orderId);
        if (ids.size() != 1) {
            out.failures << QStringLiteral("the order holds %1 constructions").arg(ids.size());
            return;
        }
        const long long constructionId = ids.front();
        out.stored = sideOf(store.model(constructionId), out.failures);
        out.lists = listsOf(store, constructionId);

        // The stored file priced again by the program's own panel.
        const QString file = work.filePath(QStringLiteral("stored.rmm"));
        {
            QFile f(file);
            if (f.open(QIODevice::WriteOnly))
                f.write(store.model(constructionId));
        }
        if (panels.loadFileIntoBuffer(file) && buffer.count() == 2)
            out.materialsAgain = materialsOf(buffer.slot(2));

        // "Заказы": opened for editing and closed, then the waybill, the drawing sheets and the
        // labels of the order.
        prompt.questions.clear();
        app::MainWindowRun run;
        run.buildNo = 424;
        QString current;
        run.showReport = [&out, &current](const report::PreparedReport& r) {
            out.printed[current] << texts(r);
        };
        run.browserShown = [&](orders::OrderBrowserWindow& browser) {
            dm.offers->refresh();
            if (!dm.offers->locate(QStringLiteral("ID"), *orderId)) {
                out.failures << QStringLiteral("the order is not in the browser");
                browser.accept();
                return;
            }
            dm.ds_offersDataChange();
            {
                Reopened closer;
                browser.qaction(QStringLiteral("EditModelA"))->trigger();
                out.summaries = closer.summaries;
                out.failures << closer.boxes;
                if (closer.panels != 1)
                    out.failures << QStringLiteral("panel shown %1 times").arg(closer.panels);
            }
            for (const char* action : {"TotNaklA", "PrintOfferA", "ConstrLabelsA"}) {
                current = QString::fromLatin1(action);
                dm.offers->locate(QStringLiteral("ID"), *orderId);
                browser.qaction(current)->trigger();
            }
            browser.accept();
        };
        run.started = [](app::MainWindow& w) {
            QTimer::singleShot(0, &w, [&w] {
                w.action(app::MainAction::OffersView)->trigger();
                w.close();
            });
        };
        app::runMainWindow(session, run);
        out.storedAgain = sideOf(store.model(constructionId), out.failures);
        out.listsAgain = listsOf(store, constructionId);
    });
    out.failures << robot.failures;
    out.errors = prompt.errors;
    out.questions = prompt.questions;
    return out;
}

} // namespace

// The sizes as typed; every figure below is read off them: a balcony block is as wide as its door
// and windows together and as high as its door; its waybill line lists the door, then each window,
// height "x" width.
TEST(StoredKindsPath, EveryKindOfTheSizesFormReopensFromItsOrderWithItsSizes) {
    const Kind kinds[] = {
        {"Окно 1300 x 1500",
         geometry::TabRectangle,
         {{F::RWidth, 1300}, {F::RHeight, 1500}},
         false,
         false,
         1,
         1300,
         1500,
         {}},
        {"Арка сегментная",
         geometry::TabArch,
         {{F::AWidth, 1400}, {F::AHeight, 1600}, {F::ARectHeight, 1200}},
         false,
         false,
         1,
         1400,
         1600,
         QStringLiteral("непр. 1400x1600")},
        {"Полукруглая арка",
         geometry::TabArch,
         {{F::AWidth, 1200}, {F::AHeight, 1500}, {F::ARectHeight, 900}},
         false,
         false,
         1,
         1200,
         1500,
         QStringLiteral("непр. 1200x1500")},
        {"Трапеция",
         geometry::TabPolygon,
         {{F::MTopLeftX, 0},
          {F::MTopLeftY, 1600},
          {F::MBottomLeftX, 0},
          {F::MBottomLeftY, 0},
          {F::MBottomRightX, 1400},
          {F::MBottomRightY, 0},
          {F::MTopRightX, 1400},
          {F::MTopRightY, 1200}},
         false,
         false,
         1,
         1400,
         1600,
         QStringLiteral("непр. 1400x1600")},
        // Door 700 x 2100, the window 1200 x 1400 on its right: 700 + 1200 = 1900 wide.
        {"Балконный блок",
         geometry::TabBalcony,
         {{F::BDoorWidth, 700}, {F::BDoorHeight, 2100}, {F::BRightWidth, 1200}, {F::BRightHeight, 1400}},
         false,
         true,
         2,
         1900,
         2100,
         QStringLiteral("2100x700x1400x1200")},
        // Windows on both sides: 1000 + 700 + 1200 = 2900 wide.
        {"Балконный блок с двумя окнами",
         geometry::TabBalcony,
         {{F::BLeftWidth, 1000},
          {F::BLeftHeight, 1300},
          {F::BDoorWidth, 700},
          {F::BDoorHeight, 2100},
          {F::BRightWidth, 1200},
          {F::BRightHeight, 1400}},
         true,
         true,
         1,
         2900,
         2100,
         QStringLiteral("2100x700x1300x1000x1400x1200")},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const Walked w = walk(k);
        EXPECT_TRUE(w.failures.isEmpty()) << w.failures.join(u'\n').toStdString();
        EXPECT_TRUE(w.errors.isEmpty()) << w.errors.join(u'\n').toStdString();

        // The buffered file and the order's file carry the kind's sizes; reopening changes neither.
        for (const catalogue::ConstructionSideValues* side : {&w.buffered, &w.stored, &w.storedAgain}) {
            EXPECT_DOUBLE_EQ(side->width, k.width);
            EXPECT_DOUBLE_EQ(side->height, k.height);
        }
        EXPECT_EQ(w.stored.sizes, w.buffered.sizes);
        EXPECT_EQ(w.storedAgain.sizes, w.stored.sizes);
        if (k.tab == geometry::TabBalcony) {
            const geometry::BalconySizes b = catalogue::SizesFormValuesOf(w.stored.sizes).Balcony;
            EXPECT_EQ(b.hasLeft(), k.zleft);
            EXPECT_TRUE(b.hasRight());
            EXPECT_DOUBLE_EQ(b.DoorWidth, 700);
            EXPECT_DOUBLE_EQ(b.DoorHeight, 2100);
            EXPECT_DOUBLE_EQ(b.RightWidth, 1200);
            EXPECT_DOUBLE_EQ(b.RightHeight, 1400);
        }

        // Reopened, the editor describes the sizes typed, not zeros.
        ASSERT_EQ(w.summaries.size(), 1);
        EXPECT_FALSE(w.summaries[0].contains(QStringLiteral(": 0\r")) ||
                     w.summaries[0].endsWith(QStringLiteral(": 0")))
            << w.summaries[0].toStdString();
        if (k.tab == geometry::TabBalcony) {
            EXPECT_TRUE(w.summaries[0].contains(QStringLiteral("Ширина: 700\rВысота: 2100")))
                << w.summaries[0].toStdString();
        }

        // Priced again from the stored file: the same materials to the tenth of a millimetre, and
        // written back unchanged: the same price and values.
        EXPECT_FALSE(w.materials.isEmpty());
        EXPECT_EQ(w.materialsAgain, w.materials);
        EXPECT_FALSE(w.lists[2].isEmpty());
        EXPECT_EQ(w.listsAgain, w.lists);

        // The documents print the real sizes.
        const QString size = QStringLiteral("%1x%2").arg(k.width).arg(k.height);
        const QString waybill =
            w.printed.count("TotNaklA") ? w.printed.at("TotNaklA").join(u'\n') : QString();
        const QString sheets =
            w.printed.count("PrintOfferA") ? w.printed.at("PrintOfferA").join(u'\n') : QString();
        const QString labels =
            w.printed.count("ConstrLabelsA") ? w.printed.at("ConstrLabelsA").join(u'\n') : QString();
        for (const QString* printed : {&waybill, &sheets, &labels}) {
            EXPECT_FALSE(printed->isEmpty());
            EXPECT_FALSE(printed->contains(QStringLiteral("0x0")) ||
                         printed->contains(QStringLiteral("0 x 0")))
                << printed->toStdString();
        }
        EXPECT_TRUE(waybill.contains(k.waybillKey.isEmpty() ? size : k.waybillKey)) << waybill.toStdString();
        EXPECT_TRUE(sheets.contains(QStringLiteral("%1 x %2").arg(k.width).arg(k.height)))
            << sheets.toStdString();
        // A label per part: the balcony block's door and windows each with their own size.
        QStringList parts;
        if (k.tab != geometry::TabBalcony)
            parts << QStringLiteral("%1 x %2").arg(k.width).arg(k.height);
        for (const auto& [w, h] :
             {std::pair{F::BLeftWidth, F::BLeftHeight}, std::pair{F::BDoorWidth, F::BDoorHeight},
              std::pair{F::BRightWidth, F::BRightHeight}}) {
            double width = 0, height = 0;
            for (const auto& [field, value] : k.sizes) {
                width = field == w ? value : width;
                height = field == h ? value : height;
            }
            if (width > 0 && height > 0)
                parts << QStringLiteral("%1 x %2").arg(width).arg(height);
        }
        for (const QString& part : parts)
            EXPECT_TRUE(labels.contains(part)) << part.toStdString() << "\n" << labels.toStdString();
    }
}

int main(int argc, char** argv) {
    QTemporaryDir screenConfig;
    paneltest::useSmallScreen(screenConfig);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
