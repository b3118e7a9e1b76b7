// Scripts in the installations' own dialect against the program's functions, datasets and runner.
// Without these, a firm's override would not find the functions it was written against (or
// would call them with other arities), could not walk and edit the orders, would lose its
// Cyrillic when stored in cp1251, or would fail with a message that names neither the script nor
// the place.
#include "base/prompt.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/field.h"
#include "platform/script/pascalengine.h"
#include "platform/text/text.h"
#include "reports/scriptlibrary.h"
#include "reports/scripttable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace reports;
using dataset::FieldType;
namespace pas = script::pascal;

namespace {

class RecordingPrompt : public base::Prompt {
public:
    QStringList infos, errors, questions;
    bool answer = true;
    void info(const QString& m) override { infos << m; }
    void warning(const QString& m) override { infos << m; }
    void error(const QString& m) override { errors << m; }
    bool question(const QString& m) override {
        questions << m;
        return answer;
    }
    bool password(const base::PasswordRequest&) override { return false; }
    // What the user types into a text entry; nullopt cancels it.
    std::optional<QString> typed;
    QStringList entries; // caption | label | starting text of each entry asked for
    std::optional<QString> textInput(const QString& caption, const QString& label,
                                     const QString& text) override {
        entries << caption + u'|' + label + u'|' + text;
        return typed;
    }
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DialectTest : public ::testing::Test {
protected:
    QTemporaryDir work;
    ScriptTable table;
    ScriptLibrary library;
    RecordingPrompt prompt;
    ScriptRunner runner{table, library, &prompt};
    std::map<int, QByteArray> userParams; // stored bytes, as the settings table gives them
    dataset::DataSet offers{QStringLiteral("offers")}, mans{QStringLiteral("mans")}, status{QStringLiteral("status")};

    void SetUp() override {
        library.paths().setWorkFolders({work.path()});
        ScriptOverrides o;
        o.userParam = [this](int id) -> std::optional<QString> {
            const auto it = userParams.find(id);
            return it == userParams.end() ? std::nullopt : std::optional<QString>(decodeScriptText(it->second));
        };
        o.workFolder = work.path();
        runner.setOverrides(o);

        offers.addField({"ID", FieldType::Integer});
        offers.addField({"NONAKL", FieldType::String});
        offers.addField({"NOBILL", FieldType::String});
        offers.addField({"MANID", FieldType::Integer});
        offers.addField({"ZSUM", FieldType::Double});
        offers.addField({"ZREADYD", FieldType::Date});
        offers.createDataSet();
        offers.appendRecord({1, "a-101", QVariant(), 0, 1500.5, QVariant()});
        offers.appendRecord({2, "A-102", QVariant(), 0, 250.25, QVariant()});
        offers.appendRecord({3, "a-103", QVariant(), 0, 10.0, QVariant()});
        for (dataset::DataSet* ds : {&mans, &status}) {
            ds->addField({"ID", FieldType::Integer});
            ds->addField({"NAME", FieldType::String});
            ds->createDataSet();
        }
        mans.appendRecord({7, "Иванов"});
        status.appendRecord({3, "В работе"});
        MainScriptServices services;
        services.dataSet = [this](const QString& name) -> dataset::DataSet* {
            if (name.compare(u"offers", Qt::CaseInsensitive) == 0)
                return &offers;
            if (name.compare(u"mans", Qt::CaseInsensitive) == 0)
                return &mans;
            if (name.compare(u"status", Qt::CaseInsensitive) == 0)
                return &status;
            return nullptr;
        };
        runner.setMainServices(services);
    }

    QString fdir() const { return work.path() + u"/"_qs; }

    std::map<QString, script::Value> run(int tag, const QString& file, std::vector<std::pair<QString, script::Value>> in,
                                         QStringList out, int registration = RegisterMain) {
        ScriptRun r;
        r.tag = tag;
        r.fileName = file;
        r.registration = registration;
        r.in = std::move(in);
        r.out = std::move(out);
        return runner.run(r).value_or(std::map<QString, script::Value>{});
    }
};

} // namespace

TEST(ScriptDeclarations, EveryLibraryFunctionIsDeclaredAsTheScriptsKnowIt) {
    // Calls with the arities, defaults and var parameters of the declarations; a missing or
    // differently declared function fails this compile with its name.
    ScriptLibrary library;
    pas::Engine e;
    library.registerFunctions(e);
    const auto error = e.compile(QStringLiteral(
        "var s: string; i: integer; b: boolean; x: variant;\n"
        "begin\n"
        "  if False then begin\n"
        "    OpenFileToWrite(1, 'a'); WriteToFile(1, 'x'); WriteLnToFile(1, 'x'); WriteLnToFileI(1, 2);\n"
        "    WriteLnToFileR(1, 1.5); CloseOpenedFile(1); CopyFile('a', 'b'); CreateDir('c');\n"
        "    b := FileExists('a'); s := GetTextFileNameForSave; s := GetFileNameForSave('*.xls', 'Excel');\n"
        "    s := GetFileNameForOpen('*.xls', 'Excel'); s := GetFileNameSForOpen('*.xls', 'Excel');\n"
        "    s := GetSumName(1.5); s := GetSumName(1.5, '$'); s := GetSumNameU(1.5, 'грн.', 'коп.');\n"
        "    DeleteFile('a'); OpenTextFileForRead(1, 'a'); OpenTextFileToRead(1, 'a'); CloseOpenedTextFile(1);\n"
        "    ReadLnStringFromTextFile(1, s); ReadLnIntegerFromTextFile(1, i);\n"
        "    s := ZExtractFileName('a'); s := ZExtractFilePath('a'); s := ZExtractFileExt('a');\n"
        "    s := ZChangeFileExt('a', '.b'); ClearStringList(1); AddToStringList(1, 'a');\n"
        "    i := IndexOfStringList(1, 'a'); i := CountOfStringList(1); s := StringOfStringList(1, 0);\n"
        "    SetStringOfStringList(1, 0, 'b'); b := ShowPaneExpD1(1, True, True, i, s, b);\n"
        "    b := ShowPaneExpD2(1, True, True, True, i, i, i, s, b); SetFontDirectionB(900);\n"
        "    s := IntToHex(255, 4); s := LoadStringFromRegistry(1, 'k', 'v'); SaveStringToRegistry(1, 'k', 'v', 'x');\n"
        "    s := Utf8ToAnsi('a'); s := IntTo26Z(35, 3);\n"
        "  end;\n"
        "end."));
    EXPECT_FALSE(error.has_value()) << error->toStdString();
    // A var parameter needs a variable: the declaration says which.
    pas::Engine f;
    library.registerFunctions(f);
    const auto wrong = f.compile(QStringLiteral("begin\n  ReadLnStringFromTextFile(1, 'text');\nend."));
    ASSERT_TRUE(wrong.has_value());
    EXPECT_TRUE(wrong->contains(QStringLiteral("строка 2, позиция 31"))) << wrong->toStdString();
}

TEST_F(DialectTest, LibraryFunctionsWorkFromTheDialect) {
    library.clearStringList(19);
    writeFile(fdir() + u"in.txt"_qs, text::toCp1251(u"Первая строка\r\n42 штуки\r\n"_qs));
    table.slot(14) = QStringLiteral(
        "var FDIR, S, N, W: variant; line: string; k: integer;\n"
        "begin\n"
        "  AddToStringList(19, IntTo26Z(36, 1) + IntTo26Z(1, 2));\n"
        "  N := IntToStr(IndexOfStringList(19, '1001')) + '/' + StringOfStringList(19, 0);\n"
        "  S := GetSumName(1234.5);\n"
        "  OpenTextFileForRead(2, FDIR + 'in.txt');\n"
        "  ReadLnStringFromTextFile(2, line);\n"
        "  ReadLnIntegerFromTextFile(2, k);\n"
        "  CloseOpenedTextFile(2);\n"
        "  OpenFileToWrite(3, FDIR + 'out.txt');\n"
        "  WriteLnToFile(3, line + '|' + IntToStr(k + 1));\n"
        "  WriteLnToFileR(3, 1.5);\n"
        "  CloseOpenedFile(3);\n"
        "  W := ZChangeFileExt(ZExtractFileName(FDIR + 'in.txt'), '.xls');\n"
        "end.");
    const auto out = run(614, u"checkpno.txt"_qs, {{u"FDIR"_qs, script::Value(fdir())}}, {u"N"_qs, u"S"_qs, u"W"_qs});
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    // IntTo26Z(36, 1) = "10" (36 = 1*36 + 0), IntTo26Z(1, 2) = "01": the key "1001" in row 0.
    EXPECT_EQ(out.at(u"N"_qs).toString().toStdString(), "0/1001");
    EXPECT_EQ(out.at(u"S"_qs).toString().toStdString(), " одна тысяча двести тридцать четыре грн. 50 коп.");
    EXPECT_EQ(out.at(u"W"_qs).toString().toStdString(), "in.xls");
    // The line read back as cp1251, 42 + 1, and the real in its default text form.
    EXPECT_EQ(readFile(fdir() + u"out.txt"_qs),
              text::toCp1251(u"Первая строка|43\r\n 1.50000000000000E+0000\r\n"_qs));
    // The list is kept for the next run.
    EXPECT_EQ(library.stringList(19).size(), 1);
}

TEST_F(DialectTest, PathsOutsideTheWorkFoldersAreRefusedNamingThePathTheScriptTried) {
    const char* const paths[] = {"C:\\\\Program Files\\\\x.txt", "h:\\\\clients\\\\001\\\\act.xls", "/etc/passwd"};
    for (const char* p : paths) {
        SCOPED_TRACE(p);
        table.slot(15) = QStringLiteral("var filename: variant;\nbegin\n  OpenFileToWrite(1, '%1');\nend.")
                             .arg(QString::fromUtf8(p).replace(QStringLiteral("\\\\"), QStringLiteral("\\")));
        try {
            run(615, u"getfnono.txt"_qs, {}, {});
            ADD_FAILURE() << "the run went through";
        } catch (const script::EScriptError& e) {
            const QString shownPath = QString::fromUtf8(p).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
            EXPECT_TRUE(e.message().contains(shownPath)) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(u"Сценарий 615 (встроенный getfno), строка 3, позиция 3: "_qs))
                << e.message().toStdString();
        }
    }
}

