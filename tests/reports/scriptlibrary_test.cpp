// Without these, a stored script could write outside the program's folders, lose its string lists
// between runs, or read and write its text files in the wrong code page.
#include "platform/script/pascalengine.h"
#include "platform/settings/registry.h"
#include "platform/text/text.h"
#include "platform/workbook/workbook.h"
#include "reports/scriptautomation.h"
#include "reports/scriptlibrary.h"
#include "reports/workbookviewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace reports;
namespace pas = script::pascal;

namespace {

class FakeDialogs : public ScriptFileDialogs {
public:
    QStringList answer;
    QString saveFileName(const QString&, const QString&) override { return answer.value(0); }
    QString openFileName(const QString&, const QString& filter) override {
        lastFilter = filter;
        return answer.value(0);
    }
    QStringList openFileNames(const QString&, const QString&) override { return answer; }
    QString lastFilter;
};

// One run of a script body on a fresh engine with the library: its error (empty when it ran) and
// the variables it left.
struct Outcome {
    QString error;
    std::map<QString, pas::Variant> vars;
    QString text(const char* name) const { return vars.at(QString::fromUtf8(name)).toString(u'.'); }
};

class ScriptLibraryTest : public ::testing::Test {
protected:
    QTemporaryDir work;
    QTemporaryDir outside;
    ScriptLibrary library;
    FakeDialogs dialogs;
    bool writesInBackground = false; // as the production window's job workbook scripts save

    void SetUp() override {
        library.paths().setWorkFolders({work.path()});
        library.setFileDialogs(&dialogs);
    }
    QString w(const QString& name) const { return work.filePath(name); }

    // Runs the body with the library and the variables W (the work folder) and OUT (a folder
    // outside it); A..F, I, N, S, X, NAMES, TOTAL and SHEETS are there for results.
    // typed holds further declarations ("line: string;").
    Outcome run(const QString& body, pas::RunLimits limits = {}, const std::map<QString, QString>& in = {},
            const QString& typed = {}) {
        static const QStringList names = {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs, u"E"_qs, u"F"_qs, u"I"_qs, u"N"_qs,
                                          u"S"_qs, u"X"_qs, u"NAMES"_qs, u"TOTAL"_qs, u"SHEETS"_qs};
        Outcome out;
        pas::Engine engine(limits);
        SpreadsheetAutomation spreadsheet(&library.paths(), library.showWorkbook(), engine.budget());
        spreadsheet.setWritesInBackground(writesInBackground);
        engine.setSpreadsheetServer([&spreadsheet](pas::CallContext&) { return spreadsheet.application(); });
        library.registerFunctions(engine);
        QString vars = u"W, OUT, XL, WB, SH, "_qs + names.join(u", "_qs);
        for (const auto& [name, value] : in)
            vars += u", "_qs + name;
        if (const auto e = engine.compile(u"var "_qs + vars + u": variant;\n"_qs + typed + u"\nbegin\n"_qs + body + u"\nend."_qs)) {
            out.error = *e;
            return out;
        }
        engine.setVariable(u"W"_qs, work.path() + u"/"_qs);
        engine.setVariable(u"OUT"_qs, outside.path() + u"/"_qs);
        for (const auto& [name, value] : in)
            engine.setVariable(name, value);
        try {
            engine.run();
            library.closeTextFiles(true);
            spreadsheet.finish();
        } catch (const pas::EScriptFailure& e) {
            library.closeTextFiles(false);
            out.error = e.message();
        }
        for (const QString& name : names)
            out.vars[name] = engine.variable(name);
        return out;
    }
};

} // namespace

