// Without these, a template's script that never ends would hold the window for the engine's own two
// minutes with nothing to press, Engine.TotalPages would read 0 in a template that prints
// "Лист N из M" from its script, and what a template holds that the program does not draw would
// only reach the log.
#include "platform/report/fr3reader.h"
#include "reports/reportcentre.h"
#include "reports/scriptrunwatch.h"
#include "reports/templatescript.h"
#include "support/reporttexts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace reports;

namespace {

namespace pas = script::pascal;

QString units(double mm) {
    return QString::number(mm * 96.0 / 25.4, 'f', 5);
}

// A template whose script is `script` (written with &#13;&#10; for line breaks) and whose bands
// are `bands`, A4 with 10 mm margins.
QByteArray fr3(const QString& script, const QString& bands, const QString& more = {}) {
    QString s = script.toHtmlEscaped();
    s.replace(u'\n', QStringLiteral("&#13;&#10;"));
    return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ScriptLanguage="PascalScript" ScriptText.Text="%1" %3>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
%2
  </TfrxReportPage>
</TfrxReport>)")
        .arg(s, bands, more)
        .toUtf8();
}

QString memo(const QString& name, double y, const QString& text, const QString& more = {}) {
    return QStringLiteral(
               R"(<TfrxMemoView Name="%1" Left="0" Top="%2" Width="%3" Height="%4" Text="%5" %6/>)")
        .arg(name, units(y), units(100), units(8), text.toHtmlEscaped(), more);
}

// A loop no exception of the script itself can leave: the only way out is a bound of the run.
const QString kEndless = QStringLiteral("procedure TitleOnBeforePrint(Sender: TfrxComponent);\n"
                                        "begin\n"
                                        "  while True do\n"
                                        "    try\n"
                                        "      raise Exception.Create('снова');\n"
                                        "    except\n"
                                        "    end;\n"
                                        "end;\n"
                                        "begin\n"
                                        "end.");

QByteArray endlessTemplate() {
    return fr3(
        kEndless,
        QStringLiteral(
            R"(<TfrxReportTitle Name="Title" Top="0" Height="%1" OnBeforePrint="TitleOnBeforePrint">%2</TfrxReportTitle>)")
            .arg(units(10), memo(QStringLiteral("Caption"), 0, QStringLiteral("Этикетки фирмы"))));
}

// Stands for the window of a long run: the user presses "Прервать" at its `pressAt`-th look.
class PressingWatch : public ScriptRunWatch {
public:
    explicit PressingWatch(int pressAt) : pressAt_(pressAt) {}
    void begin(const QString& text, std::function<void()> stop) override {
        shown = text;
        stop_ = std::move(stop);
        ++begun;
    }
    void poll() override {
        if (++polls == pressAt_ && stop_)
            stop_();
    }
    void end() override {
        ++ended;
        stop_ = nullptr;
    }
    QString shown;
    int polls = 0, begun = 0, ended = 0;

private:
    int pressAt_;
    std::function<void()> stop_;
};

// A working folder whose REPORTS folder holds the firm's "labels.fr3".
struct FirmLabels {
    explicit FirmLabels(const QByteArray& xml) {
        folders.reportsFolder = QDir(dir.path()).filePath(QStringLiteral("REPORTS"));
        QDir().mkpath(folders.reportsFolder);
        QFile f(QDir(folders.reportsFolder).filePath(QStringLiteral("labels.fr3")));
        if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size())
            ADD_FAILURE() << "the template could not be written";
    }
    QTemporaryDir dir;
    ReportFolders folders;
};

report::ReportTemplate read(const QByteArray& xml, const QString& name = QStringLiteral("labels")) {
    return report::readFr3Template(xml, name).report;
}

