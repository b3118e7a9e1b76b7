// Without these, an installation's own script could be ignored or beaten by the wrong source, a
// broken script could run half-way, and the production scripts could name or fill the cutting job
// workbooks differently from what the optimiser and the labels expect.
#include "base/prompt.h"
#include "platform/dataset/dataset.h"
#include "platform/text/text.h"
#include "platform/workbook/workbook.h"
#include "reports/scriptlibrary.h"
#include "reports/scripttable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace reports;
using script::Value;

namespace {

// Takes the place of the user's message boxes. Warnings land in the same list as infos, so a test
// that compares infos with an exact list also catches an unexpected warning, and errors stay apart
// so that a test can demand none. A question is answered yes and a password request is refused.
class RecordingPrompt : public base::Prompt {
public:
    QStringList infos, errors;
    void info(const QString& m) override { infos << m; }
    void warning(const QString& m) override { infos << m; }
    void error(const QString& m) override { errors << m; }
    bool question(const QString&) override { return true; }
    bool password(const base::PasswordRequest&) override { return false; }
};

// Missing parent folders are made first, and WriteOnly truncates, so a second call with the same
// path replaces the script a test wrote earlier. The ASSERT leaves only this helper: if the file
// cannot be opened, the calling test is marked failed but goes on. The file is closed by the
// destructor on return, so the bytes are on disk before a script is run.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Runs scripts against two temporary folders, one for the installation and one for the clients'
// own scripts. The runner is built from the table, the library and the prompt, so it must stay
// declared after them. GoogleTest builds a new fixture for each test, so slots, files and rows do
// not pass from one test to the next.
class ScriptTableTest : public ::testing::Test {
protected:
    QTemporaryDir work;
    QTemporaryDir clients;
    ScriptTable table;
    ScriptLibrary library;
    RecordingPrompt prompt;
    ScriptRunner runner{table, library, &prompt};
    // Stands for the stored rows, keyed by script number. The lookups read it at the time of the
    // call, so a test can change a row between two runs without setting the overrides again.
    std::map<int, QString> userParams;

