// Without these, a stored script could write outside the program's folders, lose its string lists
// between runs, or read and write its text files in the wrong code page.
#include "platform/script/host.h"
#include "platform/settings/registry.h"
#include "platform/text/text.h"
#include "platform/workbook/workbook.h"
#include "reports/scriptlibrary.h"
#include "reports/workbookviewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace reports;
using script::EScriptError;
using script::Host;
using script::Value;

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

class ScriptLibraryTest : public ::testing::Test {
protected:
    QTemporaryDir work;
    QTemporaryDir outside;
    ScriptLibrary library;
    FakeDialogs dialogs;

    void SetUp() override {
        library.paths().setWorkFolders({work.path()});
        library.setFileDialogs(&dialogs);
    }
    QString w(const QString& name) const { return work.filePath(name); }

    // Runs code on a fresh host with the library; the error text, or empty when it ran.
    QString run(const QString& code, Host* keep = nullptr) {
        Host local;
        Host& host = keep ? *keep : local;
        library.registerFunctions(host);
        host.setVariable(u"W"_qs, work.path() + u"/"_qs);
        host.setVariable(u"OUT"_qs, outside.path() + u"/"_qs);
        if (const auto e = host.compile(code))
            return *e;
        try {
            host.run();
        } catch (const EScriptError& e) {
            return e.message();
        }
        return {};
    }
};

} // namespace

TEST_F(ScriptLibraryTest, PathsOutsideTheWorkFoldersAreRefused) {
    ASSERT_TRUE(QFile::link(outside.path(), w(u"link"_qs)));
    const char* refused[] = {
        "OpenFileToWrite(1, OUT .. 'x.txt')",
        "OpenFileToWrite(1, W .. '../x.txt')",
        "OpenFileToWrite(1, W .. 'link/x.txt')",
        "OpenFileToWrite(1, 'relative.txt')",
        "CopyFile(W .. 'a.txt', OUT .. 'b.txt')",
        "return FileExists('/etc/passwd')",
        "DeleteFile(OUT .. 'x')",
        "NewWorkbook():Save(OUT .. 'x.xlsx')",
    };
    for (const char* code : refused) {
        SCOPED_TRACE(code);
        const QString error = run(QString::fromUtf8(code));
        EXPECT_TRUE(error.contains(u"запрещён"_qs)) << error.toStdString();
    }
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    EXPECT_EQ(run(u"CreateDir(W .. 'CUTS') CreateDir(W .. 'CUTS\\\\17.12.2026')"_qs), QString());
    EXPECT_TRUE(QDir(w(u"CUTS/17.12.2026"_qs)).exists());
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
        "OpenFileToWrite(1, W .. 'dangling.txt')",
        "OpenFileToWrite(1, W .. 'chain.txt')",
        "CreateDir(W .. 'danglingdir')",
        "NewWorkbook():Save(W .. 'dangling.txt')",
        "CopyFile(W .. 'x.txt', W .. 'chain.txt')",
        "OpenFileToWrite(1, W .. 'loop1/x.txt')",
    };
    for (const char* code : refused) {
        SCOPED_TRACE(code);
        const QString error = run(QString::fromUtf8(code));
        EXPECT_TRUE(error.contains(u"запрещён"_qs)) << error.toStdString();
    }
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
    // A link that stays inside the work folder is followed and allowed.
    ASSERT_TRUE(QDir(work.path()).mkdir(u"real"_qs));
    ASSERT_TRUE(QFile::link(w(u"real/inner.txt"_qs), w(u"inner.txt"_qs)));
    EXPECT_EQ(run(u"OpenFileToWrite(1, W .. 'inner.txt') WriteToFile(1, 'x') CloseOpenedFile(1)"_qs),
              QString());
    EXPECT_TRUE(QFile::exists(w(u"real/inner.txt"_qs)));
}

TEST_F(ScriptLibraryTest, StringListsCountAgainstTheMemoryCap) {
    // Without it a script grows the program's lists without bound: they are C++ memory that the
    // script's own allocator never sees, and they survive into the next run.
    script::Limits limits;
    limits.memoryBytes = 16u * 1024 * 1024;
    Host host(limits);
    const QString error = run(
        u"local s = string.rep('x', 1024 * 1024) while true do pcall(AddToStringList, 3, s) end"_qs, &host);
    EXPECT_TRUE(error.contains(u"памяти"_qs)) << error.toStdString();
    EXPECT_LT(library.keptBytes(), limits.memoryBytes);
    EXPECT_GT(library.keptBytes(), limits.memoryBytes / 4);
    // What the lists hold carries into the next run's budget, and clearing them gives it back.
    Host next(limits);
    EXPECT_FALSE(
        run(u"local s = string.rep('x', 1024 * 1024) for i = 1, 12 do AddToStringList(4, s) end"_qs, &next)
            .isEmpty());
    EXPECT_EQ(run(u"ClearStringList(3) ClearStringList(4)"_qs), QString());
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
    Host host;
    EXPECT_EQ(
        run(u"names = GetFileNameSForOpen('*.txt', 'Текст')"
            "OpenFileToWrite(2, GetFileNameForSave('*.txt', 'Текст')) WriteLnToFile(2, 'да') CloseOpenedFile(2)"_qs,
            &host),
        QString());
    EXPECT_EQ(host.variable(u"names"_qs).toString(), a + u"*"_qs + b + u"*"_qs);
    EXPECT_TRUE(QFile::exists(a));
    dialogs.answer.clear();
    EXPECT_EQ(run(u"x = GetFileNameForOpen('*.xls', 'Файлы Excel') assert(x == '')"_qs), QString());
    EXPECT_EQ(dialogs.lastFilter, u"Файлы Excel|*.xls"_qs);
}