QString failureOf(const report::ReportTemplate& t, const TemplateScriptBounds& bounds) {
    report::MapDataSource data;
    try {
        prepareWithScript(t, data, {}, bounds);
    } catch (const report::EReportError& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(TemplateScriptBounds, AnEndlessLoopIsEndedByTheStopButtonAndByTheClock) {
    const report::ReportTemplate t = read(endlessTemplate());
    // The user presses "Прервать" at the window's second look; the clock is far away.
    pas::RunLimits patient;
    patient.wallClock = std::chrono::hours(1);
    patient.steps = 1'000'000'000'000LL;
    PressingWatch watch(2);
    const QString stopped = failureOf(t, {patient, &watch});
    EXPECT_TRUE(stopped.contains(QStringLiteral("Шаблон отчета «labels»"))) << stopped.toStdString();
    EXPECT_TRUE(stopped.contains(QStringLiteral("остановлен пользователем"))) << stopped.toStdString();
    EXPECT_EQ(watch.polls, 2);
    EXPECT_EQ(watch.begun, 1);
    EXPECT_EQ(watch.ended, 1); // the window closes however the run ended
    EXPECT_TRUE(watch.shown.contains(QStringLiteral("«labels»"))) << watch.shown.toStdString();

    // Nobody presses anything: the runner's clock (no time at all here) ends it.
    pas::RunLimits noTime = patient;
    noTime.wallClock = std::chrono::milliseconds(0);
    const QString timedOut = failureOf(t, {noTime, nullptr});
    EXPECT_TRUE(timedOut.contains(QStringLiteral("дольше допустимого времени"))) << timedOut.toStdString();
}

TEST(TemplateScriptBounds, TheReportCentreUsesTheBoundsItIsGivenAndPrintsTheBuiltIn) {
    const FirmLabels firm(endlessTemplate());
    TReportsF centre(firm.folders);
    std::vector<QString> told;
    centre.setNotice([&told](const QString& m) { told.push_back(m); });
    PressingWatch watch(1);
    pas::RunLimits limits;
    limits.wallClock = std::chrono::hours(1);
    centre.setTemplateScriptBounds([&] { return TemplateScriptBounds{limits, &watch}; });
    HandlerDataSource data;
    report::PreparedReport r;
    ASSERT_NO_THROW(r = centre.Prepare(QStringLiteral("labels"), data));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QStringLiteral("остановлен пользователем"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("печатается встроенный шаблон"))) << told[0].toStdString();
    const std::vector<QString> texts = allTexts(r);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), QStringLiteral("Этикетки фирмы")), 0);
}

namespace {

// Three rows that count how often the print asks for them: once per pass.
class CountedRows : public report::MapDataSource {
public:
    int asked = 0;
    int rowCount(const QString& dataset) override {
        ++asked;
        return dataset == u"rows" ? 3 : 0;
    }
};

int count(const std::vector<QString>& texts, const QString& text) {
    return int(std::count(texts.begin(), texts.end(), text));
}

} // namespace