    void SetUp() override {
        library.paths().setWorkFolders({work.path()});
        ScriptOverrides o;
        // A missing key gives nullopt, meaning there is no row, while a key that holds an empty
        // string gives an engaged optional. The two must stay distinct: no row leaves the built-in
        // script in force, but an empty row replaces it with nothing.
        o.userParam = [this](int id) -> std::optional<QString> {
            const auto it = userParams.find(id);
            return it == userParams.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        o.workFolder = work.path();
        // The number 7 becomes a folder with three digits: the override test writes to 007/scripts
        // under the clients' folder and expects its files to be found through this path.
        o.clientScriptsFolder = clientScriptsFolder(clients.path(), 7);
        runner.setOverrides(o);
    }
    // The trailing slash is part of the contract with the scripts, which join a file name straight
    // onto FDIR, as in FDIR + 'k1.pcx'.
    QString fdir() const { return work.path() + u"/"_qs; }
    // Runs one script with the given input variables and returns the values of the names in out. A
    // refused run becomes an empty map, so reading a result from it with at() throws and fails the
    // test. Errors raised while the script runs are not caught here. Tests that must tell a
    // refusal from an empty result call the runner directly.
    std::map<QString, Value> run(int tag, const QString& file, std::vector<std::pair<QString, Value>> in,
                                 QStringList out, int registration = RegisterMain) {
        ScriptRun r;
        r.tag = tag;
        r.fileName = file;
        r.registration = registration;
        r.in = std::move(in);
        r.out = std::move(out);
        return runner.run(r).value_or(std::map<QString, Value>{});
    }
};

} // namespace

TEST_F(ScriptTableTest, OverridesApplyInOrderAndTheLastFoundWins) {
    const int tag = 604;
    const QString name = u"MakeBeforeOptim.txt"_qs;
    // Goes past the runner and fills the table's slot straight from the sources, so the test sees
    // which text won without running it. Slots are numbered from the script number less 600, so
    // script 604 sits in slot 4.
    auto loaded = [&] {
        ScriptOverrides o;
        o.userParam = [this](int id) -> std::optional<QString> {
            const auto it = userParams.find(id);
            return it == userParams.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        o.workFolder = work.path();
        o.clientScriptsFolder = clientScriptsFolder(clients.path(), 7);
        LoadScript(table, o, tag, tag - 600, name);
        return table.slot(tag - 600);
    };
    // The sources are added from the weakest to the strongest and none is taken away, so each
    // expectation shows that the newest one beats all those before it: built-in text, stored row,
    // the work folder's SCRIPTS, then the client's folder.
    EXPECT_TRUE(loaded().contains(u"cutting job workbook"_qs)); // built in
    userParams[604] = u"-- row"_qs;
    EXPECT_EQ(loaded(), u"-- row"_qs);
    writeFile(work.filePath(u"SCRIPTS/MakeBeforeOptim.pas"_qs), "-- pas");
    EXPECT_EQ(loaded(), u"-- pas"_qs); // without the .txt file
    // This file is written after the .pas one and still loses, so the extension decides and not
    // the order in which the files appeared.
    writeFile(work.filePath(u"SCRIPTS/makebeforeoptim.TXT"_qs), "-- txt");
    EXPECT_EQ(loaded(), u"-- pas"_qs); // both present: the pas variant wins
    // Here a .txt file beats the .pas file of the work folder: the folder ranks above the
    // extension, and the extension matters only between two files of one folder.
    writeFile(clients.filePath(u"007/scripts/MakeBeforeOptim.txt"_qs), text::toCp1251(u"-- клиент"));
    EXPECT_EQ(loaded(), u"-- клиент"_qs); // the firm's folder wins, cp1251 read as such
    // The same kind of Cyrillic text is now stored in UTF-8, where the .txt file beside it is in
    // cp1251. Both must come out readable, so the loader may not assume a single encoding.
    writeFile(clients.filePath(u"007/scripts/MakeBeforeOptim.pas"_qs), u"-- клиент pas"_qs.toUtf8());
    EXPECT_EQ(loaded(), u"-- клиент pas"_qs);
}

// Without the hold an action running one script per batch reads its settings row and folders for
// every batch; with a hold that outlived its action, a firm's changed script would not be run.
TEST_F(ScriptTableTest, HeldTextsServeOneActionAndTheNextReadsTheSourcesAgain) {
    // Counts how often the stored row is asked for. No script file is written in this test, so the
    // row is the source that decides, and the counter shows whether a run used a held text or went
    // back to the sources.
    int reads = 0;
    ScriptOverrides o;
    o.userParam = [this, &reads](int id) -> std::optional<QString> {
        ++reads;
        const auto it = userParams.find(id);
        return it == userParams.end() ? std::nullopt : std::optional<QString>(it->second);
    };
    o.workFolder = work.path();
    runner.setOverrides(o);
    auto text = [](const char* value) {
        return QStringLiteral("var filename: variant; begin filename := '%1'; end.")
            .arg(QString::fromUtf8(value));
    };
    // Each call is a whole run of the script, so its answer tells which text was executed and not
    // merely which one was loaded.
    auto filename = [this](int tag) {
        return run(tag, u"getfnono.txt"_qs, {}, {u"filename"_qs}).at(u"filename"_qs).toString();
    };
    userParams[615] = text("первый");
    userParams[617] = text("другой");
    {
        // The hold lasts as long as this object, which is why the block has its own braces. Within
        // it, script 615 is read once (reads = 1) and keeps its old text although the row changes,
        // and script 617 adds one read (reads = 2).
        const auto hold = runner.holdTexts();
        EXPECT_EQ(filename(615), u"первый"_qs);
        userParams[615] = text("второй"); // changed while the action runs
        EXPECT_EQ(filename(615), u"первый"_qs);
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(filename(617), u"другой"_qs); // another script keeps its own text
        EXPECT_EQ(reads, 2);
        // Nesting must not start a new set of texts: if it did, 615 would be read again here,
        // giving the changed text and a count of 3 instead of 2.
        const auto inner = runner.holdTexts(); // a second hold shares the texts held
        EXPECT_EQ(filename(615), u"первый"_qs);
        EXPECT_EQ(reads, 2);
    }
    // Both holds ended with the block, so this run has to ask for the row again, which brings the
    // new text and raises the count from 2 to 3.
    EXPECT_EQ(filename(615), u"второй"_qs); // the next action reads the row again
    EXPECT_EQ(reads, 3);

    // A held text keeps the source its messages name.
    userParams[616] = u"begin raise Exception.Create('нет папки'); end."_qs;
    // The first pass loads the text and the second takes it from the hold. Both messages must open
    // with the same source, so the hold has to keep the source's name next to the text. The count
    // goes from 3 to 4 for the two passes together.
    const auto hold = runner.holdTexts();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        try {
            run(616, u"getfnono.txt"_qs, {}, {});
            ADD_FAILURE() << "no error";
        } catch (const script::EScriptError& e) {
            EXPECT_TRUE(e.message().startsWith(u"Сценарий 616 (запись USERPARAMS 616)"_qs))
                << e.message().toStdString();
        }
    }
    EXPECT_EQ(reads, 4);
}

// A row that exists but is empty switches the script off. It must not fall back to the built-in
// text, which would create the CUTS folder, and must not be reported as an error either.
TEST_F(ScriptTableTest, EmptyStoredRowLeavesTheSlotEmptyAndTheRunDoesNothing) {
    userParams[604] = QString();
    const auto out = run(604, u"MakeBeforeOptim.txt"_qs, {}, {u"filename"_qs});
    EXPECT_TRUE(table.slot(4).isEmpty());
    EXPECT_TRUE(prompt.errors.isEmpty());
    // The name asked for is present in the result although no script assigned it: at() would throw
    // on a missing key. A caller can therefore look up its out names after a run that did nothing
    // and find nil.
    EXPECT_TRUE(out.at(u"filename"_qs).isNil());
    EXPECT_FALSE(QDir(work.filePath(u"CUTS"_qs)).exists());
}

TEST_F(ScriptTableTest, ScriptThatDoesNotCompileIsReportedAndNotRun) {
    writeFile(work.filePath(u"SCRIPTS/getfnono.txt"_qs), "var filename: variant;\nbegin\n  if then\nend.");
    // The run is built by hand because the fixture's helper turns a refusal into an empty map, and
    // the point here is that the runner returns no value at all, with the one message going to the
    // prompt.
    ScriptRun r;
    r.tag = 615;
    r.fileName = u"getfnono.txt"_qs;
    r.out = {u"filename"_qs};
    EXPECT_FALSE(runner.run(r).has_value());
    ASSERT_EQ(prompt.errors.size(), 1);
    // Named by its number, its file and the place: the condition missing on line 3.
    EXPECT_TRUE(prompt.errors[0].startsWith(u"Сценарий 615 (файл SCRIPTS\\getfnono.txt), строка 3, позиция "_qs))
        << prompt.errors[0].toStdString();
}

// The counterpart of the compile error: this text compiles, so the failure comes up during the run
// and leaves as an exception instead of an empty result. Callers must handle both ways of failing.
TEST_F(ScriptTableTest, RunTimeErrorsReachTheCaller) {
    writeFile(work.filePath(u"SCRIPTS/getfnono.txt"_qs), "begin\n  raise Exception.Create('нет папки');\nend.");
    ScriptRun r;
    r.tag = 615;
    r.fileName = u"getfnono.txt"_qs;
    EXPECT_THROW(runner.run(r), script::EScriptError);
}

TEST_F(ScriptTableTest, BatchNumberJobAndLabelNames) {
    const QString day = work.filePath(u"CUTS/17.12.2026/"_qs);
    // The two files differ in extension and neither holds a real workbook, so the next number has
    // to come from their names, with .xls counted as well as .xlsx: 1 and 2 are taken, which gives
    // 3.
    writeFile(day + u"171226-1.xls"_qs, "old");
    writeFile(day + u"171226-2.xlsx"_qs, "new");
    const std::vector<std::pair<QString, Value>> dates = {
        {u"FDIR"_qs, fdir()}, {u"SDATE"_qs, u"17.12.2026"_qs}, {u"LDATE"_qs, u"171226"_qs}};
    EXPECT_EQ(run(614, u"checkpno.txt"_qs, dates, {u"i"_qs}).at(u"i"_qs).toInteger(), 3);

    // The inputs grow from script to script: the number script needs the folder and the dates, the
    // job name adds the batch number, and the label name adds the profile and its number. The
    // batch number 3 is the one the first script has just returned.
    auto withBatch = dates;
    withBatch.emplace_back(u"SN"_qs, 3);
    EXPECT_EQ(run(615, u"getfnono.txt"_qs, withBatch, {u"filename"_qs}).at(u"filename"_qs).toString(),
              day + u"171226-3.xlsx"_qs);

    withBatch.emplace_back(u"PNAME"_qs, u"Рама 60"_qs);
    withBatch.emplace_back(u"PNO"_qs, 1);
    EXPECT_EQ(run(617, u"getlabelsfn.txt"_qs, withBatch, {u"filename"_qs}).at(u"filename"_qs).toString(),
              day + u"LABELS/171226-3/171226-3-Рама 60.fp3"_qs);
    // The label script does more than build a name: it also creates the batch's folder, so the
    // labels can be written there without a further step.
    EXPECT_TRUE(QDir(day + u"LABELS/171226-3"_qs).exists());
}

namespace {

// Builds one glazing row in the layout the scripts read by index, with the construction at -1 and
// the two sizes, in millimetres, at 4 and 6. The row number goes to both 1 and 11. Indexes 5 and 8
// stay unset.
Value paneRow(long long construction, int row, const QString& formula, int a, int b, int pieces,
              const QString& remark) {
    Value r;
    r.set(-1, construction);
    r.set(0, 0);
    r.set(1, row);
    r.set(2, u"Заказ 12"_qs);
    r.set(3, formula);
    r.set(4, a);
    r.set(6, b);
    r.set(7, pieces);
    r.set(9, remark);
    r.set(10, u"поз."_qs);
    r.set(11, row);
    return r;
}

} // namespace

TEST_F(ScriptTableTest, JobWorkbookOfABatch) {
    Value rc;
    rc.set(1, paneRow(5, 1, u"4-16-4"_qs, 1000, 500, 2, u"р1"_qs));
    rc.set(2, paneRow(5, 2, u"4-10-4"_qs, 700, 400, 1, u"р2"_qs));
    rc.set(3, paneRow(9, 3, u"4-16-4"_qs, 800, 600, 1, QString()));
    Value rco;
    // One stock unit for the match by formula and size. It lies 3 mm over one side of the first
    // row (503 against 500) and 4 mm under the other (996 against 1000), and its sides are
    // swapped, so the match must allow for both a small difference and a turn.
    rco.set(1, 1, u"4-16-4"_qs);
    rco.set(1, 2, 503);
    rco.set(1, 3, 996);
    rco.set(1, 4, 1);
    Value prrc;
    prrc.set(1, 0, [] {
        Value h;
        h.set(1, u"Стеклопакеты"_qs);
        return h;
    }());
    Value profile;
    Value head;
    head.set(1, u"Рама 60/4 белая"_qs);
    head.set(2, u"Профиль рамы"_qs);
    head.set(11, u"h1"_qs);
    profile.set(0, head);
    Value piece;
    // Each field first gets its own index as text, so a value on the sheet shows which field it
    // came from: "20" in column 17 is field 20. The fields with a meaning in this test are then
    // overwritten.
    for (int c = 1; c <= 22; ++c)
        piece.set(c, QString::number(c));
    piece.set(5, 1200);
    piece.set(6, 2);
    // Constructions 5 and 9 ("5" + two characters), and 7 that has no glazing units.
    piece.set(8, u"5AA, 7AB, 9ZZ"_qs);
    piece.set(21, u"1, 1, 1"_qs);
    profile.set(1, piece);
    prrc.set(2, profile);
    // Tells how many piece rows follow the head of each entry: the first has a head alone and the
    // second has one piece. Heads sit at index 0 and pieces start at 1.
    Value qpr;
    qpr.set(1, 0);
    qpr.set(2, 1);
    std::vector<std::pair<QString, Value>> in = {{u"Q"_qs, 2},
                                                 {u"PRRC"_qs, prrc},
                                                 {u"QPR"_qs, qpr},
                                                 {u"FDIR"_qs, fdir()},
                                                 {u"SDATE"_qs, u"17.12.2026"_qs},
                                                 {u"LDATE"_qs, u"171226"_qs},
                                                 {u"SN"_qs, 1},
                                                 {u"QP"_qs, 3},
                                                 {u"QO"_qs, 1},
                                                 {u"RC"_qs, rc},
                                                 {u"RCO"_qs, rco}};
    run(604, u"MakeBeforeOptim.txt"_qs, in, {});
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();

    // The workbook is read back from disk, so the test covers the saving too. Nothing here created
    // CUTS or the day's folder, so the script has to make them, and the name is put together from
    // LDATE and SN as 171226-1.
    const auto wb = workbook::Workbook::load(work.filePath(u"CUTS/17.12.2026/171226-1.xlsx"_qs));
    ASSERT_EQ(wb.sheetCount(), 2); // the third default sheet is gone
    EXPECT_EQ(wb.sheet(2).name(), u"резерв"_qs);
    EXPECT_EQ(wb.activeSheet(), 1);
    const workbook::Sheet& panes = wb.sheet(1);
    EXPECT_EQ(panes.name(), u"Стеклопакеты"_qs);
    EXPECT_EQ(panes.merges().front(), (workbook::Range{{2, 1}, {2, 3}}));
    EXPECT_EQ(panes.text(4, 3), u"Формула"_qs);
    // Formulas in text order: 4-10-4 first; the rest keep the order of RC.
    EXPECT_EQ(panes.text(5, 3), u"4-10-4"_qs);
    EXPECT_EQ(panes.text(6, 3), u"4-16-4"_qs);
    EXPECT_EQ(panes.text(7, 3), u"4-16-4"_qs);
    EXPECT_DOUBLE_EQ(panes.value(6, 8).toDouble(), 1.0); // 2 × 1000 × 500 mm²
    // Cells: construction 5 gets 1 (row 1), 2 (row 2), 3 (row 1 again); construction 9 gets 4.
    EXPECT_EQ(panes.text(5, 10), u"2"_qs);
    EXPECT_EQ(panes.text(6, 10), u"1, 3"_qs);
    EXPECT_EQ(panes.text(7, 10), u"4"_qs);
    EXPECT_EQ(panes.text(6, 11), u"р1 есть на складе"_qs); // 503 × 996 fits 1000 × 500 turned
    // The 800 × 600 unit shares its formula with the stock unit but not its size, so the formula
    // alone must not mark a row as being in stock.
    EXPECT_EQ(panes.text(7, 11), QString());
    // The totals row follows the last pane row directly: 1 + 2 + 1 = 4 pieces.
    EXPECT_DOUBLE_EQ(panes.value(8, 7).toDouble(), 4);
    EXPECT_EQ(panes.cell(5, 1)->format.border, workbook::Border::Thin);

    const workbook::Sheet& frame = wb.sheet(2);
    EXPECT_EQ(frame.text(1, 1), u"h1"_qs);
    EXPECT_EQ(frame.text(2, 1), u"Профиль рамы"_qs);
    EXPECT_EQ(frame.text(3, 23), u"Опции"_qs);
    EXPECT_EQ(frame.text(4, 5), u"1200"_qs);
    EXPECT_DOUBLE_EQ(frame.value(4, 10).toDouble(), 2400);
    EXPECT_EQ(frame.text(4, 17), u"20"_qs);
    // First pieces of the rows of construction 5 (cells 1 and 2), then of construction 9.
    EXPECT_EQ(frame.text(4, 22), u"1, 2/4"_qs);
    EXPECT_DOUBLE_EQ(frame.value(5, 10).toDouble(), 2400);
    EXPECT_TRUE(frame.columnHidden(8));
    EXPECT_FALSE(frame.columnHidden(9));
    EXPECT_TRUE(frame.columnHidden(25));
}

TEST_F(ScriptTableTest, SheetNameRefusedKeepsTheDefault) {
    Value prrc;
    Value head;
    // Excel does not allow square brackets in a sheet name. The script must carry on and save the
    // workbook with the sheet's default name instead of failing the whole batch over a title.
    head.set(1, u"ПВХ [60]"_qs);
    prrc.set(1, 0, head);
    Value qpr;
    qpr.set(1, 0);
    run(604, u"MakeBeforeOptim.txt"_qs,
        {{u"Q"_qs, 1},
         {u"PRRC"_qs, prrc},
         {u"QPR"_qs, qpr},
         {u"FDIR"_qs, fdir()},
         {u"SDATE"_qs, u"d"_qs},
         {u"LDATE"_qs, u"l"_qs},
         {u"SN"_qs, 1},
         {u"QP"_qs, 0},
         {u"QO"_qs, 0},
         {u"RC"_qs, Value(script::Table{})},
         {u"RCO"_qs, Value(script::Table{})}},
        {});
    // The inputs d and l are not dates, yet the path is CUTS/d/l-1.xlsx: the script uses both as
    // plain pieces of the path and does not parse them.
    const auto wb = workbook::Workbook::load(work.filePath(u"CUTS/d/l-1.xlsx"_qs));
    EXPECT_EQ(wb.sheetCount(), 1);
    EXPECT_EQ(wb.sheet(1).name(), u"Лист1"_qs);
}

TEST_F(ScriptTableTest, CuttingPlansBelowThePieceRows) {
    const QString path = work.filePath(u"CUTS/d/l-1.xlsx"_qs);
    QDir().mkpath(work.filePath(u"CUTS/d"_qs));
    {
        // Prepares the job workbook that the script will extend, with one piece row in row 4. The
        // leading apostrophe makes the cell text, as in Excel, and is not part of what text()
        // returns. The block ends after the save, so only the file on disk passes to the script.
        workbook::Workbook wb = workbook::Workbook::withDefaultSheets(1);
        workbook::Sheet& s = wb.sheet(1);
        s.setValue(4, 2, u"'12"_qs);
        s.setValue(4, 3, u"'1"_qs);
        s.setValue(4, 7, u"'Т"_qs);
        s.setValue(4, 9, u"'1, 2, 3"_qs);
        s.setValue(4, 17, u"'13, 24"_qs);
        wb.save(path);
    }
    Value bars;
    bars.set(1, 1, 6000);
    // Two bars of 6000 with 150 left over, which gives the heading "6000 * 2". Each piece of this
    // plan is cut once from both bars, so each output row needs two cell numbers.
    bars.set(1, 2, 2);
    bars.set(1, 3, 150);
    Value pieces;
    pieces.set(1, 1, 2);
    Value list;
    list.set(1, 1, 1);
    list.set(1, 3, 1200);
    list.set(2, 1, 1);
    list.set(2, 3, 1200);
    pieces.set(1, 2, list);
    Value cv;
    cv.set(1, 1);
    cv.set(2, 1);
    cv.set(3, bars);
    cv.set(4, u"белый"_qs);
    cv.set(5, pieces);
    Value ors;
    ors.set(1, cv);
    Value irs;
    irs.set(1, 1);
    run(605, u"MakeAfterOptim.txt"_qs,
        {{u"PC"_qs, 1},
         {u"ORS"_qs, ors},
         {u"IRS"_qs, irs},
         {u"FDIR"_qs, fdir()},
         {u"SDATE"_qs, u"d"_qs},
         {u"LDATE"_qs, u"l"_qs},
         {u"SN"_qs, 1}},
        {});
    ASSERT_TRUE(prompt.errors.isEmpty());
    const auto wb = workbook::Workbook::load(path);
    const workbook::Sheet& s = wb.sheet(1);
    EXPECT_EQ(s.text(6, 2), u"белый"_qs);
    EXPECT_EQ(s.text(6, 3), u"6000 * 2"_qs);
    EXPECT_TRUE(s.cell(6, 1)->format.font.bold);
    EXPECT_EQ(s.text(7, 2), u"1, 2"_qs);
    // The piece row offers cells 1, 2 and 3, but two pieces on two bars need four. The first row
    // takes 1 and 2, the second takes 3 and then 1 again.
    EXPECT_EQ(s.text(8, 2), u"3, 1"_qs); // the list runs dry and starts again
    EXPECT_EQ(s.text(7, 4), u"12"_qs);
    EXPECT_EQ(s.text(7, 6), u"Т"_qs);
    // The text "13, 24" of column 17 in the piece row comes out here in letters, while the order
    // number and the mark Т are copied over as they are.
    EXPECT_EQ(s.text(7, 7), u"ЛП, ВН"_qs);
    EXPECT_EQ(s.text(9, 3), u"150"_qs);
}

TEST_F(ScriptTableTest, CuttingPlansOfAFailedRunAreNotSaved) {
    // Without it a run that fails half way saves a job workbook with half its plans, which the
    // labels and the cutting then take for the whole plan.
    const QString path = work.filePath(u"CUTS/d/l-1.xlsx"_qs);
    QDir().mkpath(work.filePath(u"CUTS/d"_qs));
    {
        workbook::Workbook wb = workbook::Workbook::withDefaultSheets(2);
        wb.sheet(1).setValue(4, 2, u"'12"_qs);
        wb.save(path);
    }
    const QDateTime before = QFileInfo(path).lastModified();
    // A plan with no bar kinds needs no further data, so the first sheet goes through and the
    // failure comes only at the second. That order matters: a script that saved after each sheet
    // would be caught here.
    Value good;
    good.set(1, 1);
    good.set(2, 0);
    Value broken; // the second sheet's plan has bar kinds but no pieces
    broken.set(1, 1);
    broken.set(2, 1);
    Value ors;
    ors.set(1, good);
    ors.set(2, broken);
    Value irs;
    irs.set(1, 1);
    irs.set(2, 1);
    EXPECT_THROW(run(605, u"MakeAfterOptim.txt"_qs,
                     {{u"PC"_qs, 2},
                      {u"ORS"_qs, ors},
                      {u"IRS"_qs, irs},
                      {u"FDIR"_qs, fdir()},
                      {u"SDATE"_qs, u"d"_qs},
                      {u"LDATE"_qs, u"l"_qs},
                      {u"SN"_qs, 1}},
                     {}),
                 script::EScriptError);
    // The unchanged time shows that the file was not written again, and reading it back shows that
    // it can still be opened with its old content.
    EXPECT_EQ(QFileInfo(path).lastModified(), before);
    EXPECT_EQ(workbook::Workbook::load(path).sheet(1).text(4, 2), u"12"_qs);
}

TEST_F(ScriptTableTest, OrderUpdatesFromAWorkbook) {
    using dataset::FieldType;
    dataset::DataSet offers(u"offers"_qs), mans(u"mans"_qs), status(u"status"_qs);
    offers.addField({"ID", FieldType::Integer});
    offers.addField({"NONAKL", FieldType::Integer});
    offers.addField({"NOBILL", FieldType::String});
    offers.addField({"MANID", FieldType::Integer});
    offers.addField({"STATUSID", FieldType::Integer});
    offers.addField({"ZREADYD", FieldType::Date});
    offers.addField({"MANDATA", FieldType::Date});
    offers.createDataSet();
    // Values follow the order in which the fields were added, so order 1 has the number 101 and
    // order 2 has 102. Bill, dates, person and status start empty or zero, which makes each later
    // value the script's work.
    offers.appendRecord({1, 101, QVariant(), 0, 0, QVariant(), QVariant()});
    offers.appendRecord({2, 102, QVariant(), 0, 0, QVariant(), QVariant()});
    for (auto* ds : {&mans, &status}) {
        ds->addField({"ID", FieldType::Integer});
        ds->addField({"NAME", FieldType::String});
        ds->createDataSet();
    }
    mans.appendRecord({7, "Иванов"});
    status.appendRecord({3, "В работе"});

    const QString file = work.filePath(u"update.xlsx"_qs);
    {
        workbook::Workbook wb = workbook::Workbook::withDefaultSheets(1);
        workbook::Sheet& s = wb.sheet(1);
        s.setValue(2, 3, 102);
        s.setValue(2, 4, u"'W-5"_qs);
        // Dates arrive as Excel day numbers: 45658 is 1 January 2025, and 342 days later, at
        // 46000, comes 9 December 2025. The script has to turn the number into a real date for the
        // ZREADYD field.
        s.setValue(2, 9, 46000); // 09.12.2025
        // Written in lower case while the table has a capital letter, so the person must be found
        // without regard to case to get MANID 7.
        s.setValue(2, 18, u"иванов"_qs);
        s.setValue(2, 19, u"В работе"_qs);
        s.setValue(3, 3, 999); // no such order
        wb.save(file);
    }
    // Answers the file dialog with a fixed path so the script runs without a user. The other two
    // dialogs return nothing, as if they had been cancelled.
    class Pick : public ScriptFileDialogs {
    public:
        QString file;
        QString saveFileName(const QString&, const QString&) override { return {}; }
        QString openFileName(const QString&, const QString&) override { return file; }
        QStringList openFileNames(const QString&, const QString&) override { return {}; }
    } pick;
    pick.file = file;
    library.setFileDialogs(&pick);
    MainScriptServices services;
    services.dataSet = [&](const QString& name) -> dataset::DataSet* {
        return name == u"offers" ? &offers : name == u"mans" ? &mans : name == u"status" ? &status : nullptr;
    };
    runner.setMainServices(services);
    run(621, u"offromexcel.txt"_qs, {}, {});
    ASSERT_TRUE(prompt.errors.isEmpty());
    ASSERT_TRUE(offers.locate(u"ID"_qs, 2));
    EXPECT_EQ(offers.value(u"NOBILL"_qs).toString(), u"W-5"_qs);
    EXPECT_EQ(offers.value(u"MANID"_qs).toInt(), 7);
    EXPECT_EQ(offers.value(u"STATUSID"_qs).toInt(), 3);
    EXPECT_EQ(offers.value(u"ZREADYD"_qs).toDate(), QDate(2025, 12, 9));
    // The test never sets the tag, so the 1 comes from the script.
    EXPECT_EQ(offers.tag(), 1);
    ASSERT_TRUE(offers.locate(u"ID"_qs, 1));
    // Order 1 does not appear in the workbook and must stay as it was. The unknown number 999 is
    // passed over quietly, since the success message is the only one recorded.
    EXPECT_TRUE(offers.value(u"NOBILL"_qs).isNull());
    EXPECT_EQ(prompt.infos, QStringList{u"Операция успешно выполнена."_qs});
}

TEST_F(ScriptTableTest, VisibleWorkbooksOfSashesAndPriceMatrices) {
    // Workbooks meant for the user's eyes are handed to this callback instead of being opened. The
    // shared pointers keep them alive after the run, so they can be read here in the order they
    // were shown.
    std::vector<std::shared_ptr<workbook::Workbook>> shown;
    library.setShowWorkbook([&](const std::shared_ptr<workbook::Workbook>& wb) { shown.push_back(wb); });
    Value rc;
    rc.set(1, 1, 1);
    rc.set(1, 2, 101);
    rc.set(1, 3, u"поворотная левая"_qs);
    rc.set(1, 4, u"760"_qs);
    rc.set(1, 6, u"1160ш"_qs);
    rc.set(1, 7, 2);
    rc.set(1, 8, u"Maco"_qs);
    run(602, u"SToExcel.txt"_qs, {{u"QC"_qs, 1}, {u"RC"_qs, rc}, {u"NOOFFERS"_qs, u"101"_qs}}, {},
        RegisterNone);
    ASSERT_EQ(shown.size(), 1u);
    const workbook::Sheet& s = shown[0]->sheet(1);
    EXPECT_EQ(s.text(3, 2), u"Фурнитура"_qs);
    EXPECT_EQ(s.text(4, 2), u"Maco"_qs);
    EXPECT_EQ(s.text(4, 4), u"760 x 1160ш"_qs);
    EXPECT_DOUBLE_EQ(s.value(4, 5).toDouble(), 2);

    // Row 0 holds one set of sizes and column 0 the other, with prices at their crossings. On the
    // sheet the matrix moves down by 3 and right by 1: entry (3, 2) = 100.5 × 3 + 2 = 303.5 lands
    // in cell (6, 3), and the size 2000 from (3, 0) in cell (6, 1).
    Value m;
    m.set(0, 1, 1000);
    m.set(0, 2, 1400);
    for (int i = 1; i <= 3; ++i) {
        m.set(i, 0, 500 + 500 * i);
        for (int f = 1; f <= 2; ++f)
            m.set(i, f, 100.5 * i + f);
    }
    Value order;
    order.set(0, 345);
    order.set(1, u"Окно"_qs);
    order.set(2, 3);
    order.set(3, 2);
    order.set(4, m);
    Value o;
    o.set(1, order);
    run(624, u"makepmatr.txt"_qs, {{u"O"_qs, o}, {u"OQ"_qs, 1}}, {});
    ASSERT_EQ(shown.size(), 2u);
    const workbook::Sheet& p = shown[1]->sheet(1);
    EXPECT_EQ(p.name(), u"345"_qs);
    EXPECT_DOUBLE_EQ(p.value(3, 3).toDouble(), 1400);
    EXPECT_DOUBLE_EQ(p.value(6, 1).toDouble(), 2000);
    EXPECT_DOUBLE_EQ(p.value(6, 3).toDouble(), 303.5);
    EXPECT_EQ(p.cell(6, 3)->format.numberFormat, u"0.00"_qs);
}

TEST_F(ScriptTableTest, CutImagesAreSavedAsPcxInsideTheWorkFolders) {
    MainScriptServices services;
    // An unknown key gives a null image. The script asks for such a key too, and the run must go
    // on without an error and without leaving a file behind.
    services.cutImage = [](const QString& key) {
        QImage img(4, 4, QImage::Format_RGB888);
        img.fill(Qt::red);
        return key.compare(u"k1", Qt::CaseInsensitive) == 0 ? img : QImage();
    };
    services.indexOfProfile = [](const QString& name) { return name == u"Рама" ? 2 : 0; };
    runner.setMainServices(services);
    writeFile(work.filePath(u"SCRIPTS/getfnono.txt"_qs),
              "var FDIR, filename: variant;\nbegin\n"
              "  SaveIDImageToPCX('K1', FDIR + 'k1.pcx'); SaveIDImageToPCX('none', FDIR + 'none.pcx');\n"
              "  filename := IndexOfProfile('Рама');\nend.");
    const auto out = run(615, u"getfnono.txt"_qs, {{u"FDIR"_qs, fdir()}}, {u"filename"_qs});
    EXPECT_EQ(out.at(u"filename"_qs).toInteger(), 2);
    EXPECT_TRUE(QFile::exists(work.filePath(u"k1.pcx"_qs)));
    EXPECT_FALSE(QFile::exists(work.filePath(u"none.pcx"_qs)));
    // The target lies outside the work folder set in SetUp, so the save must be refused with a
    // script error. The new text takes effect at once because no hold is active and the file is
    // read again for this run.
    writeFile(work.filePath(u"SCRIPTS/getfnono.txt"_qs), "begin\n  SaveIDImageToPCX('K1', '/tmp/k1.pcx');\nend.");
    EXPECT_THROW(run(615, u"getfnono.txt"_qs, {}, {}), script::EScriptError);
}

TEST_F(ScriptTableTest, ShortagesAndDebtsAsWorkbooks) {
    std::vector<std::shared_ptr<workbook::Workbook>> shown;
    library.setShowWorkbook([&](const std::shared_ptr<workbook::Workbook>& wb) { shown.push_back(wb); });
    Value c;
    c.set(1, 1, 11);
    c.set(1, 2, u"Петля"_qs);
    c.set(1, 6, 4);
    c.set(2, 1, 12);
    c.set(2, 2, u"Ручка"_qs);
    // Column 6 is the amount still lacking. A negative figure means the stock covers the need, so
    // the item gets no line and row 3 stays empty.
    c.set(2, 6, -1); // covered
    run(619, u"comparestore.txt"_qs, {{u"C"_qs, c}, {u"QC"_qs, 2}}, {}, RegisterNone);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->sheet(1).text(2, 2), u"Петля"_qs);
    EXPECT_EQ(shown[0]->sheet(1).text(3, 2), QString());