TEST_F(DialectTest, StringListFilesStayInsideTheWorkFolders) {
    // TStringList.SaveToFile and LoadFromFile reach what the library's file functions reach, and
    // nothing else.
    table.slot(14) = QStringLiteral(
        "var FDIR: variant; L: TStringList;\n"
        "begin\n"
        "  L := TStringList.Create;\n"
        "  L.CommaText := 'Рама,\"Створка 2\"';\n"
        "  L.SaveToFile(FDIR + 'list.txt');\n"
        "  L.Clear;\n"
        "  L.LoadFromFile(FDIR + 'list.txt');\n"
        "  L.Add(IntToStr(L.Count));\n"
        "  L.SaveToFile(FDIR + '../outside-list.txt');\n"
        "end.");
    try {
        run(614, u"checkpno.txt"_qs, {{u"FDIR"_qs, script::Value(fdir())}}, {});
        ADD_FAILURE() << "the run went through";
    } catch (const script::EScriptError& e) {
        EXPECT_TRUE(e.message().contains(u"outside-list.txt"_qs)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"строка 9, позиция 4"_qs)) << e.message().toStdString();
    }
    EXPECT_EQ(readFile(fdir() + u"list.txt"_qs), text::toCp1251(u"Рама\r\nСтворка 2\r\n"_qs));
    EXPECT_FALSE(QFile::exists(fdir() + u"../outside-list.txt"_qs));
}