TEST(TemplateScriptBounds, ATemplateThatAsksForThePageCountIsPreparedTwice) {
    // Three rows of 100 mm on 277 mm less the footer's 10: two rows on the first page, one on the
    // second. The footer's texts are made by the script; FinalPass tells the passes apart.
    const QString withCount = QStringLiteral(
        "procedure FooterOnBeforePrint(Sender: TfrxComponent);\n"
        "begin\n"
        "  Sheet.Text := 'Лист ' + IntToStr(Engine.PageNo) + ' из ' + IntToStr(Engine.TotalPages);\n"
        "  if Engine.FinalPass then Pass.Text := 'последний' else Pass.Text := 'первый';\n"
        "end;\n"
        "begin\n"
        "end.");
    QString withoutCount = withCount;
    withoutCount.replace(QStringLiteral(" + ' из ' + IntToStr(Engine.TotalPages)"), QString());
    const QString bands =
        QStringLiteral(
            R"(<TfrxMasterData Name="Rows" Top="20" Height="%1" DataSetName="rows">%2</TfrxMasterData>)")
            .arg(units(100), memo(QStringLiteral("Row"), 0, QStringLiteral("[Line#]"))) +
        QStringLiteral(
            R"(<TfrxPageFooter Name="Footer" Top="300" Height="%1" OnBeforePrint="FooterOnBeforePrint">%2%3</TfrxPageFooter>)")
            .arg(units(10), memo(QStringLiteral("Sheet"), 0, QString()),
                 memo(QStringLiteral("Pass"), 5, QString()) +
                     memo(QStringLiteral("Last"), 2,
                          QStringLiteral("[IIF(<Page#> = <TotalPages#>, 'конец', '')]")));
    const struct {
        const char* what;
        QString script;
        QString attributes;
        int passes;
        const char* firstSheet;
    } cases[] = {
        {"the script reads Engine.TotalPages", withCount, {}, 2, "Лист 1 из 2"},
        {"the template says so", withoutCount, QStringLiteral(R"(EngineOptions.DoublePass="True")"), 2,
         "Лист 1"},
        {"neither", withoutCount, {}, 1, "Лист 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const report::ReportTemplate t = read(fr3(c.script, bands, c.attributes));
        EXPECT_EQ(t.script.doublePass, !c.attributes.isEmpty());
        CountedRows data;
        const report::PreparedReport r = prepareWithScript(t, data, {});
        EXPECT_EQ(data.asked, c.passes);
        ASSERT_EQ(r.pageCount(), 2);
        const std::vector<QString> texts = allTexts(r);
        EXPECT_EQ(count(texts, QString::fromUtf8(c.firstSheet)), 1);
        if (QString::fromUtf8(c.firstSheet).contains(QStringLiteral(" из "))) {
            EXPECT_EQ(count(texts, QStringLiteral("Лист 2 из 2")), 1);
        }
        // Only a count the first pass made can be computed with: the last sheet says so.
        EXPECT_EQ(count(texts, QStringLiteral("конец")), c.passes == 2 ? 1 : 0);
        // What prints is the final pass.
        EXPECT_EQ(count(texts, QStringLiteral("последний")), 2);
        EXPECT_EQ(count(texts, QStringLiteral("первый")), 0);
    }
}

TEST(TemplateScriptBounds, WhatATemplateDoesNotPrintAsDrawnIsToldOncePerTemplate) {
    // A barcode kind the program does not draw, and an EAN-13 whose value has letters.
    const QString bands = QStringLiteral(R"(<TfrxReportTitle Name="Title" Top="0" Height="%1">
<TfrxBarCodeView Name="Odd" Left="0" Top="0" Width="%2" Height="%3" BarType="bcCodeStrange" Text="1"/>
<TfrxBarCodeView Name="Ean" Left="0" Top="%3" Width="%2" Height="%3" BarType="bcCodeEAN13" Text="ABC"/>
</TfrxReportTitle>)")
                              .arg(units(60), units(40), units(20));
    const FirmLabels firm(fr3(QStringLiteral("begin\nend."), bands));
    TReportsF centre(firm.folders);
    std::vector<QString> told;
    centre.setNotice([&told](const QString& m) { told.push_back(m); });
    HandlerDataSource data;
    for (int print = 0; print < 3; ++print)
        centre.Prepare(QStringLiteral("labels"), data);
    // One message for what the file holds, one for what the print could not draw; three prints.
    ASSERT_EQ(told.size(), 2u);
    for (const QString& m : told) {
        EXPECT_TRUE(m.contains(QStringLiteral("Шаблон отчета «labels»"))) << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("печатается не совсем так, как нарисован"))) << m.toStdString();
    }
    EXPECT_TRUE(told[0].contains(QStringLiteral("штрихкод Odd вида «bcCodeStrange» печатается текстом")))
        << told[0].toStdString();
    EXPECT_TRUE(told[1].contains(QStringLiteral("штрихкод Ean со значением «ABC» печатается текстом")))
        << told[1].toStdString();
}

namespace {

// Rows the print takes its time over (a database that answers slowly): the host's own work
// between the script's handlers.
class SlowRows : public report::MapDataSource {
public:
    int rowCount(const QString& dataset) override { return dataset == u"rows" ? 10 : 0; }
    void moveTo(const QString&, int) override { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }
};

} // namespace

TEST(TemplateScriptBounds, TheClockCountsTheScriptsOwnTimeNotThePrintsWork) {
    // Ten rows of 150 ms each keep the print 1.5 s and more at work, past the clock of 1 s; the
    // script's own part (a handler setting each row's text) takes microseconds, so even a busy
    // machine leaves it far under the clock. The sleeps only make the host's share long enough.
    const QString bands =
        QStringLiteral(
            R"(<TfrxMasterData Name="Rows" Top="0" Height="%1" DataSetName="rows" OnBeforePrint="RowsOnBeforePrint">%2</TfrxMasterData>)")
            .arg(units(10), memo(QStringLiteral("Row"), 0, QString()));
    const report::ReportTemplate t =
        read(fr3(QStringLiteral("var n: Integer;\n"
                                "procedure RowsOnBeforePrint(Sender: TfrxComponent);\n"
                                "begin\n"
                                "  n := n + 1;\n"
                                "  Row.Text := 'Строка ' + IntToStr(n);\n"
                                "end;\n"
                                "begin\n"
                                "  n := 0;\n"
                                "end."),
                 bands));
    pas::RunLimits limits;
    limits.wallClock = std::chrono::milliseconds(1000);
    SlowRows data;
    report::PreparedReport r;
    ASSERT_NO_THROW(r = prepareWithScript(t, data, {}, {limits, nullptr}));
    const std::vector<QString> texts = allTexts(r);
    EXPECT_EQ(count(texts, QStringLiteral("Строка 10")), 1);
}