    Value o;
    // Builds an order with its sum at 7 and its two payments at 8 and 9; what is still owed is the
    // sum less both payments.
    auto order = [](int number, double sum, double p1, double p2) {
        Value e;
        e.set(2, number);
        e.set(3, u"01.12.2026"_qs);
        e.set(4, u"Клиент"_qs);
        e.set(7, sum);
        e.set(8, p1);
        e.set(9, p2);
        return e;
    };
    o.set(1, order(101, 1000, 500, 200));
    o.set(2, order(102, 800, 800, 0));   // paid
    o.set(3, order(103, 300, 0, 299.5)); // below 1 left
    o.set(4, order(104, 50, 0, 0));
    run(620, u"comparepays.txt"_qs, {{u"O"_qs, o}, {u"CO"_qs, 4}}, {}, RegisterNone);
    ASSERT_EQ(shown.size(), 2u);
    const workbook::Sheet& s = shown[1]->sheet(1);
    EXPECT_EQ(s.text(2, 1), u"101"_qs);
    EXPECT_DOUBLE_EQ(s.value(2, 6).toDouble(), 300);
    EXPECT_EQ(s.text(3, 1), u"104"_qs);
    // Only orders 101 and 104 are listed, and the totals cover just those two: sums 1000 + 50 =
    // 1050, debts 300 + 50 = 350. Order 103 owes 300 − 299.5 = 0.5 and is left out of both.
    EXPECT_EQ(s.text(4, 3), u"ВСЕГО:"_qs);
    EXPECT_DOUBLE_EQ(s.value(4, 4).toDouble(), 1050);
    EXPECT_DOUBLE_EQ(s.value(4, 6).toDouble(), 350);
}