TEST_F(ScriptLibraryTest, PathsOutsideTheWorkFoldersAreRefused) {
    ASSERT_TRUE(QFile::link(outside.path(), w(u"link"_qs)));
    const char* refused[] = {
        "OpenFileToWrite(1, OUT + 'x.txt');",
        "OpenFileToWrite(1, W + '../x.txt');",
        "OpenFileToWrite(1, W + 'link/x.txt');",
        "OpenFileToWrite(1, 'relative.txt');",
        "CopyFile(W + 'a.txt', OUT + 'b.txt');",
        "X := FileExists('/etc/passwd');",
        "DeleteFile(OUT + 'x');",
        "X := DirectoryExists(OUT);",
        "X := ForceDirectories(OUT + 'a/b');",
        "XL := CreateOleObject('Excel.Application'); WB := XL.Workbooks.Add; WB.SaveAs(OUT + 'x.xlsx');",
    };
    for (const char* code : refused) {
        SCOPED_TRACE(code);
        const QString error = run(QString::fromUtf8(code)).error;
        EXPECT_TRUE(error.contains(u"запрещён"_qs)) << error.toStdString();
    }
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_EQ(run(u"CreateDir(W + 'CUTS'); CreateDir(W + 'CUTS\\17.12.2026');"_qs).error, QString());
    EXPECT_TRUE(QDir(w(u"CUTS/17.12.2026"_qs)).exists());
}

TEST_F(ScriptLibraryTest, RelativePathsStartFromTheWorkingFolderAndStayConfined) {
    // Without it a firm's script that writes 'BUF\x.txt', as it did beside the program, stopped;
    // and a relative path must not become a way out of the work folders.
    QDir(work.path()).mkdir(u"BUF"_qs);
    library.paths().setWorkFolders({w(u"BUF"_qs)});
    library.paths().setBaseFolder(work.path());
    const Outcome written = run(u"OpenFileToWrite(1, 'BUF\\x.txt'); WriteToFile(1, 'да'); CloseOpenedFile(1);\n"
                                "X := FileExists('BUF/x.txt'); CopyFile('BUF\\x.txt', '.\\BUF\\y.txt');\n"
                                "XL := CreateOleObject('Excel.Application'); WB := XL.Workbooks.Add;\n"
                                "WB.SaveAs('BUF\\book.xlsx'); WB.Close; WB := XL.Workbooks.Open('BUF\\book.xlsx');"_qs);
    EXPECT_EQ(written.error, QString());
    EXPECT_TRUE(written.vars.at(u"X"_qs).toBool());
    EXPECT_TRUE(QFile::exists(w(u"BUF/x.txt"_qs)));
    EXPECT_TRUE(QFile::exists(w(u"BUF/y.txt"_qs)));
    EXPECT_TRUE(QFile::exists(w(u"BUF/book.xlsx"_qs)));
    const char* refused[] = {
        "OpenFileToWrite(1, 'x.txt');",             // the working folder itself holds the databases
        "OpenFileToWrite(1, 'BUF\\..\\x.txt');",
        "OpenFileToWrite(1, '..\\x.txt');",
        "CreateDir('CUTS');",                       // not one of the work folders here
    };
    for (const char* code : refused) {
        SCOPED_TRACE(code);
        const QString error = run(QString::fromUtf8(code)).error;
        EXPECT_TRUE(error.contains(u"запрещён"_qs)) << error.toStdString();
    }
    EXPECT_FALSE(QFile::exists(w(u"x.txt"_qs)));
    EXPECT_FALSE(QDir(w(u"CUTS"_qs)).exists());
}