TEST_F(DialectTest, OversizedProgramTextsAreRefusedBeforeTheyAreBuilt) {
    // IntToHex(1, 2e9) would take about 4 GB of characters.
    table.slot(15) = QStringLiteral("var filename: variant;\nbegin\n  filename := IntToHex(1, 2000000000);\nend.");
    try {
        run(615, u"getfnono.txt"_qs, {}, {u"filename"_qs});
        ADD_FAILURE() << "the run went through";
    } catch (const script::EScriptError& e) {
        EXPECT_TRUE(e.message().contains(u"не хватает допустимой памяти"_qs)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"строка 3"_qs)) << e.message().toStdString();
    }
}

TEST_F(DialectTest, DatasetsAreWalkedLocatedAndEdited) {
    table.slot(21) = QStringLiteral(
        "var total: double; names: string; found: boolean;\n"
        "begin\n"
        "  total := 0; names := '';\n"
        "  offers.First;\n"
        "  while not offers.Eof do begin\n"
        "    total := total + offers.FieldByName('ZSUM').AsFloat;\n"
        "    names := names + offers.FieldByName('NONAKL').AsString + ';';\n"
        "    offers.Next;\n"
        "  end;\n"
        "  found := offers.Locate('NONAKL', 'a-102', [loCaseInsensitive]);\n"
        "  if found then begin\n"
        "    offers.Edit;\n"
        "    offers.Tag := 1;\n"
        "    offers.FieldByName('NOBILL').AsString := 'Ц-' + IntToStr(offers.RecordCount);\n"
        "    if mans.Locate('NAME', 'иванов', [loCaseInsensitive]) then\n"
        "      offers.FieldByName('MANID').Value := mans.FieldByName('ID').AsInteger;\n"
        "    offers.FieldByName('ZREADYD').Value := EncodeDate(2026, 12, 24);\n"
        "    offers.Post;\n"
        "  end;\n"
        "end.");
    const auto out = run(621, u"offromexcel.txt"_qs, {}, {u"total"_qs, u"names"_qs, u"found"_qs});
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    EXPECT_DOUBLE_EQ(out.at(u"total"_qs).toDouble(), 1760.75); // 1500.5 + 250.25 + 10
    EXPECT_EQ(out.at(u"names"_qs).toString().toStdString(), "a-101;A-102;a-103;");
    EXPECT_TRUE(out.at(u"found"_qs).toBool());
    ASSERT_TRUE(offers.locate(u"ID"_qs, 2));
    EXPECT_EQ(offers.value(u"NOBILL"_qs).toString().toStdString(), "Ц-3");
    EXPECT_EQ(offers.value(u"MANID"_qs).toInt(), 7);
    EXPECT_EQ(offers.value(u"ZREADYD"_qs).toDate(), QDate(2026, 12, 24));
    EXPECT_EQ(offers.tag(), 1);
}