TEST_F(ScriptTableTest, PaneSandwichAndProfileListsAsWorkbooks) {
    std::vector<std::shared_ptr<workbook::Workbook>> shown;
    library.setShowWorkbook([&](const std::shared_ptr<workbook::Workbook>& wb) { shown.push_back(wb); });
    Value rc;
    rc.set(1, paneRow(5, 1, u"СП-24"_qs, 1000, 500, 1, u"р"_qs));
    Value rco;
    rco.set(1, 1, u"СП-24"_qs);
    rco.set(1, 2, 503);
    rco.set(1, 3, 996);
    const std::vector<std::pair<QString, Value>> in = {
        {u"QP"_qs, 1}, {u"QO"_qs, 1}, {u"RC"_qs, rc}, {u"RCO"_qs, rco}, {u"CURDIR"_qs, fdir()}};
    run(600, u"PanesToExcel.txt"_qs, in, {});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->sheet(1).text(4, 3), u"СП-24"_qs);
    EXPECT_EQ(shown[0]->sheet(1).text(4, 10), u"р есть на складе"_qs);

    using dataset::FieldType;
    dataset::DataSet kompl(u"kompl"_qs);
    kompl.addField({"NAME", FieldType::String});
    kompl.addField({"MAT", FieldType::String});
    kompl.createDataSet();
    // The material is in lower case while the pane's formula is СП-24. The lookup must ignore
    // case, and the list then shows the item's full name in place of the formula.
    kompl.appendRecord({"Сендвич 24 мм белый", "сп-24"});
    MainScriptServices services;
    services.dataSet = [&](const QString& name) { return name == u"kompl" ? &kompl : nullptr; };
    runner.setMainServices(services);
    run(616, u"SPanelsToExcel.txt"_qs, in, {});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1]->sheet(1).text(4, 3), u"Сендвич 24 мм белый"_qs);

    Value prrc;
    Value head;
    head.set(1, u"Рама 60/4 белая"_qs);
    prrc.set(1, 0, head);
    Value piece;
    piece.set(5, 1500);
    piece.set(6, 3);
    prrc.set(1, 1, piece);
    Value qpr;
    qpr.set(1, 1);
    run(603, u"ProfilesToExcel.txt"_qs, {{u"Q"_qs, 1}, {u"PRRC"_qs, prrc}, {u"QPR"_qs, qpr}}, {},
        RegisterNone);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2]->sheet(1).name(), u"Рама 60"_qs); // "/" refused: the name up to it
    // The length of all pieces together: 3 × 1500 = 4500.
    EXPECT_DOUBLE_EQ(shown[2]->sheet(1).value(5, 10).toDouble(), 4500);
}