// Without it a script that saves its job workbook and goes on with the file (copies it, asks for
// it, opens it) while the book is written in the background meets no file, or an older one.
TEST_F(ScriptLibraryTest, AWorkbookSavedInTheBackgroundIsThereForWhatTheScriptDoesNext) {
    writesInBackground = true;
    const Outcome o =
        run(u"XL := CreateOleObject('Excel.Application'); WB := XL.Workbooks.Add;\n"
            u"WB.Worksheets[1].Cells[1, 1] := 'первая'; WB.SaveAs(W + 'job.xlsx');\n"
            u"X := FileExists(W + 'job.xlsx'); CopyFile(W + 'job.xlsx', W + 'copy.xlsx');\n"
            u"WB.Worksheets[1].Cells[1, 1] := 'вторая'; WB.Save; WB.Close;\n"
            u"WB := XL.Workbooks.Open(W + 'job.xlsx'); S := WB.Worksheets[1].Cells[1, 1].Value;\n"
            u"WB.Worksheets[1].Cells[1, 1] := 'третья'; WB.Save; XL.Quit;"_qs);
    ASSERT_EQ(o.error, QString()) << o.error.toStdString();
    EXPECT_TRUE(o.vars.at(u"X"_qs).toBool());
    EXPECT_EQ(o.text("S"), u"вторая"_qs);
    EXPECT_TRUE(workbook::Workbook::waitForWrites().isEmpty());
    workbook::Workbook::forgetHeldBooks(); // the files themselves
    EXPECT_EQ(workbook::Workbook::load(w(u"copy.xlsx"_qs)).sheet(1).value(1, 1).toString(), u"первая"_qs);
    EXPECT_EQ(workbook::Workbook::load(w(u"job.xlsx"_qs)).sheet(1).value(1, 1).toString(), u"третья"_qs);
    // A folder that is not there is still told at the SaveAs, where the script can meet it.
    const Outcome missing = run(
        u"XL := CreateOleObject('Excel.Application'); WB := XL.Workbooks.Add; WB.SaveAs(W + 'no\\job.xlsx');"_qs);
    EXPECT_TRUE(missing.error.contains(u"нет папки"_qs)) << missing.error.toStdString();
}

// Without these a script that files its workbooks by year and month stops at a missing folder, or
// cannot ask whether one is there.
TEST_F(ScriptLibraryTest, FoldersAreMadeWithTheirParentsAndAskedFor) {
    const Outcome o = run(u"A := DirectoryExists(W + 'BUF\\2026');\n"
                          u"B := ForceDirectories(W + 'BUF\\2026\\03');\n"
                          u"C := DirectoryExists(W + 'BUF\\2026\\03');\n"
                          u"OpenFileToWrite(1, W + 'BUF\\2026\\03\\a.txt'); CloseOpenedFile(1);\n"
                          u"D := DirectoryExists(W + 'BUF\\2026\\03\\a.txt');\n"
                          u"E := ForceDirectories(W + 'BUF\\2026\\03');"_qs);
    ASSERT_TRUE(o.error.isEmpty()) << o.error.toStdString();
    EXPECT_EQ(o.text("A"), u"False"_qs);
    EXPECT_EQ(o.text("B"), u"True"_qs);
    EXPECT_EQ(o.text("C"), u"True"_qs);
    EXPECT_EQ(o.text("D"), u"False"_qs); // a file is not a folder
    EXPECT_EQ(o.text("E"), u"True"_qs);  // already there
    EXPECT_TRUE(QFileInfo(w(u"BUF/2026/03/a.txt"_qs)).isFile());
}

TEST_F(ScriptLibraryTest, LinksThatLeadOutAreRefusedEvenWhenTheyDangle) {
    // Without it a link whose target does not exist yet (or a link to a link) lets a script create
    // a file anywhere, because only the existing part of the path was followed.
    ASSERT_TRUE(QFile::link(outside.filePath(u"new.txt"_qs), w(u"dangling.txt"_qs)));
    ASSERT_TRUE(QFile::link(outside.filePath(u"newdir"_qs), w(u"danglingdir"_qs)));
    ASSERT_TRUE(QFile::link(w(u"dangling.txt"_qs), w(u"chain.txt"_qs)));
    ASSERT_TRUE(QFile::link(w(u"loop1"_qs), w(u"loop2"_qs)));
    ASSERT_TRUE(QFile::link(w(u"loop2"_qs), w(u"loop1"_qs)));
    const char* refused[] = {
        "OpenFileToWrite(1, W + 'dangling.txt');",
        "OpenFileToWrite(1, W + 'chain.txt');",
        "CreateDir(W + 'danglingdir');",
        "XL := CreateOleObject('Excel.Application'); WB := XL.Workbooks.Add; WB.SaveAs(W + 'dangling.txt');",
        "CopyFile(W + 'x.txt', W + 'chain.txt');",
        "OpenFileToWrite(1, W + 'loop1/x.txt');",
    };
    for (const char* code : refused) {
        SCOPED_TRACE(code);
        const QString error = run(QString::fromUtf8(code)).error;
        EXPECT_TRUE(error.contains(u"запрещён"_qs)) << error.toStdString();
    }
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    // A link that stays inside the work folder is followed and allowed.
    ASSERT_TRUE(QDir(work.path()).mkdir(u"real"_qs));
    ASSERT_TRUE(QFile::link(w(u"real/inner.txt"_qs), w(u"inner.txt"_qs)));
    EXPECT_EQ(run(u"OpenFileToWrite(1, W + 'inner.txt'); WriteToFile(1, 'x'); CloseOpenedFile(1);"_qs).error,
              QString());
    EXPECT_TRUE(QFile::exists(w(u"real/inner.txt"_qs)));
}