TEST_F(ScriptLibraryTest, TextFilesAreCp1251WithCrLf) {
    Host host;
    EXPECT_EQ(
        run(u"OpenFileToWrite(1, W .. 'out.txt')"
            "WriteToFile(1, 'Окно ') WriteLnToFile(1, 'ПВХ') WriteLnToFileI(1, 42) WriteLnToFileR(1, 1.5)"
            "CloseOpenedFile(1)"
            "OpenTextFileForRead(3, W .. 'out.txt')"
            "a = ReadLnStringFromTextFile(3) b = ReadLnIntegerFromTextFile(3) c = ReadLnStringFromTextFile(3)"
            "e = EndOfTextFile(3) CloseOpenedTextFile(3)"_qs,
            &host),
        QString());
    QFile f(w(u"out.txt"_qs));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text::toCp1251(u"Окно ПВХ\r\n42\r\n 1.50000000000000E+0000\r\n"));
    EXPECT_EQ(host.variable(u"a"_qs).toString(), u"Окно ПВХ"_qs);
    EXPECT_EQ(host.variable(u"b"_qs).toInteger(), 42);
    EXPECT_EQ(host.variable(u"c"_qs).toString(), u" 1.50000000000000E+0000"_qs);
    EXPECT_TRUE(host.variable(u"e"_qs).toBool());
    for (const char* bad :
         {"WriteToFile(11, 'x')", "WriteToFile(4, 'x')", "OpenTextFileForRead(1, W .. 'none.txt')"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(run(QString::fromUtf8(bad)).isEmpty());
    }
}

TEST_F(ScriptLibraryTest, TextFileOfAFailedRunLeavesTheOldFile) {
    // Without it a script that fails half way leaves a cut-off text file where the good one was.
    auto runWithRunner = [&](const QString& code) {
        Host host;
        library.registerFunctions(host);
        host.setVariable(u"W"_qs, work.path() + u"/"_qs);
        EXPECT_FALSE(host.compile(code));
        try {
            host.run();
        } catch (const EScriptError&) {
            library.closeTextFiles(false);
            return false;
        }
        library.closeTextFiles(true);
        return true;
    };
    EXPECT_TRUE(runWithRunner(
        u"OpenFileToWrite(1, W .. 'labels.txt') WriteLnToFile(1, 'хорошо') CloseOpenedFile(1)"_qs));
    EXPECT_FALSE(
        runWithRunner(u"OpenFileToWrite(1, W .. 'labels.txt') WriteLnToFile(1, 'пол') error('сбой')"_qs));
    QFile f(w(u"labels.txt"_qs));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text::toCp1251(u"хорошо\r\n"_qs));
    f.close();
    // A run that succeeds without closing its file still leaves the file written.
    EXPECT_TRUE(runWithRunner(u"OpenFileToWrite(2, W .. 'open.txt') WriteToFile(2, 'x')"_qs));
    EXPECT_TRUE(QFileInfo(w(u"open.txt"_qs)).size() == 1);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(ScriptLibraryTest, StringListsLiveAcrossRunsAndIgnoreCase) {
    EXPECT_EQ(run(u"AddToStringList(19, 'Aa01') AddToStringList(19, 'Bb02')"_qs), QString());
    Host host;
    EXPECT_EQ(
        run(u"i = IndexOfStringList(19, 'bb02') n = CountOfStringList(19) SetStringOfStringList(19, 0, 'x')"
            "s = StringOfStringList(19, 0) missing = IndexOfStringList(19, 'zz')"_qs,
            &host),
        QString());
    EXPECT_EQ(host.variable(u"i"_qs).toInteger(), 1);
    EXPECT_EQ(host.variable(u"n"_qs).toInteger(), 2);
    EXPECT_EQ(host.variable(u"s"_qs).toString(), u"x"_qs);
    EXPECT_EQ(host.variable(u"missing"_qs).toInteger(), -1);
    EXPECT_EQ(run(u"ClearStringList(19) assert(CountOfStringList(19) == 0)"_qs), QString());
    EXPECT_FALSE(run(u"AddToStringList(21, 'x')"_qs).isEmpty());
    EXPECT_FALSE(run(u"StringOfStringList(1, 5)"_qs).isEmpty());
}