TEST_F(ScriptTableTest, CalculationAndMaterialListWorkbooks) {
    std::vector<std::shared_ptr<workbook::Workbook>> shown;
    library.setShowWorkbook([&](const std::shared_ptr<workbook::Workbook>& wb) { shown.push_back(wb); });
    // Builds one material with the amount at 2, the cost of a unit at 6 and its price at 7. The
    // group has both a number and a name, because lists are ordered by the number and titled by
    // the name.
    auto material = [](int group, const QString& groupName, const QString& name, double amount, double cost,
                       double price) {
        Value m;
        m.set(1, 1);
        m.set(2, amount);
        m.set(3, 0);
        m.set(4, group);
        m.set(5, name);
        m.set(6, cost);
        m.set(7, price);
        m.set(8, u"шт"_qs);
        m.set(9, groupName);
        m.set(10, u"A-1"_qs);
        return m;
    };
    Value materials;
    // The materials are out of group order on purpose, with group 2 on both sides of group 1, so a
    // script that merely started a new section at each change would print the fittings twice.
    materials.set(0, material(2, u"Фурнитура"_qs, u"Петля"_qs, 4, 1, 2.5));
    materials.set(1, material(1, u"Профиль"_qs, u"Рама"_qs, 6, 3, 5));
    materials.set(2, material(2, u"Фурнитура"_qs, u"Ручка"_qs, 2, 2, 4));
    Value calc;
    calc.set(1, 1, u"55"_qs);
    calc.set(1, 3, u"01.12.2026"_qs);
    calc.set(1, 4, 3);
    calc.set(1, 5, 2);
    calc.set(1, 6, materials);
    calc.set(1, 7, u"101, 102"_qs);
    calc.set(1, 8, 4.5);
    const std::vector<std::pair<QString, Value>> in = {{u"QC"_qs, 1}, {u"CALC"_qs, calc}};

    run(606, u"calculation.txt"_qs, in, {}, RegisterLibrary);
    run(622, u"itemsheet.txt"_qs, in, {}, RegisterLibrary);
    run(623, u"itemsheet1.txt"_qs, in, {}, RegisterLibrary);
    ASSERT_EQ(shown.size(), 3u);
    const workbook::Sheet& calculation = shown[0]->sheet(1);
    EXPECT_EQ(calculation.name(), u"55"_qs);
    // The amounts are multiplied in list order: cost 4 × 1 + 6 × 3 + 2 × 2 = 26 and sale 4 × 2.5 +
    // 6 × 5 + 2 × 4 = 48.
    EXPECT_DOUBLE_EQ(calculation.value(8, 8).toDouble(), 4 + 18 + 4);   // cost
    EXPECT_DOUBLE_EQ(calculation.value(8, 10).toDouble(), 10 + 30 + 8); // sale

    const workbook::Sheet& spec = shown[1]->sheet(1);
    EXPECT_EQ(spec.text(4, 1), u"3. Площадь: 4.5"_qs);
    EXPECT_EQ(spec.text(7, 1), u"Профиль"_qs); // groups by number: profiles first
    EXPECT_EQ(spec.text(8, 3), u"Рама"_qs);
    EXPECT_EQ(spec.text(9, 3), u"Итого по разделу"_qs);
    EXPECT_DOUBLE_EQ(spec.value(9, 7).toDouble(), 30);
    EXPECT_EQ(spec.text(10, 1), u"Фурнитура"_qs);
    EXPECT_EQ(spec.text(12, 3), u"Ручка"_qs);
    // The fittings come to 4 × 2.5 + 2 × 4 = 18, which with the 30 of the profiles makes the grand
    // total of 48 one row below.
    EXPECT_DOUBLE_EQ(spec.value(13, 7).toDouble(), 18);
    EXPECT_EQ(spec.text(14, 3), u"Итого"_qs);
    EXPECT_DOUBLE_EQ(spec.value(14, 7).toDouble(), 48);

    const workbook::Sheet& spec1 = shown[2]->sheet(1);
    EXPECT_EQ(spec1.text(6, 1), u"Профиль"_qs); // no area line
    EXPECT_EQ(spec1.cell(7, 7)->format.numberFormat, u"0.00"_qs);
    // The same grand total as in the other list, one row higher because the area line is left out.
    EXPECT_DOUBLE_EQ(spec1.value(13, 7).toDouble(), 48);
}

