// Every document, report and export of the order browser, and the report actions of the main
// window, on an order saved from the offer buffer of the demo databases, in the program as it is
// built after login. Each must prepare something that is not empty (a report, a workbook, a file,
// a message with figures) or say why it cannot; an action that silently does nothing, or a report
// that comes out blank, fails here although its library passes alone.
#include "constructionfile/constructionfile.h"
#include "constructionfile/streamcompression.h"
#include "app/ui/mainwindowrun.h"
#include "app/ui/mainwindow.h"
#include "data/tdm.h"
#include "catalogue/modelsdbfixture.h"
#include "orders/bufferwindowstate.h"
#include "orders/orderconstructionstore.h"
#include "components/ui/datagrid.h"
#include "orders/ui/orderbrowserwindow.h"
#include "panel/panelsession.h"
#include "platform/fb/fb.h"
#include "platform/workbook/workbook.h"
#include "reports/ui/reportdesignerwindow.h"
#include "reports/ui/reportpreview.h"
#include "reports/ui/workbookwindow.h"
#include "constructionfile/constructionfixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <tuple>
#include <gtest/gtest.h>

namespace {

int argc = 1;
char arg0[] = "order_documents_program_tests";
char* argv[] = {arg0, nullptr};

class OrderDocumentsProgramTest : public cataloguetest::ModelsDatabaseTest {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance())
            new QApplication(argc, argv);
        ModelsDatabaseTest::SetUpTestSuite();
    }
};

QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What an action left for the user.
struct Outcome {
    QStringList shown;  // "report N pages", "workbook N cells"
    QStringList said;   // messages
    QStringList errors; // messages that say why not
    QString pdf;        // the first report's text
    QStringList workbooks; // the files of the workbooks shown
};

// Closes the windows an action opens and notes what they held.
class WindowWatcher : public QObject {
public:
    Outcome* out = nullptr;
    QString pdfPath;
    WindowWatcher() {
        timer_.setInterval(30);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    }
    void start() { timer_.start(); }
    void stop() { timer_.stop(); }

private:
    void look() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !out || qobject_cast<orders::OrderBrowserWindow*>(w) || qobject_cast<app::MainWindow*>(w))
            return;
        if (auto* p = qobject_cast<reports::ReportPreview*>(w)) {
            int texts = 0;
            for (const report::PreparedPage& page : p->pages().pages)
                for (const report::PreparedItem& item : page.items)
                    if (const auto* t = std::get_if<report::PreparedText>(&item); t && !t->text.trimmed().isEmpty())
                        ++texts;
            out->shown << QStringLiteral("report %1 pages %2 texts").arg(p->pages().pageCount()).arg(texts);
            p->errorSink = [this](const QString& m) { out->errors << m; };
            if (out->pdf.isEmpty() && texts > 0 && p->exportPdfTo(pdfPath))
                out->pdf = pdfText(pdfPath);
            p->reject();
        } else if (auto* wb = qobject_cast<reports::WorkbookWindow*>(w)) {
            int cells = 0;
            for (QTableWidget* t : wb->findChildren<QTableWidget*>())
                for (int r = 0; r < t->rowCount(); ++r)
                    for (int c = 0; c < t->columnCount(); ++c)
                        cells += t->item(r, c) && !t->item(r, c)->text().isEmpty();
            out->shown << QStringLiteral("workbook %1 cells").arg(cells);
            out->workbooks << wb->path();
            wb->reject();
        } else if (auto* d = qobject_cast<QDialog*>(w)) {
            out->shown << QStringLiteral("window ") + d->windowTitle();
            d->reject();
        } else {
            w->close();
        }
    }
    QTimer timer_;
};

bool nonEmpty(const Outcome& o) {
    for (const QString& s : o.shown)
        if (!s.contains(QStringLiteral(" 0 texts")) && !s.contains(QStringLiteral(" 0 cells")) &&
            !s.startsWith(QStringLiteral("report 0")))
            return true;
    return false;
}