TEST_F(ScriptLibraryTest, RegistryValuesThroughTheUserRegistry) {
    settings::Registry user(w(u"registry.ini"_qs));
    library.setUserRegistry(&user);
    Host host;
    EXPECT_EQ(run(u"SaveStringToRegistry(1, '\\\\Software\\\\K\\\\Sklarix', 'Cells', '12')"
                  "a = LoadStringFromRegistry(1, '\\\\Software\\\\K\\\\Sklarix', 'Cells')"
                  "b = LoadStringFromRegistry(2, '\\\\Software\\\\K\\\\Sklarix', 'Cells')"_qs,
                  &host),
              QString());
    EXPECT_EQ(host.variable(u"a"_qs).toString(), u"12"_qs);
    EXPECT_EQ(host.variable(u"b"_qs).toString(), QString());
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
    Host host;
    EXPECT_EQ(run(u"a = LoadStringFromRegistry(1, '\\\\Software\\\\K\\\\Ramoset\\\\AccessCodes', '13')"
                  "b = LoadStringFromRegistry(1, 'Software/K/ramoset/accesscodes', '13')"
                  "c = LoadStringFromRegistry(1, '\\\\Software\\\\K\\\\Ramoset', 'User')"
                  "d = LoadStringFromRegistry(1, '\\\\Software\\\\K\\\\Ramoset_1_7', 'R1')"
                  "e = LoadStringFromRegistry(1, '\\\\Software\\\\K\\\\Sklarix\\\\..\\\\Ramoset', 'User')"
                  "SaveStringToRegistry(1, '\\\\Software\\\\K\\\\Ramoset\\\\AccessCodes', '13', 'x')"
                  "SaveStringToRegistry(1, '\\\\Software\\\\K\\\\Ramoset', 'User', 'x')"_qs,
                  &host),
              QString());
    for (const char* name : {"a", "b", "c", "e"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(host.variable(QString::fromUtf8(name)).toString(), QString());
    }
    EXPECT_EQ(host.variable(u"d"_qs).toString(), u"5"_qs);
    EXPECT_EQ(user.readString(u"\\Software\\K\\Ramoset\\AccessCodes"_qs, u"13"_qs), u"secret"_qs);
    EXPECT_EQ(user.readString(u"\\Software\\K\\Ramoset"_qs, u"User"_qs), u"admin"_qs);
}

TEST_F(ScriptLibraryTest, ScriptsBuildAndShowWorkbooks) {
    std::shared_ptr<workbook::Workbook> shown;
    library.setShowWorkbook([&](const std::shared_ptr<workbook::Workbook>& wb) { shown = wb; });
    EXPECT_EQ(run(u"local wb = NewWorkbook(1)"
                  "local s = wb:Sheet(1)"
                  "s:Set(1, 1, 2) s:Set(2, 1, 3) s:FormulaR1C1(3, 1, '=SUM(R1C:R[-1]C)')"
                  "s:Merge(5, 1, 5, 3) s:Format(5, 1, 5, 3, {bold = true, border = 'medium'})"
                  "assert(not s:Rename('a/b')) assert(s:Rename('Итог'))"
                  "wb:AddSheet('Второй') wb:Save(W .. 'x.xlsx') wb:Show()"
                  "local back = OpenWorkbook(W .. 'x.xlsx')"
                  "total = back:Sheet('Итог'):Get(3, 1) sheets = back:SheetCount()"_qs),
              QString());
    ASSERT_TRUE(shown);
    EXPECT_DOUBLE_EQ(shown->sheet(1).value(3, 1).toDouble(), 5);
    EXPECT_TRUE(shown->sheet(1).cell(5, 3)->format.font.bold);
    EXPECT_FALSE(run(u"local wb = NewWorkbook(1) wb:Sheet(4)"_qs).isEmpty());
    EXPECT_FALSE(run(u"local wb = NewWorkbook(2) local s = wb:Sheet(2) wb:DeleteSheet(2) s:Set(1, 1, 1)"_qs)
                     .isEmpty());
}

TEST_F(ScriptLibraryTest, AmountsKeysAndConversions) {
    Host second;
    second.setVariable(u"MOJI"_qs, text::fromCp1251(u"Окно"_qs.toUtf8()));
    EXPECT_EQ(
        run(u"a = GetSumName(1234.5) b = GetSumNameU(5, 'дол.', 'ц.') c = IntTo26Z(36, 1) d = IntToHex(10, 2)"
            "e = Utf8ToAnsi(MOJI) f = ZChangeFileExt('C:\\\\a\\\\b.txt', '.pas')"_qs,
            &second),
        QString());
    EXPECT_EQ(second.variable(u"a"_qs).toString(), u" одна тысяча двести тридцать четыре грн. 50 коп."_qs);
    EXPECT_EQ(second.variable(u"b"_qs).toString(), u" п'ять дол. 0 ц."_qs);
    EXPECT_EQ(second.variable(u"c"_qs).toString(), u"10"_qs);
    EXPECT_EQ(second.variable(u"d"_qs).toString(), u"0A"_qs);
    EXPECT_EQ(second.variable(u"e"_qs).toString(), u"Окно"_qs);
    EXPECT_EQ(second.variable(u"f"_qs).toString(), u"C:\\a\\b.pas"_qs);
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