TEST_F(ScriptTableTest, RequestListsAndOrderColumns) {
    std::vector<std::shared_ptr<workbook::Workbook>> shown;
    library.setShowWorkbook([&](const std::shared_ptr<workbook::Workbook>& wb) { shown.push_back(wb); });
    Value nd;
    nd.set(1, 0, 0);
    nd.set(1, 1, u"Подоконник 300"_qs);
    nd.set(1, 2, 1200);
    nd.set(1, 3, 2);
    nd.set(1, 4, u"0101"_qs);
    run(610, u"req1.txt"_qs, {{u"ND"_qs, nd}, {u"NC"_qs, 1}}, {});
    run(612, u"req3.txt"_qs, {{u"ND"_qs, Value(script::Table{})}, {u"NC"_qs, 0}}, {});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0]->sheet(1).text(3, 4), u"№ заказа"_qs);
    EXPECT_EQ(shown[0]->sheet(1).text(4, 1), u"Подоконник 300"_qs);
    EXPECT_EQ(shown[0]->sheet(1).text(4, 4), u"0101"_qs);
    // An empty request still gives a workbook, which ends with the heading in row 3.
    EXPECT_EQ(shown[1]->sheet(1).lastRow(), 3);

    Value full;
    // Row -1 says which columns the user sees, and both true and 1 count as visible. Row 0 holds
    // the captions and the orders start at row 1.
    full.set(-1, 1, true);
    full.set(-1, 2, false);
    full.set(-1, 3, 1);
    full.set(0, 1, u"Дата"_qs);
    full.set(0, 2, u"Скрытое"_qs);
    full.set(0, 3, u"№"_qs);
    full.set(1, 1, u"01.12.2026"_qs);
    full.set(1, 2, u"x"_qs);
    full.set(1, 3, u"0101"_qs);
    run(613, u"oftoexcel.txt"_qs, {{u"QO"_qs, 1}, {u"OFFFull"_qs, full}, {u"CFields"_qs, 3}}, {},
        RegisterNone);
    ASSERT_EQ(shown.size(), 3u);
    const workbook::Sheet& s = shown[2]->sheet(1);
    EXPECT_EQ(s.text(1, 1), u"Дата"_qs);
    // The hidden second column leaves no gap: the third one moves up to sheet column 2, heading
    // and values alike.
    EXPECT_EQ(s.text(1, 2), u"№"_qs);
    EXPECT_EQ(s.text(2, 2), u"0101"_qs);
    EXPECT_EQ(s.lastColumn(), 2);
}

