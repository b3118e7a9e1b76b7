// The browser windows over their state: an action shown enabled that cannot run, a filter switch
// that does not show its panel or a settings window that drops what was typed would each mislead
// the user.
#include "components/ui/datagrid.h"
#include "components/ui/dictionarywindow.h"
#include "orders/ui/orderbrowserwindow.h"
#include "orders/ui/readinesssettingswindow.h"
#include "orders/ui/selectbynumberwindow.h"
#include "ordersfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace orders;
using namespace orderstest;

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "offers_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

class OffersUiTest : public OffersTest {
protected:
    void SetUp() override {
        application();
        OffersTest::SetUp();
    }
    BrowserOptions options;
    TMrkState marking{prompt};
};

TEST_F(OffersUiTest, BrowserShowsOrdersAndDisablesActionsOfMissingParts) {
    order(1);
    order(2, 1);
    reread();
    OrderBrowserWindow w({*dm, *srv, prompt, *access, options, ViewOrders, {}, &marking});
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Заказы"));
    EXPECT_EQ(w.KDBGrid1->model()->rowCount(), 1);
    QAction* calc = w.qaction("CalculA");
    ASSERT_NE(calc, nullptr);
    EXPECT_FALSE(calc->isEnabled());
    EXPECT_FALSE(calc->toolTip().isEmpty());
    EXPECT_TRUE(w.qaction("DeleteA")->isEnabled());
    EXPECT_EQ(w.qaction("MoveToOffersA")->text(), QStringLiteral("Перенести в просчеты"));
    // The period switch shows its panel and filters.
    EXPECT_FALSE(w.Panel5->isVisibleTo(&w));
    w.qaction("ShowHideFilter")->trigger();
    EXPECT_TRUE(w.Panel5->isVisibleTo(&w));
    w.qaction("ShowHideFilter")->trigger();
    EXPECT_FALSE(w.Panel5->isVisibleTo(&w));
    w.showAsProduction();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Производство"));
    EXPECT_TRUE(w.Panel7->isVisibleTo(&w));
    w.reject();
}

// Before, "Документы" offered "Дополнительные документы" twice and "Производство" "Список изделий"
// twice, for different prints: the user could not tell which one he was choosing.
TEST_F(OffersUiTest, NoMenuOfTheBrowserNamesTwoItemsAlike) {
    OrderBrowserWindow w({*dm, *srv, prompt, *access, options, ViewOrders, {}, &marking});
    int menus = 0;
    for (QMenu* menu : w.findChildren<QMenu*>()) {
        QStringList captions;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->text().isEmpty())
                captions << a->text();
        if (captions.isEmpty())
            continue;
        ++menus;
        SCOPED_TRACE(captions.join(u'|').toStdString());
        EXPECT_EQ(captions.removeDuplicates(), 0);
    }
    EXPECT_GT(menus, 5);
    EXPECT_EQ(w.qaction("CustDocuments")->text(), QStringLiteral("Дополнительные документы"));
    EXPECT_EQ(w.qaction("CustDocuments1")->text(), QStringLiteral("Дополнительные документы 2"));
    EXPECT_EQ(w.qaction("ManListOfConstrA")->text(), QStringLiteral("Список изделий"));
    EXPECT_EQ(w.qaction("MainListOfConstr1A")->text(), QStringLiteral("Список изделий выделенных заказов"));
    w.reject();
}

// Before, "Кол-во" and "Текущей" of the load chart stood checked side by side in one plain row,
// which reads as one choice with two answers: each choice of the planning panel is framed with its
// caption and has exactly one button checked.
TEST_F(OffersUiTest, EachChoiceOfThePlanningPanelIsFramedWithOneButtonChecked) {
    OrderBrowserWindow w({*dm, *srv, prompt, *access, options, ViewOrders, {}, &marking});
    w.showAsProduction();
    std::map<QWidget*, int> checked, buttons;
    for (QRadioButton* r : w.Panel7->findChildren<QRadioButton*>()) {
        ++buttons[r->parentWidget()];
        checked[r->parentWidget()] += r->isChecked() ? 1 : 0;
    }
    EXPECT_EQ(buttons.size(), 3u); // date field, chart value, chart start
    for (const auto& [parent, n] : buttons) {
        auto* box = qobject_cast<QGroupBox*>(parent);
        ASSERT_NE(box, nullptr) << n << " buttons without a frame";
        EXPECT_FALSE(box->title().isEmpty());
        EXPECT_EQ(checked[parent], 1) << box->title().toStdString();
    }
    w.reject();
}