TEST_F(ScriptLibraryTest, StringListsCountAgainstTheMemoryCap) {
    // Without it a script grows the program's lists without bound: they are C++ memory that the
    // script's own allocator never sees, and they survive into the next run.
    pas::RunLimits limits;
    limits.memoryBytes = 16u * 1024 * 1024;
    const QString error =
        run(u"S := StringOfChar('x', 1024 * 1024);\nwhile True do\n  try AddToStringList(3, S); except end;"_qs,
            limits)
            .error;
    EXPECT_TRUE(error.contains(u"памяти"_qs)) << error.toStdString();
    EXPECT_LT(library.keptBytes(), limits.memoryBytes);
    EXPECT_GT(library.keptBytes(), limits.memoryBytes / 4);
    // What the lists hold carries into the next run's budget, and clearing them gives it back.
    EXPECT_FALSE(
        run(u"S := StringOfChar('x', 1024 * 1024);\nfor I := 1 to 12 do AddToStringList(4, S);"_qs, limits)
            .error.isEmpty());
    EXPECT_EQ(run(u"ClearStringList(3); ClearStringList(4);"_qs).error, QString());
    EXPECT_LT(library.keptBytes(), 1024u);
}

TEST(ScriptLibrarySetup, SessionFoldersAndKeysLetTheStoredScriptsWork) {
    // Without it the session's scripts could not write their job workbooks under CUTS, or could
    // write over the databases in the working folder itself.
    QTemporaryDir work;
    ScriptLibrary library;
    library.paths().setWorkFolders(scriptWorkFolders(work.path()));
    library.setRegistryKeys(scriptRegistryKeys(7));
    const QString fdir = work.path() + u"/"_qs;
    EXPECT_TRUE(library.paths().allowed(fdir + u"CUTS"_qs));
    EXPECT_TRUE(library.paths().allowed(fdir + u"CUTS\\12.2026\\17.12-1.xlsx"_qs));
    EXPECT_TRUE(library.paths().allowed(fdir + u"EXTREP/act.xlsx"_qs));
    EXPECT_TRUE(library.paths().allowed(fdir + u"BUF/temp.xlsx"_qs));
    EXPECT_FALSE(library.paths().allowed(fdir + u"RMGlobal.fdb"_qs));
    EXPECT_FALSE(library.paths().allowed(fdir + u"CUTSX/a.txt"_qs));
    EXPECT_TRUE(library.registryKeyAllowed(u"\\Software\\K\\Sklarix"_qs));
    EXPECT_TRUE(library.registryKeyAllowed(u"\\Software\\K\\Ramoset_1_7"_qs));
    EXPECT_FALSE(library.registryKeyAllowed(u"\\Software\\K\\Ramoset_1_8"_qs));
    EXPECT_FALSE(library.registryKeyAllowed(u"\\Software\\K\\Ramoset"_qs));
}