TEST_F(ScriptTableTest, OrderReportsByGroup) {
    std::vector<std::shared_ptr<workbook::Workbook>> shown;
    library.setShowWorkbook([&](const std::shared_ptr<workbook::Workbook>& wb) { shown.push_back(wb); });
    dataset::DataSet offers(u"offers"_qs);
    MainScriptServices services;
    services.dataSet = [&](const QString& name) { return name == u"offers" ? &offers : nullptr; };
    runner.setMainServices(services);
    Value rep;
    rep.set(1, u"0101"_qs);
    rep.set(2, u"Петров"_qs);
    rep.set(4, u"Киев"_qs);
    rep.set(7, 100);
    rep.set(8, 50);
    // Together with the 100 at index 7 this makes the 150 already paid, which is taken off the
    // amount due.
    Value t;
    // One row for each product group, matched by index with the names in RN and the work rates in
    // KWork. The second group has no mounting value, and the missing entry must count as zero.
    t.set(1, 1, 2);    // two products
    t.set(1, 2, 1000); // price
    t.set(1, 3, 600);  // cost
    t.set(1, 4, 150);  // mounting
    t.set(2, 1, 3);
    t.set(2, 2, 300);
    t.set(2, 3, 120);
    rep.set(3, t);
    Value reps;
    reps.set(1, rep);
    Value rn, kwork;
    rn.set(1, u"изделие"_qs);
    rn.set(2, u"Подоконники ПВХ"_qs);
    kwork.set(1, 10);
    kwork.set(2, 1);
    const std::vector<std::pair<QString, Value>> in = {
        {u"REP"_qs, reps},    {u"QO"_qs, 1},       {u"RN"_qs, rn}, {u"RI"_qs, Value(script::Table{})},
        {u"KWork"_qs, kwork}, {u"RepCount"_qs, 10}};
    run(607, u"report1.txt"_qs, in, {}, RegisterLibrary | RegisterOffers);
    run(608, u"report2.txt"_qs, in, {}, RegisterLibrary | RegisterOffers);
    run(627, u"report6.txt"_qs, in, {}, RegisterLibrary | RegisterOffers);
    ASSERT_EQ(shown.size(), 3u);
    const workbook::Sheet& r1 = shown[0]->sheet(1);
    EXPECT_EQ(r1.text(6, 1), u"0101"_qs);
    EXPECT_DOUBLE_EQ(r1.value(6, 6).toDouble(), 1300);  // price
    // Price less cost over both groups: (1000 + 300) − (600 + 120) = 580. Mounting is not part of
    // it.
    EXPECT_DOUBLE_EQ(r1.value(6, 8).toDouble(), 580);   // profit
    EXPECT_DOUBLE_EQ(r1.value(6, 10).toDouble(), 23);   // works: 2 × 10 + 3 × 1
    EXPECT_DOUBLE_EQ(r1.value(6, 12).toDouble(), 1300); // 1300 + 150 − 150 paid
    EXPECT_DOUBLE_EQ(r1.value(7, 6).toDouble(), 1300);  // grand total
    const workbook::Sheet& r2 = shown[1]->sheet(1);
    // This report gives each group its own columns: the price of the first group is in column 4
    // and that of the second in column 6, so the overall profit follows in column 8.
    EXPECT_EQ(r2.text(3, 6), u"Подоконники ПВХ, цена"_qs);
    EXPECT_DOUBLE_EQ(r2.value(4, 4).toDouble(), 1000);
    EXPECT_DOUBLE_EQ(r2.value(4, 8).toDouble(), 580);
    const workbook::Sheet& r3 = shown[2]->sheet(1);
    EXPECT_DOUBLE_EQ(r3.value(4, 3).toDouble(), 120);
    EXPECT_DOUBLE_EQ(r3.value(5, 6).toDouble(), 120);
}