TEST_F(DialectTest, ACp1251FileOverrideRunsAndChangesTheResult) {
    // A firm's SCRIPTS\getfnono.pas, written by a Windows editor: cp1251 with CR LF.
    const QString source = u"// Имя файла задания: своя папка\r\n"
                           "var FDIR, SDATE, LDATE, SN, filename: variant;\r\n"
                           "begin\r\n"
                           "  filename := FDIR + 'Задания\\' + SDATE + '\\' + LDATE + '-' + SN + '.xls';\r\n"
                           "end.\r\n"_qs;
    writeFile(work.path() + u"/SCRIPTS/getfnono.pas"_qs, text::toCp1251(source));
    const auto out = run(615, u"getfnono.txt"_qs,
                         {{u"FDIR"_qs, script::Value(u"C:\\R\\"_qs)},
                          {u"SDATE"_qs, script::Value(u"171226"_qs)},
                          {u"LDATE"_qs, script::Value(u"171226"_qs)},
                          {u"SN"_qs, script::Value(2)}},
                         {u"filename"_qs});
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(out.at(u"filename"_qs).toString().toStdString(), "C:\\R\\Задания\\171226\\171226-2.xls");
}

TEST_F(DialectTest, AUserParamsRowInCp1251RunsAndAStoredUtf8RowToo) {
    const QString source = u"var filename: variant;\nbegin\n  filename := 'Ярлык';\nend."_qs;
    for (const QByteArray& stored : {text::toCp1251(source), source.toUtf8()}) {
        userParams[617] = stored;
        const auto out = run(617, u"getlabelsfn.txt"_qs, {}, {u"filename"_qs});
        EXPECT_EQ(out.at(u"filename"_qs).toString().toStdString(), "Ярлык");
    }
}

TEST_F(DialectTest, ACompileErrorIsShownNamingTheScriptItsFileAndThePlace) {
    writeFile(work.path() + u"/SCRIPTS/MakeBeforeOptim.pas"_qs,
              "var Q: variant;\r\nbegin\r\n  XL := CreateOleObject('Excel.Application');\r\nend.\r\n");
    ScriptRun r;
    r.tag = 604;
    r.fileName = u"MakeBeforeOptim.txt"_qs;
    r.registration = RegisterMain;
    EXPECT_FALSE(runner.run(r).has_value());
    ASSERT_EQ(prompt.errors.size(), 1);
    EXPECT_EQ(prompt.errors[0].toStdString(),
              "Сценарий 604 (файл SCRIPTS\\MakeBeforeOptim.pas), строка 3, позиция 3: Неизвестный идентификатор: XL");

    // A comment-only file compiles and does nothing.
    prompt.errors.clear();
    writeFile(work.path() + u"/SCRIPTS/MakeBeforeOptim.pas"_qs, "{ пока пусто }\r\n");
    EXPECT_TRUE(runner.run(r).has_value());
    EXPECT_TRUE(prompt.errors.isEmpty());
}