// Before, the order browser's grid and the holidays grid were made without their settings: widths,
// order and sorting were lost at every closing, the firm's override file was never read, and the
// browser opened where it first opened however the user had moved it.
TEST_F(OffersUiTest, BrowserAndHolidayGridsKeepTheirLayoutsAndTheBrowserItsPlace) {
    order(1);
    reread();
    QTemporaryDir dir;
    settings::Registry reg(dir.filePath(QStringLiteral("r.ini")));
    components::DictionaryContext dictionaryContext;
    components::DictionaryServices dictionary{
        dictionaryContext,
        prompt,
        {},
        {&reg, QStringLiteral("ramoset"), dir.path(), [] { return QStringLiteral("-1"); }},
        {},
        {}};
    const auto columnOf = [](components::DataGrid& g, const QString& field) {
        return g.Columns().indexOfField(field);
    };
    QString field;
    {
        OrderBrowserWindow w({*dm, *srv, prompt, *access, options, ViewOrders, {}, &marking, &dictionary});
        w.show();
        QApplication::processEvents();
        ASSERT_TRUE(w.KDBGrid1->LayoutLoaded());
        field = w.KDBGrid1->Columns().GetColumn(2)->FieldName();
        w.KDBGrid1->horizontalHeader()->resizeSection(2, 177);
        w.move(70, 50);
        w.reject();
    }
    const QString browserGrid = QStringLiteral("\\Software\\K\\Vov\\ramoset\\TViewOffersF\\KDBGrid1\\-1");
    EXPECT_EQ(reg.readInteger(browserGrid, u'W' + field), 177);
    EXPECT_EQ(reg.readInteger(browserGrid, u'P' + field), 2);
    {
        OrderBrowserWindow w({*dm, *srv, prompt, *access, options, ViewOrders, {}, &marking, &dictionary});
        // Where it was left, except that the test screen is narrower than the window: pulled back left
        // until its right edge is on the screen.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint left(std::max(screen.left(), std::min(70, screen.right() + 1 - w.width())),
                          std::max(screen.top(), std::min(50, screen.bottom() + 1 - w.height())));
        EXPECT_EQ(w.pos(), left);
        w.show();
        QApplication::processEvents();
        EXPECT_EQ(w.pos(), left);
        EXPECT_EQ(w.KDBGrid1->horizontalHeader()->sectionSize(columnOf(*w.KDBGrid1, field)), 177);
        w.reject();
    }

    // The firm's file puts "Дл." first at 61 pixels; comments are skipped.
    QFile file(dir.filePath(QStringLiteral("TAutoReadyF_DBGrid1.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("// holidays\r\nQ,61\r\n");
    file.close();
    {
        ReadinessSettingsWindow f(*dm, *srv, nullptr, dictionary.layout);
        f.show();
        QApplication::processEvents();
        ASSERT_TRUE(f.HolidayGrid->LayoutLoaded());
        EXPECT_EQ(f.HolidayGrid->Columns().GetColumn(0)->FieldName(), QStringLiteral("Q"));
        EXPECT_EQ(f.HolidayGrid->horizontalHeader()->sectionSize(0), 61);
        f.HolidayGrid->horizontalHeader()->resizeSection(columnOf(*f.HolidayGrid, QStringLiteral("NAME")),
                                                         203);
    }
    file.remove();
    {
        ReadinessSettingsWindow f(*dm, *srv, nullptr, dictionary.layout);
        f.show();
        QApplication::processEvents();
        EXPECT_EQ(f.HolidayGrid->Columns().GetColumn(0)->FieldName(), QStringLiteral("Q"));
        EXPECT_EQ(
            f.HolidayGrid->horizontalHeader()->sectionSize(columnOf(*f.HolidayGrid, QStringLiteral("NAME"))),
            203);
    }
}

TEST_F(OffersUiTest, ReadinessWindowWritesWhatWasTypedOnOk) {
    ReadinessSettingsWindow f(*dm, *srv);
    f.autoPlan->setChecked(true);
    f.countLimit->setValue(12);
    f.BitBtn1Click();
    EXPECT_EQ(dm->settings().CfgReadyAuto, 1);
    EXPECT_EQ(dm->settings().CfgReadyCountLimit, 12);
    fb::Transaction& tr = srv->transaction(data::DbGlobal);
    EXPECT_EQ(fb::selectValue(tr, "select I1 from USERCONFIG where ID = 1506", {})->toInt(), 12);
}

// Before, the holiday grid showed the raw names D, M, Y, Q next to the keys, and without a
// navigator a holiday could not be added at all.
TEST_F(OffersUiTest, HolidayGridShowsItsCaptionsAndAddsARow) {
    ReadinessSettingsWindow f(*dm, *srv);
    QStringList heads;
    QAbstractItemModel* m = f.HolidayGrid->model();
    ASSERT_NE(m, nullptr);
    for (int c = 0; c < m->columnCount(); ++c)
        if (!f.HolidayGrid->isColumnHidden(c))
            heads << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(heads, (QStringList{"Наименование", "Число", "Месяц", "Год", "Дл."}));
    f.HolidayAdd->trigger();
    dataset::DataSet& h = *dm->Holidays;
    h.fieldByName("NAME").setValue(QStringLiteral("Новый год"));
    h.fieldByName("D").setValue(1);
    h.fieldByName("M").setValue(1);
    h.fieldByName("Q").setValue(8);
    f.HolidayPost->trigger();
    fb::Transaction& tr = srv->transaction(data::DbOffers);
    EXPECT_EQ(fb::selectValue(tr, "select Q from HOLIDAYS where NAME = ?", {QStringLiteral("Новый год")})->toInt(), 8);
}

TEST_F(OffersUiTest, MarkingWindowAddsTypedNumbersAndSelects) {
    order(12);
    order(15);
    reread();
    components::TBookmarkList selection;
    selection.setDataSet(dm->offers);
    SelectByNumberWindow f(marking, *dm, selection);
    f.Edit1->setText("12, 15");
    f.BitBtn3Click();
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("12\n15"));
    EXPECT_EQ(f.Edit1->selectedText(), QStringLiteral("12, 15"));
    f.BitBtn4Click();
    EXPECT_EQ(selection.GetCount(), 2);
}

} // namespace