TEST_F(ScriptLibraryTest, PickedFilesMayBeUsedOutsideTheWorkFolders) {
    const QString a = outside.filePath(u"a.txt"_qs);
    const QString b = outside.filePath(u"b.txt"_qs);
    dialogs.answer = {a, b};
    const Outcome picked = run(u"NAMES := GetFileNameSForOpen('*.txt', 'Текст');\n"
                           "OpenFileToWrite(2, GetFileNameForSave('*.txt', 'Текст')); WriteLnToFile(2, 'да'); "
                           "CloseOpenedFile(2);"_qs);
    EXPECT_EQ(picked.error, QString());
    EXPECT_EQ(picked.text("NAMES"), a + u"*"_qs + b + u"*"_qs);
    EXPECT_TRUE(QFile::exists(a));
    dialogs.answer.clear();
    const Outcome cancelled = run(u"X := GetFileNameForOpen('*.xls', 'Файлы Excel');"_qs);
    EXPECT_EQ(cancelled.error, QString());
    EXPECT_EQ(cancelled.text("X"), QString());
    EXPECT_EQ(dialogs.lastFilter, u"Файлы Excel|*.xls"_qs);
}

TEST_F(ScriptLibraryTest, TextFilesAreCp1251WithCrLf) {
    // The var parameters of the reading procedures take typed variables.
    const Outcome r = run(u"OpenFileToWrite(1, W + 'out.txt');\n"
                      "WriteToFile(1, 'Окно '); WriteLnToFile(1, 'ПВХ'); WriteLnToFileI(1, 42); WriteLnToFileR(1, 1.5);\n"
                      "CloseOpenedFile(1);\n"
                      "OpenTextFileForRead(3, W + 'out.txt');\n"
                      "ReadLnStringFromTextFile(3, line); A := line;\n"
                      "ReadLnIntegerFromTextFile(3, k); B := k;\n"
                      "ReadLnStringFromTextFile(3, line); C := line;\n"
                      "CloseOpenedTextFile(3);"_qs,
                      {}, {}, u"  line: string;\n  k: integer;"_qs);
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.text("A"), u"Окно ПВХ"_qs);
    EXPECT_EQ(r.vars.at(u"B"_qs).toInteger(), 42);
    EXPECT_EQ(r.text("C"), u" 1.50000000000000E+0000"_qs);
    QFile f(w(u"out.txt"_qs));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text::toCp1251(u"Окно ПВХ\r\n42\r\n 1.50000000000000E+0000\r\n"));
    for (const char* bad :
         {"WriteToFile(11, 'x');", "WriteToFile(4, 'x');", "OpenTextFileForRead(1, W + 'none.txt');"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(run(QString::fromUtf8(bad)).error.isEmpty());
    }
}

TEST_F(ScriptLibraryTest, TextFileOfAFailedRunLeavesTheOldFile) {
    // Without it a script that fails half way leaves a cut-off text file where the good one was.
    EXPECT_EQ(run(u"OpenFileToWrite(1, W + 'labels.txt'); WriteLnToFile(1, 'хорошо'); CloseOpenedFile(1);"_qs).error,
              QString());
    EXPECT_FALSE(run(u"OpenFileToWrite(1, W + 'labels.txt'); WriteLnToFile(1, 'пол'); raise Exception.Create('сбой');"_qs)
                     .error.isEmpty());
    QFile f(w(u"labels.txt"_qs));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text::toCp1251(u"хорошо\r\n"_qs));
    f.close();
    // A run that succeeds without closing its file still leaves the file written.
    EXPECT_EQ(run(u"OpenFileToWrite(2, W + 'open.txt'); WriteToFile(2, 'x');"_qs).error, QString());
    EXPECT_TRUE(QFileInfo(w(u"open.txt"_qs)).size() == 1);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(ScriptLibraryTest, StringListsLiveAcrossRunsAndIgnoreCase) {
    EXPECT_EQ(run(u"AddToStringList(19, 'Aa01'); AddToStringList(19, 'Bb02');"_qs).error, QString());
    const Outcome r = run(u"I := IndexOfStringList(19, 'bb02'); N := CountOfStringList(19); SetStringOfStringList(19, 0, 'x');\n"
                      "S := StringOfStringList(19, 0); X := IndexOfStringList(19, 'zz');"_qs);
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.vars.at(u"I"_qs).toInteger(), 1);
    EXPECT_EQ(r.vars.at(u"N"_qs).toInteger(), 2);
    EXPECT_EQ(r.text("S"), u"x"_qs);
    EXPECT_EQ(r.vars.at(u"X"_qs).toInteger(), -1);
    const Outcome cleared = run(u"ClearStringList(19); N := CountOfStringList(19);"_qs);
    EXPECT_EQ(cleared.error, QString());
    EXPECT_EQ(cleared.vars.at(u"N"_qs).toInteger(), 0);
    EXPECT_FALSE(run(u"AddToStringList(21, 'x');"_qs).error.isEmpty());
    EXPECT_FALSE(run(u"S := StringOfStringList(1, 5);"_qs).error.isEmpty());
}