TEST_F(DialectTest, TheCallersTablesArriveAsVariantArraysWithTheirBounds) {
    // RC of the pane exports: rows from -1 (the construction ids) with columns from 0.
    script::Value rc;
    rc.set(-1, 1, 77);
    rc.set(-1, 2, 78);
    rc.set(1, 3, u"4-16-4"_qs);
    rc.set(2, 3, u"4-10-4"_qs);
    table.slot(0) = QStringLiteral(
        "var RC, QP, R, L: variant; i: integer;\n"
        "begin\n"
        "  R := '';\n"
        "  for i := 1 to QP do R := R + RC[i, 3] + '/' + IntToStr(RC[-1][i]) + ';';\n"
        "  L := VarArrayLowBound(RC, 1);\n"
        "end.");
    const auto out = run(600, u"PanesToExcel.txt"_qs, {{u"RC"_qs, rc}, {u"QP"_qs, script::Value(2)}}, {u"R"_qs, u"L"_qs, u"RC"_qs});
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(out.at(u"R"_qs).toString().toStdString(), "4-16-4/77;4-10-4/78;");
    EXPECT_EQ(out.at(u"L"_qs).toInteger(), -1);
    EXPECT_EQ(out.at(u"RC"_qs).at(-1, 2).toInteger(), 78); // and back as the caller's table
}

TEST_F(DialectTest, ATableFilledOutOfOrderArrivesWithTheBoundsOfItsIntegerKeys) {
    // Rows put in from the last one, a key put in twice, a nil one, a gap and a text key: the
    // array runs from the lowest integer key to the highest (1..4), the text key stays out, and
    // the gap and the nil are empty.
    script::Value t;
    t.set(4, 40);
    t.set(u"name"_qs, u"x"_qs);
    t.set(2, script::Value());
    t.set(1, 1);
    t.set(1, 10);
    table.slot(0) = QStringLiteral(
        "var T, R: variant;\n"
        "begin\n"
        "  R := IntToStr(VarArrayLowBound(T, 1)) + '..' + IntToStr(VarArrayHighBound(T, 1)) + ' '\n"
        "    + IntToStr(T[1]) + ' ' + IntToStr(T[4]);\n"
        "  if VarIsEmpty(T[2]) and VarIsEmpty(T[3]) then R := R + ' empty';\n"
        "end.");
    const auto out = run(600, u"PanesToExcel.txt"_qs, {{u"T"_qs, t}}, {u"R"_qs});
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(out.at(u"R"_qs).toString().toStdString(), "1..4 10 40 empty");
}

TEST_F(DialectTest, TwoBatchesRunOneAfterTheOtherEachSeeOnlyTheirOwnRows) {
    // The second run takes the program the first one left, and the names the runner shares: what
    // it reads must be its own batch's rows, and nothing the first run wrote.
    table.slot(0) = QStringLiteral(
        "var PRRC, QPR, R: variant; i: integer; S: integer;\n"
        "begin\n"
        "  S := 0;\n"
        "  for i := 1 to QPR do S := S + PRRC[i][5];\n"
        "  R := IntToStr(VarArrayHighBound(PRRC, 1)) + ':' + IntToStr(S) + ':' + IntToStr(xlCenter);\n"
        "  PRRC[1][5] := 1000;\n"
        "end.");
    auto batch = [](std::initializer_list<int> lengths) {
        script::Value rows;
        long long n = 0;
        for (const int length : lengths) {
            script::Value row;
            row.set(4, u"профиль"_qs);
            row.set(5, length);
            rows.set(++n, row);
        }
        return rows;
    };
    // Three rows of 700, 800 and 900 mm: 3 rows, 700 + 800 + 900 = 2400.
    const auto first =
        run(600, u"PanesToExcel.txt"_qs, {{u"PRRC"_qs, batch({700, 800, 900})}, {u"QPR"_qs, 3}}, {u"R"_qs});
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(first.at(u"R"_qs).toString().toStdString(), "3:2400:-4108");
    // Then two rows of 1200 and 300 mm: 2 rows, 1200 + 300 = 1500; not the 1000 the first run wrote.
    const auto second =
        run(600, u"PanesToExcel.txt"_qs, {{u"PRRC"_qs, batch({1200, 300})}, {u"QPR"_qs, 2}}, {u"R"_qs});
    ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
    EXPECT_EQ(second.at(u"R"_qs).toString().toStdString(), "2:1500:-4108");
}