TEST_F(OrderDocumentsProgramTest, EveryDocumentActionPreparesAReportOrSaysWhyNot) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    QDir().mkpath(work.filePath(QStringLiteral("EXTREP")));
    // The certificate's template: the first row to write in A1.
    {
        workbook::Workbook t = workbook::Workbook::withDefaultSheets(1);
        t.sheet(1).setValue(1, 1, 3.0);
        t.sheet(1).setValue(2, 2, QStringLiteral("Акт выполненных работ"));
        t.save(work.filePath(QStringLiteral("EXTREP/act.xlsx")));
    }

    // The demo order: a 1600 x 1200 window of the demo system put into the offer buffer with its
    // materials and report values, saved as an order through the buffer window.
    data::TDM& dm = *session->DM();
    data::TRMSRV& srv = *session->RMSRV();
    panel::OfferBuffer& buffer = session->panels().buffer;
    prompt->answer = true;
    // Puts one window into the offer buffer, as the panel would after "В буфер".
    // `scale` mm per model unit: 10 gives 1600 x 1200.
    const auto bufferEntry = [&](double scale, const QString& modelName = {}) {
        geometry::ModelGeometry model = fixture::rectangleWithMullion();
        model.ModelScale = scale;
        if (!modelName.isEmpty())
            model.ModelName = modelName;
        catalogue::ConstructionSideValues side;
        side.width = 160 * scale;
        side.height = 120 * scale;
        side.sizeText = QStringLiteral("%1x%2").arg(side.width).arg(side.height);
        side.area = side.width * side.height / 1e6;
        side.sizes.rectangle[0] = int(side.height);
        side.sizes.rectangle[1] = int(side.width);
        panel::PanelChoices choices;
        choices.profileSystemId = 1;
        choices.hardwareId = 1;
        choices.glazingText = QStringLiteral("4-16-4");
        choices.quantity = 2;
        panel::Buf& e = buffer.slot(buffer.count() + 1);
        e.used = true;
        e.model = catalogue::SaveModelToBytes(model, choices, side, {});
        e.picture = QImage(193, 168, QImage::Format_RGB32);
        e.picture.fill(Qt::white);
        e.profSysId = 1;
        e.profSysName = QStringLiteral("DEMO 60");
        e.offerLists[0] = QStringList{QStringLiteral("Конструкция"), QStringLiteral("DEMO 60")};
        e.offerLists[1] = QStringList{QStringLiteral("Окно")};
        QStringList l7{QStringLiteral("0"),    QStringLiteral("1,92"), QStringLiteral("1600"),
                       QStringLiteral("1200"), QStringLiteral("2"),    QStringLiteral("2")};
        while (l7.size() < 20)
            l7 << QString();
        e.offerLists[7] = l7;
        e.offerLists[8] = QStringList{QStringLiteral("512,40")};
        e.offerLists[3] = QStringList{{}, {}, {}, {}, {}, QStringLiteral("2")};
        for (auto [id, mm] : {std::pair{1, 5600.0}, std::pair{2, 1200.0}, std::pair{3, 4000.0}}) {
            matlist m;
            m.materialId = id;
            m.quantity = 2;
            m.amount = mm;
            m.divisor = 1000;
            e.materials.push_back(m);
        }
        e.lastMaterial = 2;
        e.reportValues[0][0] = 2;
        e.reportValues[0][1] = 512.4;
        e.reportValues[0][3] = 60;
        e.reportValues[0][5] = 3.84;
        buffer.setCount(buffer.count() + 1);
    };
    // Saves the buffer as order `number` through the buffer window and empties the buffer.
    const auto saveOrder = [&](int number) {
        dm.settings().CfgAutoNumberOrders = 0; // the numbers are typed; the demo would give its own
        orders::DbConstructionStore store(srv);
        orders::BufferWindowState::Services s{dm, srv, *prompt, buffer, store, nullptr, {},
                                              {}, {},  {},      {},     {},    {}};
        s.header = [number] {
            panel::OrderHeaderVars h;
            h.ActDate = QStringLiteral("02.03.2026");
            h.NONAKL = QString::number(number);
            h.ClientID = 1;
            return h;
        };
        s.viewMode = [] { return 0; };
        s.setViewMode = [](int) {};
        orders::BufferWindowState window(std::move(s));
        window.FormCreate();
        const std::optional<long long> id = window.SaveOfferA();
        EXPECT_TRUE(id) << (prompt->errors + prompt->asked).join(u'\n').toStdString();
        for (int k = 1; k <= buffer.count(); ++k)
            buffer.slot(k) = panel::Buf{};
        buffer.setCount(0);
        dm.offers->refresh();
        return id.value_or(0);
    };
    bufferEntry(10);
    ASSERT_NE(saveOrder(501), 0);
    // A price matrix order: two windows and the steps "3*2" in its remark.
    bufferEntry(10);
    bufferEntry(12.5, QStringLiteral("1F"));
    const long long matrixOrder = saveOrder(502);
    ASSERT_NE(matrixOrder, 0);
    {
        orders::OffersWrite w(srv);
        fb::execute(w.tr(), QStringLiteral("update OFFERS set ZREM = '3*2' where ID = ?"), {matrixOrder});
        w.commit();
        dm.offers->refresh();
    }

    std::map<QString, Outcome> outcomes;
    QStringList disabled;
    bool walked = false;
    WindowWatcher watcher;
    watcher.pdfPath = work.filePath(QStringLiteral("report.pdf"));
    prompt->answer = true;
    prompt->passwordAnswer = true;

    app::MainWindowRun run;
    run.fileName = [&work](const QString& caption, const QString&, bool) {
        return work.filePath(QStringLiteral("EXTREP/") + QString(caption).replace(u' ', u'_'));
    };
    run.inspect = [&](app::MainWindow& w) {
        QTimer walker;
        walker.setInterval(50);
        QObject::connect(&walker, &QTimer::timeout, [&] {
            auto* browser = qobject_cast<orders::OrderBrowserWindow*>(QApplication::activeModalWidget());
            if (!browser || walked)
                return;
            walked = true;
            ASSERT_TRUE(dm.offers->locate(QStringLiteral("NONAKL"), 501));
            for (const orders::BrowserAction& a : browser->state().actions()) {
                static const QStringList menus = {"SDocumentA", "SCalcA", "STotalA", "SInternalA", "SExpA"};
                bool inMenu = false;
                for (const char* item :
                     {"ViewCurOfferA", "ViewCurOffer1A", "ViewOffersPA", "BSpecA", "MontCostA", "ActA", "MakeDocs",
                      "MakeDocsPosA", "CustDocuments", "CustDocuments1", "CalculA", "CalcXlA", "CalcXlPosA", "SpecA",
                      "SpecA1", "TotalSA", "TotWeightA", "ChkSumOfOfficeA", "Report1A", "Report2A", "Report3A",
                      "Report4A", "Report5A", "Report6A", "Of1A", "Of2A", "Of3A", "Of4A", "MakePriceXYA",
                      "CopyPricesToClipA", "StpView", "SPanelsExportA", "NOPanesExpA", "FurnToXl", "StvShowA", "OptA",
                      "OffersToExcelA", "OffersFromExcel", "ExpMCDU", "ExpPaneDXFA", "EUROA"})
                    inMenu = inMenu || a.name == QLatin1String(item);
                if (!inMenu || !a.visible)
                    continue;
                QAction* act = browser->qaction(a.name);
                if (!act->isEnabled()) {
                    disabled << a.name + QStringLiteral(": ") + act->toolTip();
                    continue;
                }
                Outcome& o = outcomes[a.name];
                prompt->reset();
                prompt->answer = true;
                watcher.out = &o;
                dm.offers->locate(QStringLiteral("NONAKL"), 501);
                act->trigger();
                QCoreApplication::processEvents();
                watcher.out = nullptr;
                o.said = prompt->infos;
                o.errors << prompt->errors;
            }
            // The price matrix of a real order: the first window priced at every size.
            Outcome& matrix = outcomes[QStringLiteral("matrix")];
            prompt->reset();
            prompt->answer = true;
            watcher.out = &matrix;
            browser->KDBGrid1->SelectedRows().Clear();
            dm.offers->locate(QStringLiteral("NONAKL"), 502);
            browser->qaction(QStringLiteral("MakePriceXYA"))->trigger();
            QCoreApplication::processEvents();
            watcher.out = nullptr;
            matrix.said = prompt->infos;
            matrix.errors << prompt->errors;
            // The sizes by model group: a double click with Shift and the right button on the left
            // of the bottom panel, over both orders.
            Outcome& sizes = outcomes[QStringLiteral("sizes")];
            prompt->reset();
            watcher.out = &sizes;
            components::TBookmarkList& chosen = browser->KDBGrid1->SelectedRows();
            chosen.Clear();
            for (int number : {501, 502}) {
                dm.offers->locate(QStringLiteral("NONAKL"), number);
                chosen.SetCurrentRowSelected(true);
            }
            auto* bottom = browser->findChild<QWidget*>(QStringLiteral("Panel1"));
            ASSERT_NE(bottom, nullptr);
            const QPointF at(5, bottom->height() / 2.0);
            // Without Shift, without the right button or on the right half nothing starts.
            for (auto [x, buttons, keys] :
                 {std::tuple{5.0, Qt::RightButton, Qt::NoModifier}, std::tuple{5.0, Qt::LeftButton, Qt::ShiftModifier},
                  std::tuple{bottom->width() - 5.0, Qt::RightButton, Qt::ShiftModifier}}) {
                const QPointF p(x, at.y());
                QMouseEvent other(QEvent::MouseButtonDblClick, p, bottom->mapToGlobal(p), buttons, buttons, keys);
                QApplication::sendEvent(bottom, &other);
                QCoreApplication::processEvents();
            }
            EXPECT_TRUE(sizes.shown.isEmpty()) << sizes.shown.join(u',').toStdString();
            QMouseEvent click(QEvent::MouseButtonDblClick, at, bottom->mapToGlobal(at), Qt::RightButton,
                              Qt::RightButton, Qt::ShiftModifier);
            QApplication::sendEvent(bottom, &click);
            QCoreApplication::processEvents();
            watcher.out = nullptr;
            sizes.said = prompt->infos;
            sizes.errors << prompt->errors;
            browser->reject();
        });
        walker.start();
        watcher.start();
        w.action(app::MainAction::OffersView)->trigger();
        walker.stop();

        // The main window's report actions.
        for (app::MainAction a : {app::MainAction::DesignReport, app::MainAction::EditReport}) {
            Outcome& o = outcomes[QStringLiteral("main %1").arg(int(a))];
            prompt->reset();
            QTimer closer;
            closer.setInterval(30);
            QObject::connect(&closer, &QTimer::timeout, [&] {
                QWidget* top = QApplication::activeModalWidget();
                if (auto* d = qobject_cast<reports::ReportDesignerWindow*>(top)) {
                    d->openTemplate(QStringLiteral("calculation"));
                    o.shown << QStringLiteral("designer %1 bands").arg(d->designer().bandCount());
                    d->reject();
                } else if (auto* p = qobject_cast<reports::ReportPreview*>(top)) {
                    // The main window prints nothing before: the editor opens on saved pages.
                    o.shown << QStringLiteral("editor");
                    p->reject();
                }
            });
            closer.start();
            w.action(a)->trigger();
            closer.stop();
            o.errors = prompt->errors;
        }
        watcher.stop();
    };
    app::runMainWindow(*session, run);
    QDir::setCurrent(previous);
    ASSERT_TRUE(walked);

    QStringList report;
    for (const auto& [name, o] : outcomes)
        report << name + QStringLiteral(": ") + o.shown.join(u',') + QStringLiteral(" | ") + o.said.join(u',') +
                      QStringLiteral(" | ") + o.errors.join(u',');
    const std::string all = report.join(u'\n').toStdString() + "\ndisabled:\n" + disabled.join(u'\n').toStdString();
    if (qEnvironmentVariableIsSet("DOCUMENTS_TRACE"))
        fprintf(stderr, "%s\n", all.c_str());

    // Every action did something the user can see: a non-empty report or workbook, a message with
    // its result, or a message saying why not. A disabled action says why it is disabled.
    for (const auto& [name, o] : outcomes) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(nonEmpty(o) || !o.said.isEmpty() || !o.errors.isEmpty()) << all;
    }
    for (const QString& d : disabled)
        EXPECT_FALSE(d.endsWith(QStringLiteral(": "))) << d.toStdString();
    // Only the actions that do nothing at all are disabled.
    for (const QString& d : disabled)
        EXPECT_TRUE(d.startsWith(QStringLiteral("TotWeightA:")) || d.startsWith(QStringLiteral("Of4A:")))
            << d.toStdString();

    // The exports that recalculate the order's constructions show their workbooks with its figures.
    for (const char* name : {"StpView", "OptA", "StvShowA", "SPanelsExportA", "NOPanesExpA", "Of1A", "Of2A", "Of3A",
                             "ChkSumOfOfficeA"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(outcomes.count(QString::fromLatin1(name))) << all;
        const Outcome& o = outcomes[QString::fromLatin1(name)];
        EXPECT_TRUE(nonEmpty(o)) << all;
        for (const QString& e : o.errors)
            EXPECT_EQ(e, QStringLiteral("Внимание! Сомнительная дата готовности!")) << all;
    }
    // The two-window order gives its matrix.
    EXPECT_TRUE(outcomes[QStringLiteral("matrix")].said.contains(QStringLiteral("Матрица подготовлена!"))) << all;
    EXPECT_TRUE(nonEmpty(outcomes[QStringLiteral("matrix")])) << all;
    // Resized headless, the windows re-fit their additional profiles without asking at every size.
    for (const QString& shown : outcomes[QStringLiteral("matrix")].shown)
        EXPECT_FALSE(shown.startsWith(QStringLiteral("window "))) << all;
    // A one-construction order is no price matrix: the user is told so.
    EXPECT_TRUE(outcomes[QStringLiteral("MakePriceXYA")].errors.contains(
        QStringLiteral("На основе данного заказа невозможно сформировать матрицу цен!")))
        << all;
    // The sizes by model group: the one "1F" window of the two orders on the first sheet, recalculated.
    {
        const Outcome& o = outcomes[QStringLiteral("sizes")];
        EXPECT_TRUE(o.errors.isEmpty()) << all;
        ASSERT_EQ(o.workbooks.size(), 1) << all;
        const workbook::Workbook wb = workbook::Workbook::load(o.workbooks[0]);
        ASSERT_EQ(wb.sheetCount(), 10);
        const workbook::Sheet& first = wb.sheet(1);
        EXPECT_EQ(first.text(6, 1), QStringLiteral("1F"));
        EXPECT_EQ(first.value(6, 2).toDouble(), 1500.0);
        EXPECT_EQ(first.value(6, 3).toDouble(), 2000.0);
        EXPECT_EQ(first.value(6, 4).toDouble(), 2.0);
        EXPECT_EQ(first.lastRow(), 6);
    }
    // "€": the order's price message.
    EXPECT_TRUE(outcomes[QStringLiteral("EUROA")].said.join(u' ').contains(QStringLiteral("Цена заказа: ")))
        << all;

    // The order's own documents come out with its figures.
    for (const char* name : {"CalculA", "CalcXlA", "CalcXlPosA", "SpecA", "SpecA1", "Report1A", "Report4A",
                             "OffersToExcelA", "ActA", "ViewCurOfferA"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(outcomes.count(QString::fromLatin1(name))) << all;
        const Outcome& o = outcomes[QString::fromLatin1(name)];
        EXPECT_TRUE(nonEmpty(o)) << all;
        EXPECT_TRUE(o.errors.isEmpty()) << all;
    }
    const QString calculation = outcomes[QStringLiteral("CalculA")].pdf;
    if (!calculation.isEmpty()) { // pdftotext is installed
        EXPECT_TRUE(calculation.contains(QStringLiteral("Профиль рамы D60-101"))) << calculation.toStdString();
        EXPECT_TRUE(calculation.contains(QStringLiteral("501"))) << calculation.toStdString();
    }
    // The item sheet has its table with sizes and quantities and the totals under it.
    const QString itemSheet = outcomes[QStringLiteral("BSpecA")].pdf;
    if (!itemSheet.isEmpty()) {
        for (const char* part : {"Размер, мм", "1600 x 1200", "Итого: 2 шт."})
            EXPECT_TRUE(itemSheet.contains(QString::fromUtf8(part))) << part << itemSheet.toStdString();
    }
    EXPECT_TRUE(outcomes[QStringLiteral("MakeDocs")].said.contains(QStringLiteral("Документы подготовлены!")));
    EXPECT_TRUE(outcomes[QStringLiteral("Report1A")].said.contains(QStringLiteral("Отчет подготовлен.")));
    EXPECT_TRUE(outcomes[QStringLiteral("MakeDocsPosA")].said.contains(QStringLiteral("Документы подготовлены!")))
        << all;
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("EXTREP/Экспорт_MCDU"))) ||
                !outcomes[QStringLiteral("ExpMCDU")].errors.isEmpty())
        << all;
}

} // namespace