// 10,000 labels whose EAN-13 value has letters ("P1" .. "P10000"): one line in one message, the
// count and the first three values, and the firm's labels print with the values as text. The
// message once held every value: 10,000 lines (1.24 M characters) in a box taller than the screen.
TEST(TemplateScriptBounds, ABarcodeRefusedOnEveryRowIsToldInOneShortMessage) {
    const QString bands =
        QStringLiteral(R"(<TfrxReportTitle Name="Title" Top="0" Height="%1">%2</TfrxReportTitle>
<TfrxMasterData Name="Label" Top="%1" Height="%1" RowCount="10000" Columns="2" ColumnWidth="%3">
<TfrxBarCodeView Name="Ean" Left="0" Top="0" Width="%4" Height="%5" BarType="bcCodeEAN13" Text="P[Line#]"/>
</TfrxMasterData>)")
            .arg(units(10), memo(QStringLiteral("Caption"), 0, QStringLiteral("Этикетки фирмы")), units(95),
                 units(40), units(8));
    const FirmLabels firm(fr3(QStringLiteral("begin\nend."), bands));
    TReportsF centre(firm.folders);
    std::vector<QString> told;
    centre.setNotice([&told](const QString& m) { told.push_back(m); });
    pas::RunLimits limits;
    limits.wallClock = std::chrono::seconds(60);
    centre.setTemplateScriptBounds([&] { return TemplateScriptBounds{limits, nullptr}; });
    HandlerDataSource data;
    const report::PreparedReport r = centre.Prepare(QStringLiteral("labels"), data);
    ASSERT_EQ(told.size(), 1u);
    const QString& m = told[0];
    EXPECT_TRUE(m.contains(
        QStringLiteral("штрихкод Ean печатается текстом, значений: 10000 (первые: «P1», «P2», «P3»)")))
        << m.toStdString();
    EXPECT_EQ(m.count(QStringLiteral("штрихкод")), 1);
    EXPECT_LT(m.size(), 400) << m.toStdString();
    const std::vector<QString> texts = allTexts(r);
    EXPECT_EQ(count(texts, QStringLiteral("Этикетки фирмы")), 1);
    EXPECT_EQ(count(texts, QStringLiteral("P10000")), 1);
    EXPECT_EQ(count(texts, QStringLiteral("P5000")), 1);
}

// Twelve barcode objects that all refuse their value: the message names eight and counts the
// other 12 - 8 = 4, so it still fits the screen.
TEST(TemplateScriptBounds, ManyNotesAreCutToWhatTheScreenShows) {
    QString objects;
    for (int i = 1; i <= 12; ++i)
        objects +=
            QStringLiteral(
                R"(<TfrxBarCodeView Name="Ean%1" Left="0" Top="%2" Width="%3" Height="%4" BarType="bcCodeEAN13" Text="X%1"/>)")
                .arg(i)
                .arg(units(10 * (i - 1)), units(40), units(8));
    const FirmLabels firm(
        fr3(QStringLiteral("begin\nend."),
            QStringLiteral(R"(<TfrxReportTitle Name="Title" Top="0" Height="%1">%2</TfrxReportTitle>)")
                .arg(units(130), objects)));
    TReportsF centre(firm.folders);
    std::vector<QString> told;
    centre.setNotice([&told](const QString& m) { told.push_back(m); });
    HandlerDataSource data;
    centre.Prepare(QStringLiteral("labels"), data);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].count(QStringLiteral("штрихкод Ean")), 8) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("штрихкод Ean8 со значением «X8»"))) << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QStringLiteral("Ean9"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("и еще замечаний: 4"))) << told[0].toStdString();
}