TEST_F(ScriptTableTest, DatabaseFunctionsOfTheMainPreparation) {
    using dataset::FieldType;
    dataset::DataSet iwqo(u"iwqo"_qs);
    iwqo.addField({"N", FieldType::Integer});
    iwqo.createDataSet();
    QString lastSql;
    MainScriptServices services;
    services.dataSet = [&](const QString& name) { return name == u"iwqo" ? &iwqo : nullptr; };
    // Plays the database: it keeps the query text and refills the result set. Emptying it first
    // makes the count 2 however often the query is run.
    services.execQueryO = [&](const QString& sql) {
        lastSql = sql;
        iwqo.emptyDataSet();
        iwqo.appendRecord({5});
        iwqo.appendRecord({6});
    };
    services.matRecyclers = [](const QString& name) -> std::optional<double> {
        if (name.compare(u"стекло", Qt::CaseInsensitive) == 0)
            return 0.5;
        return std::nullopt;
    };
    runner.setMainServices(services);
    writeFile(work.filePath(u"SCRIPTS/getfnono.txt"_qs),
              "var first, count, none, r1, r2: variant;\nbegin\n"
              "  ExecQueryO('select n from t'); iwqo.First; first := iwqo.FieldByName('N').AsInteger;\n"
              "  count := RecordCount('iwqo'); none := RecordCount('nosuch');\n"
              "  r1 := GetMatRecyclers('Стекло'); r2 := GetMatRecyclers('x');\nend.");
    const auto out =
        run(615, u"getfnono.txt"_qs, {}, {u"first"_qs, u"count"_qs, u"none"_qs, u"r1"_qs, u"r2"_qs});
    EXPECT_EQ(lastSql, u"select n from t"_qs);
    EXPECT_EQ(out.at(u"first"_qs).toInteger(), 5);
    EXPECT_EQ(out.at(u"count"_qs).toInteger(), 2);
    // A data set that does not exist counts as empty, so a script can ask for it without failing.
    EXPECT_EQ(out.at(u"none"_qs).toInteger(), 0);
    EXPECT_DOUBLE_EQ(out.at(u"r1"_qs).toDouble(), 0.5);
    // For a material the service does not know, the script gets -1, a number it can compare, and
    // not nil or an error.
    EXPECT_DOUBLE_EQ(out.at(u"r2"_qs).toDouble(), -1);
}