TEST_F(DialectTest, TheMainFunctionsMadeOnceAnswerFromEachRunsOwnProfiles) {
    // IndexOfProfile is made at the first run and given to every later one: it must answer from
    // the profiles of the run that calls it. "b" is the 2nd of A, B, C, the 1st of B, D, and
    // none (0) of a run without profiles of its own.
    table.slot(0) = QStringLiteral("var R: variant;\nbegin\n  R := IndexOfProfile('b');\nend.");
    ScriptRun r;
    r.tag = 600;
    r.fileName = u"PanesToExcel.txt"_qs;
    r.registration = RegisterMain;
    r.out = {u"R"_qs};
    const std::vector<std::pair<QStringList, long long>> runs{
        {{u"A"_qs, u"B"_qs, u"C"_qs}, 2}, {{u"B"_qs, u"D"_qs}, 1}, {{}, 0}};
    for (const auto& [profiles, index] : runs) {
        SCOPED_TRACE(profiles.join(u',').toStdString());
        r.profileNames = profiles;
        const auto out = runner.run(r);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->at(u"R"_qs).toInteger(), index);
    }
}

// A firm's override that declares a variable the program fills with another type: the message
// names the variable and the line it is declared on, not only the type it wanted.
TEST_F(DialectTest, AValueOfTheWrongTypeNamesTheVariableItWasHandedTo) {
    table.slot(0) = QStringLiteral("type TR = record A: integer; end;\nvar QP: integer;\n    RC: TR;\nbegin end.");
    try {
        run(600, u"PanesToExcel.txt"_qs, {{u"RC"_qs, script::Value(5)}}, {});
        FAIL() << "a number was taken for a record";
    } catch (const script::EScriptError& e) {
        EXPECT_TRUE(e.message().contains(u", строка 3, позиция 5: Переменная RC: Несовместимые типы: ожидается запись TR"_qs))
            << e.message().toStdString();
    }
}

TEST_F(DialectTest, MessageDlgAsksThroughThePrompt) {
    table.slot(19) = QStringLiteral(
        "var C, QC, answer: variant;\n"
        "begin\n"
        "  if MessageDlg('На складе не хватает материалов. Показать список?', mtConfirmation, [mbOK, mbCancel], 0) = mrOk then\n"
        "    answer := 'list' else answer := 'none';\n"
        "end.");
    prompt.answer = false;
    const auto out = run(619, u"comparestore.txt"_qs, {}, {u"answer"_qs}, RegisterNone);
    EXPECT_EQ(out.at(u"answer"_qs).toString().toStdString(), "none");
    EXPECT_EQ(prompt.questions, QStringList{u"На складе не хватает материалов. Показать список?"_qs});
}