TEST_F(ScriptLibraryTest, RegistryValuesThroughTheUserRegistry) {
    settings::Registry user(w(u"registry.ini"_qs));
    library.setUserRegistry(&user);
    const Outcome r = run(u"SaveStringToRegistry(1, '\\Software\\K\\Sklarix', 'Cells', '12');\n"
                      "A := LoadStringFromRegistry(1, '\\Software\\K\\Sklarix', 'Cells');\n"
                      "B := LoadStringFromRegistry(2, '\\Software\\K\\Sklarix', 'Cells');"_qs);
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.text("A"), u"12"_qs);
    EXPECT_EQ(r.text("B"), QString());
    EXPECT_EQ(user.readString(u"\\Software\\K\\Sklarix"_qs, u"Cells"_qs), u"12"_qs);
}

TEST_F(ScriptLibraryTest, RegistryFunctionsReachOnlyTheScriptKeys) {
    // Without it any stored script could read the access codes or rewrite the login settings.
    settings::Registry user(w(u"registry.ini"_qs));
    user.writeString(u"\\Software\\K\\Ramoset\\AccessCodes"_qs, u"13"_qs, u"secret"_qs);
    user.writeString(u"\\Software\\K\\Ramoset"_qs, u"User"_qs, u"admin"_qs);
    user.writeString(u"\\Software\\K\\Ramoset_1_7"_qs, u"R1"_qs, u"5"_qs);
    library.setUserRegistry(&user);
    library.setRegistryKeys({u"\\Software\\K\\Sklarix"_qs, u"\\Software\\K\\Ramoset_1_7"_qs});
    const Outcome r = run(u"A := LoadStringFromRegistry(1, '\\Software\\K\\Ramoset\\AccessCodes', '13');\n"
                      "B := LoadStringFromRegistry(1, 'Software/K/ramoset/accesscodes', '13');\n"
                      "C := LoadStringFromRegistry(1, '\\Software\\K\\Ramoset', 'User');\n"
                      "D := LoadStringFromRegistry(1, '\\Software\\K\\Ramoset_1_7', 'R1');\n"
                      "E := LoadStringFromRegistry(1, '\\Software\\K\\Sklarix\\..\\Ramoset', 'User');\n"
                      "SaveStringToRegistry(1, '\\Software\\K\\Ramoset\\AccessCodes', '13', 'x');\n"
                      "SaveStringToRegistry(1, '\\Software\\K\\Ramoset', 'User', 'x');"_qs);
    EXPECT_EQ(r.error, QString());
    for (const char* name : {"A", "B", "C", "E"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(r.text(name), QString());
    }
    EXPECT_EQ(r.text("D"), u"5"_qs);
    EXPECT_EQ(user.readString(u"\\Software\\K\\Ramoset\\AccessCodes"_qs, u"13"_qs), u"secret"_qs);
    EXPECT_EQ(user.readString(u"\\Software\\K\\Ramoset"_qs, u"User"_qs), u"admin"_qs);
}

TEST_F(ScriptLibraryTest, ScriptsBuildAndShowWorkbooks) {
    std::shared_ptr<workbook::Workbook> shown;
    library.setShowWorkbook([&](const std::shared_ptr<workbook::Workbook>& wb) { shown = wb; });
    const Outcome r = run(u"XL := CreateOleObject('Excel.Application');\n"
                      "WB := XL.Workbooks.Add;\n"
                      "while WB.Worksheets.Count > 1 do WB.Worksheets[WB.Worksheets.Count].Delete;\n"
                      "SH := WB.Worksheets[1];\n"
                      "SH.Cells[1, 1].Value := 2; SH.Cells[2, 1].Value := 3;\n"
                      "SH.Cells[3, 1].FormulaR1C1 := '=SUM(R1C:R[-1]C)';\n"
                      "SH.Range['A5:C5'].Merge; SH.Range['A5:C5'].Font.Bold := True;\n"
                      "SH.Range['A5:C5'].Borders.Weight := -4138;\n"
                      "A := 'kept';\n"
                      "try SH.Name := 'a/b'; except A := 'refused'; end;\n"
                      "SH.Name := 'Итог';\n"
                      "WB.Worksheets.Add.Name := 'Второй';\n"
                      "WB.SaveAs(W + 'x.xlsx');\n"
                      "XL.Visible := True;\n"
                      "TOTAL := XL.Workbooks.Open(W + 'x.xlsx').Worksheets['Итог'].Cells[3, 1].Value;\n"
                      "SHEETS := XL.ActiveWorkbook.Worksheets.Count;"_qs);
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.text("A"), u"refused"_qs);
    EXPECT_DOUBLE_EQ(r.vars.at(u"TOTAL"_qs).toReal(), 5); // 2 + 3, computed when saved
    EXPECT_EQ(r.vars.at(u"SHEETS"_qs).toInteger(), 2);
    ASSERT_TRUE(shown);
    // The added sheet went before the active one, as the spreadsheet adds it: "Итог" is second.
    EXPECT_EQ(shown->sheet(1).name(), u"Второй"_qs);
    EXPECT_DOUBLE_EQ(shown->sheet(2).value(3, 1).toDouble(), 5);
    EXPECT_TRUE(shown->sheet(2).cell(5, 3)->format.font.bold);
    EXPECT_FALSE(run(u"XL := CreateOleObject('Excel.Application'); WB := XL.Workbooks.Add; SH := WB.Worksheets[4];"_qs)
                     .error.isEmpty());
    EXPECT_FALSE(run(u"XL := CreateOleObject('Excel.Application'); WB := XL.Workbooks.Add;\n"
                     "SH := WB.Worksheets[2]; SH.Delete; SH.Cells[1, 1].Value := 1;"_qs)
                     .error.isEmpty());
}