// Before, InputBox never asked: every script got its default text, whatever the user would type.
TEST_F(DialectTest, InputBoxAsksThroughThePromptAndCancelGivesTheDefault) {
    table.slot(14) = QStringLiteral("var FDIR, SDATE, LDATE, i: variant;\n"
                                    "begin\n"
                                    "  i := StrToInt(InputBox('Партия', 'Номер партии:', '1')) + 1;\n"
                                    "end.");
    const struct {
        const char* what;
        std::optional<QString> typed;
        long long expected;
    } cases[] = {
        {"typed 7: 7 + 1", u"7"_qs, 8},
        {"cancelled: the default 1, + 1", std::nullopt, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.typed = c.typed;
        prompt.entries.clear();
        const auto out = run(614, u"checkpno.txt"_qs, {}, {u"i"_qs});
        ASSERT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
        EXPECT_EQ(out.at(u"i"_qs).toInteger(), c.expected);
        EXPECT_EQ(prompt.entries, QStringList{u"Партия|Номер партии:|1"_qs});
    }
}

TEST(BuiltInScripts, EveryBuiltInCompilesWithWhatItsCallersRegister) {
    // A built-in that does not compile would stop its action with a message and no workbook.
    ScriptLibrary library;
    for (const BuiltInScript& b : ScriptTable::builtIns()) {
        SCOPED_TRACE(b.name);
        pas::Engine engine;
        library.registerFunctions(engine);
        for (const char* name : {"offers", "mans", "status", "kompl", "iwqo"})
            engine.addConstant(QString::fromUtf8(name), pas::Variant());
        engine.addConstant(QStringLiteral("loCaseInsensitive"), 0LL);
        engine.addConstant(QStringLiteral("loPartialKey"), 1LL);
        const auto error = engine.compile(QString::fromUtf8(b.text));
        EXPECT_FALSE(error) << error->toStdString();
    }
}

TEST_F(DialectTest, RunawayMemoryAndPathsEndTheRunWithAMessageNamingTheScript) {
    // A firm's script that never ends, asks for more than the memory allowed or writes where
    // scripts may not: each run ends, the job it was doing is not half-done, and the message names
    // the script, its file and the place.
    pas::RunLimits limits = ScriptRunner::defaultLimits();
    limits.wallClock = std::chrono::milliseconds(500);
    limits.memoryBytes = 32u * 1024 * 1024;
    runner.setLimits(limits);
    const struct {
        const char* what;
        const char* body;
        const char* message;
    } cases[] = {
        {"a loop that never ends", "  while True do\r\n    i := i + 1;\r\n", "дольше допустимого времени"},
        {"the program's own function called for ever", "  while True do\r\n    i := FileExists(FDIR + 'x');\r\n",
         "дольше допустимого времени"},
        {"a text of two thousand million characters", "  s := StringOfChar('x', 2000000000);\r\n",
         "не хватает допустимой памяти"},
        {"cells written without end", "  XL := CreateOleObject('Excel.Application');\r\n"
                                      "  WB := XL.Workbooks.Add;\r\n"
                                      "  WB.Worksheets[1].Range['A1:XFD1048576'].Value := 1;\r\n",
         "не хватает допустимой памяти"},
        {"a path of the old installation", "  OpenFileToWrite(1, 'h:\\clients\\001\\act.txt');\r\n",
         "h:\\clients\\001\\act.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(work.path() + u"/SCRIPTS/getfnono.pas"_qs,
                  text::toCp1251(u"var FDIR, filename, XL, WB: variant;\r\n  i: integer;\r\n  s: string;\r\nbegin\r\n"_qs +
                                 QString::fromUtf8(c.body) + u"end.\r\n"_qs));
        try {
            run(615, u"getfnono.txt"_qs, {{u"FDIR"_qs, script::Value(fdir())}}, {u"filename"_qs});
            ADD_FAILURE() << "the run went through";
        } catch (const script::EScriptError& e) {
            EXPECT_TRUE(e.message().startsWith(u"Сценарий 615 (файл SCRIPTS\\getfnono.pas), строка "_qs))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
}

TEST_F(DialectTest, SharedValuesReachEveryRunUnchangedAndCountInItsMemory) {
    // Values converted once for many runs (the day's production store for every batch's script):
    // without a copy of its own, a script that changes one would hand its change to the next
    // run; without the charge, a run would hold them beyond its memory.
    script::Value fv;
    script::Value first, second;
    first.set(1, u"a"_qs);
    first.set(2, 10);
    second.set(1, u"b"_qs);
    second.set(2, 20);
    fv.set(1, first);
    fv.set(2, second);
    const auto shared = std::make_shared<SharedScriptValues>(
        std::vector<std::pair<QString, script::Value>>{{u"FV"_qs, fv}, {u"PIDC"_qs, script::Value(2)}});
    writeFile(work.path() + u"/SCRIPTS/getfnono.pas"_qs,
              text::toCp1251(u"var FV, PIDC, filename, A: variant;\r\nbegin\r\n"
                             "  filename := FV[1][1] + FV[2][1] + IntToStr(FV[2][2] + PIDC);\r\n"
                             "  A := FV[1];\r\n  A[1] := 'x';\r\n  FV[1] := A;\r\n  FV[2] := 0;\r\n"
                             "end.\r\n"_qs));
    ScriptRun r;
    r.tag = 615;
    r.fileName = u"getfnono.txt"_qs;
    r.registration = RegisterMain;
    r.shared = shared;
    r.out = {u"filename"_qs};
    // "a" + "b" + (20 + 2), both times: the first run's changes stayed in its own copies.
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        const auto out = runner.run(r);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->at(u"filename"_qs).toString(), u"ab22"_qs);
    }

    // 100 texts of 10,000 characters hold 100 × 10,000 × 2 = 2,000,000 bytes: more than a run
    // of 1 MB may hold, although they were made before the run.
    script::Value texts;
    for (int i = 1; i <= 100; ++i)
        texts.set(i, QString(10000, u'x'));
    r.shared = std::make_shared<SharedScriptValues>(
        std::vector<std::pair<QString, script::Value>>{{u"FV"_qs, texts}});
    writeFile(work.path() + u"/SCRIPTS/getfnono.pas"_qs,
              text::toCp1251(u"var FV, filename: variant;\r\nbegin\r\n  filename := 'read';\r\nend.\r\n"_qs));
    pas::RunLimits limits = ScriptRunner::defaultLimits();
    limits.memoryBytes = 1024u * 1024;
    runner.setLimits(limits);
    try {
        runner.run(r);
        ADD_FAILURE() << "the run went through";
    } catch (const script::EScriptError& e) {
        EXPECT_TRUE(e.message().contains(u"не хватает допустимой памяти"_qs)) << e.message().toStdString();
    }
    limits.memoryBytes = 8u * 1024 * 1024;
    runner.setLimits(limits);
    const auto out = runner.run(r);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->at(u"filename"_qs).toString(), u"read"_qs);
}

TEST_F(DialectTest, ScriptsTooDeepForTheStackEndWithAMessageOrTheirResult) {
    // Before, each of these took the whole program down: a long sum or "and" chain overflowed the
    // stack while it was worked out, and arrays nested a million deep did so when they were freed
    // after the run or handed back to the caller.
    const QString nested = u"  a := VarArrayCreate([0, 0], varVariant);\r\n"
                           u"  for i := 1 to 1000000 do begin\r\n"
                           u"    b := VarArrayCreate([0, 0], varVariant);\r\n"
                           u"    b[0] := a;\r\n"
                           u"    a := b;\r\n"
                           u"  end;\r\n"_qs;
    const struct {
        const char* what;
        QString text;
        const char* result;  // what filename holds after the run, or
        const char* message; // the end of the message that ends it
    } cases[] = {
        // 50 000 ones added: 50 000.
        {"a sum of 50 000 terms",
         u"begin\r\n  filename := 1"_qs + u" + 1"_qs.repeated(49999) + u";\r\nend.\r\n"_qs, "50000", nullptr},
        {"an and chain of 40 000 terms",
         u"begin\r\n  i := 1;\r\n  filename := (i = 1)"_qs + u" and (i = 1)"_qs.repeated(39999) +
             u";\r\nend.\r\n"_qs,
         "true", nullptr},
        {"arrays nested a million deep in a local",
         u"procedure Build;\r\nvar a, b: variant;\r\n  i: integer;\r\nbegin\r\n"_qs + nested +
             u"end;\r\n\r\nbegin\r\n  Build;\r\n  filename := 'done';\r\nend.\r\n"_qs,
         "done", nullptr},
        {"arrays nested a million deep in the result",
         u"begin\r\n"_qs + nested + u"  filename := a;\r\nend.\r\n"_qs, nullptr,
         "Переменная filename: Слишком глубокая вложенность массивов (больше 1000 уровней)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(work.path() + u"/SCRIPTS/getfnono.pas"_qs,
                  text::toCp1251(u"var FDIR, filename, a, b: variant;\r\n  i: integer;\r\n"_qs + c.text));
        try {
            const auto out =
                run(615, u"getfnono.txt"_qs, {{u"FDIR"_qs, script::Value(fdir())}}, {u"filename"_qs});
            EXPECT_TRUE(prompt.errors.isEmpty()) << prompt.errors.join(u'\n').toStdString();
            ASSERT_NE(c.result, nullptr) << "the run went through";
            ASSERT_EQ(out.count(u"filename"_qs), 1u);
            EXPECT_EQ(out.at(u"filename"_qs).toString().toStdString(), c.result);
        } catch (const script::EScriptError& e) {
            ASSERT_NE(c.message, nullptr) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(u"Сценарий 615 (файл SCRIPTS\\getfnono.pas)"_qs))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().endsWith(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
        prompt.errors.clear();
    }
}