TEST_F(ScriptLibraryTest, AmountsKeysAndConversions) {
    const Outcome r = run(u"A := GetSumName(1234.5); B := GetSumNameU(5, 'дол.', 'ц.'); C := IntTo26Z(36, 1);\n"
                      "D := IntToHex(10, 2); E := Utf8ToAnsi(MOJI); F := ZChangeFileExt('C:\\a\\b.txt', '.pas');"_qs,
                      {}, {{u"MOJI"_qs, text::fromCp1251(u"Окно"_qs.toUtf8())}});
    EXPECT_EQ(r.error, QString());
    EXPECT_EQ(r.text("A"), u" одна тысяча двести тридцать четыре грн. 50 коп."_qs);
    EXPECT_EQ(r.text("B"), u" п'ять дол. 0 ц."_qs);
    EXPECT_EQ(r.text("C"), u"10"_qs);
    EXPECT_EQ(r.text("D"), u"0A"_qs);
    EXPECT_EQ(r.text("E"), u"Окно"_qs);
    EXPECT_EQ(r.text("F"), u"C:\\a\\b.pas"_qs);
}

TEST(WorkbookViewer, EachShownWorkbookGetsItsOwnFile) {
    QTemporaryDir dir;
    workbook::Workbook wb = workbook::Workbook::withDefaultSheets(1);
    wb.sheet(1).setValue(1, 1, 5);
    const QString a = saveForViewing(wb, dir.filePath(u"EXTREP"_qs), u"книга"_qs);
    const QString b = saveForViewing(wb, dir.filePath(u"EXTREP"_qs), u"книга"_qs);
    EXPECT_NE(a, b);
    EXPECT_DOUBLE_EQ(workbook::Workbook::load(b).sheet(1).value(1, 1).toDouble(), 5);
}
