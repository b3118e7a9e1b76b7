// The standard library firm scripts call: without these, a copied script would write other texts
// into its workbooks (Format, FormatFloat, dates), cut texts at other places (Copy, Delete, Pos),
// or lose a user's answer to a dialog.
#include "pascalsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pascaltest;

namespace {

struct Call {
    const char* expression; // assigned to R
    const char* expected;
};

void runTable(const std::vector<Call>& cases, QChar separator = u'.') {
    for (const Call& c : cases) {
        SCOPED_TRACE(c.expression);
        Engine e;
        e.setDecimalSeparator(separator);
        const Outcome o = run(e, QStringLiteral("var R, s, y, m, d: variant; i: integer;\nbegin\n%1;\nend.")
                                     .arg(QString::fromUtf8(c.expression)));
        ASSERT_TRUE(o.compileError.isEmpty()) << o.compileError.toStdString();
        ASSERT_TRUE(o.runError.isEmpty()) << o.runError.toStdString();
        EXPECT_EQ(shown(o.r).toStdString(), c.expected);
    }
}

} // namespace

TEST(PascalLibrary, Texts) {
    runTable({
        {"R := Copy('abcdef', 2, 3)", "S:bcd"},
        {"R := Copy('abc', 0, 2)", "S:ab"},   // a start below 1 counts from 1
        {"R := Copy('abc', 5, 1)", "S:"},
        {"R := Copy('abc', 2, 100)", "S:bc"},
        {"R := Pos('cd', 'abcdcd')", "I:3"},
        {"R := Pos('x', 'abc')", "I:0"},
        {"s := 'abcdef'; Delete(s, 2, 3); R := s", "S:aef"},
        {"s := 'abc'; Insert('XY', s, 2); R := s", "S:aXYbc"},
        {"s := 'abcdef'; DeleteStr(s, 1, 2); R := s", "S:cdef"},
        {"R := UpperCase('abcабв')", "S:ABCабв"},        // ASCII letters only
        {"R := AnsiUpperCase('abcабв')", "S:ABCАБВ"},
        {"R := AnsiLowerCase('ЁЖИК')", "S:ёжик"},
        {"R := Trim('  a b ' + #9)", "S:a b"},
        {"R := TrimLeft('  a ') + '|'", "S:a |"},
        {"R := TrimRight('  a ') + '|'", "S:  a|"},
        {"R := StringReplace('a-b-c', '-', '+', [rfReplaceAll])", "S:a+b+c"},
        {"R := StringReplace('a-b-c', '-', '+', [])", "S:a+b-c"},
        {"R := StringReplace('aXbxc', 'x', '-', [rfReplaceAll, rfIgnoreCase])", "S:a-b-c"},
        {"R := IntToStr(-5) + '/' + IntToStr(7)", "S:-5/7"},
        {"R := StrToInt(' 42')", "I:42"},
        {"R := StrToInt('$1F')", "I:31"},               // 1*16 + 15
        {"R := StrToIntDef('4x', 7)", "I:7"},
        {"R := Chr(65) + Chr(1071)", "S:AЯ"},
        {"R := Ord('Я')", "I:1071"},
        {"R := CompareText('abc', 'ABD')", "I:-1"},
        {"R := CompareText('ABC', 'abc')", "I:0"},
        {"R := AnsiCompareText('яблоко', 'ЯБЛОКО')", "I:0"},
        {"R := QuotedStr('it''s')", "S:'it''s'"},
        {"R := StringOfChar('-', 3)", "S:---"},
        {"R := High('abc') * 10 + Low('abc')", "I:31"},
        {"R := Length('') + Length(Unassigned)", "I:0"},
    });
}

TEST(PascalLibrary, FormatAndFormatFloat) {
    runTable({
        {"R := Format('%d-%s-%.2f', [5, 'x', 3.14159])", "S:5-x-3.14"},
        {"R := Format('%5d|%-4s|', [42, 'ab'])", "S:   42|ab  |"},
        {"R := Format('%x %.3d', [255, 7])", "S:FF 007"},
        {"R := Format('%n', [1234567.891])", "S:1 234 567.89"},   // groups of three, two decimals
        {"R := Format('%e', [1.5])", "S:1.50000000000000E+000"}, // 15 digits, three exponent digits
        {"R := Format('%s%%', ['5'])", "S:5%"},
        {"R := Format('%1:s %0:s', ['a', 'b'])", "S:b a"},
        {"R := Format('%.1f', [0.25])", "S:0.3"},                 // halves go away from zero in text
        {"R := FormatFloat('0.00', 2.5)", "S:2.50"},
        {"R := FormatFloat('#,##0.00', 1234567.5)", "S:1 234 567.50"},
        {"R := FormatFloat('0', 2.5)", "S:3"},
        {"R := FormatFloat('0', -2.5)", "S:-3"},
        {"R := FormatFloat('#.##', 0.5)", "S:.5"},                // '#' before the point shows no zero
        {"R := FormatFloat('0.###', 1.23456)", "S:1.235"},
        {"R := FormatFloat('0.00;(0.00)', -1.5)", "S:(1.50)"},
        {"R := FormatFloat('0.0', -0.04)", "S:0.0"},              // rounds to zero: no minus
        {"R := FormatFloat('\"Итого: \"0', 12)", "S:Итого: 12"},
        {"R := FormatFloat('0.00E+00', 1234.5)", "S:1.23E+03"},   // 1.2345e3 to two places
        {"R := FormatFloat('00000', 42)", "S:00042"},
        {"R := FormatFloat('0.00', 1.005)", "S:1.01"},            // as written, not as stored (1.00499…)
    });
}

TEST(PascalLibrary, DecimalSeparatorOfTheRunAndOfTheScript) {
    runTable(
        {
            {"R := FloatToStr(1.5)", "S:1,5"},
            {"R := FloatToStr(0.1 + 0.2)", "S:0,3"},             // fifteen significant digits
            {"R := StrToFloat('1,5') + StrToFloat('2.25')", "R:3.75"},
            {"R := FormatFloat('0.0', 2)", "S:2,0"},
            {"DecimalSeparator := '.'; R := FloatToStr(2.5)", "S:2.5"},
            {"s := 2.5; R := s + ''", "S:2,5"},
        },
        u',');
}

TEST(PascalLibrary, Numbers) {
    runTable({
        {"R := Abs(-3)", "I:3"},
        {"R := Abs(-2.5)", "R:2.5"},
        {"R := Sqrt(16)", "R:4"},
        {"R := Power(2, 10)", "R:1024"},
        {"R := Trunc(2.9)", "I:2"},
        {"R := Int(-2.5)", "R:-2"},
        {"R := Frac(2.75)", "R:0.75"},
        {"R := Max(3, 7) * 10 + Min(3, 7)", "I:73"},
        {"R := Odd(3)", "B:True"},
        {"R := Sqr(1.5)", "R:2.25"},
        {"R := Round(0.5) + Round(1.5) + Round(2.5)", "I:4"}, // 0 + 2 + 2
        {"i := 5; Inc(i); Inc(i, 10); Dec(i, 3); R := i", "I:13"},
        {"R := Ceil(1.2) * 10 + Floor(-1.2)", "I:18"},        // 2*10 + (-2)
    });
}

TEST(PascalLibrary, Dates) {
    runTable({
        {"R := EncodeDate(1900, 1, 1)", "R:2"}, // 30.12.1899 is day 0, 31.12 day 1, 1.1.1900 day 2
        {"R := DateToStr(EncodeDate(2026, 12, 17))", "S:17.12.2026"},
        {"R := FormatDateTime('dd.mm.yyyy hh:nn', EncodeDate(2026, 3, 5) + EncodeTime(9, 7, 0, 0))",
         "S:05.03.2026 09:07"},
        {"R := FormatDateTime('d mmmm yy', EncodeDate(2026, 3, 5))", "S:5 марта 26"}, // beside the day: genitive
        {"R := FormatDateTime('yyyymmdd', EncodeDate(2026, 3, 5))", "S:20260305"},
        {"R := DateToStr(IncMonth(EncodeDate(2026, 1, 31), 1))", "S:28.02.2026"}, // no 31 February
        {"R := DateToStr(IncMonth(EncodeDate(2026, 3, 15), -3))", "S:15.12.2025"},
        {"DecodeDate(EncodeDate(2024, 2, 29), y, m, d); R := y * 10000 + m * 100 + d", "I:20240229"},
        {"R := DateToStr(StrToDate('05.03.26'))", "S:05.03.2026"},
        {"R := DayOfWeek(EncodeDate(2026, 12, 17))", "I:5"}, // a Thursday; Sunday is 1
        {"R := TimeToStr(EncodeTime(13, 5, 9, 0))", "S:13:05:09"},
    });
}

TEST(PascalLibrary, CalendarAndValidityChecks) {
    runTable({
        // A leap year divides by 4, a century only by 400 as well.
        {"R := IsLeapYear(2024)", "B:True"},  // 2024 = 4 * 506, not a century
        {"R := IsLeapYear(2023)", "B:False"}, // 2023 = 4 * 505 + 3
        {"R := IsLeapYear(1900)", "B:False"}, // a century, 1900 = 400 * 4 + 300
        {"R := IsLeapYear(2000)", "B:True"},  // 2000 = 400 * 5
        {"R := DaysInMonth(2024, 2)", "I:29"},
        {"R := DaysInMonth(2023, 2)", "I:28"},
        {"R := DaysInMonth(1900, 2)", "I:28"},
        {"R := DaysInMonth(2024, 4)", "I:30"},
        {"R := DaysInMonth(2024, 12)", "I:31"},
        {"R := ValidInt('123')", "B:True"},
        {"R := ValidInt(' -45')", "B:True"},
        {"R := ValidInt('$FF')", "B:True"},        // hexadecimal, as StrToInt reads it
        {"R := ValidInt('12a')", "B:False"},
        {"R := ValidInt('')", "B:False"},
        {"R := ValidInt('2147483647')", "B:True"},  // the largest Integer, 2^31 - 1
        {"R := ValidInt('2147483648')", "B:False"}, // 2^31 does not fit an Integer
        {"R := ValidFloat('3.5')", "B:True"},
        {"R := ValidFloat('3,5')", "B:True"},       // either separator, as StrToFloat reads them
        {"R := ValidFloat('1e3')", "B:True"},
        {"R := ValidFloat('abc')", "B:False"},
        {"R := ValidFloat('')", "B:False"},
        {"R := ValidDate('29.02.2024')", "B:True"},
        {"R := ValidDate('29.02.2023')", "B:False"}, // 2023 is not a leap year
        {"R := ValidDate('31.04.2024')", "B:False"}, // April has 30 days
        {"R := ValidDate('завтра')", "B:False"},
        {"R := FormatDateTime('hh:nn', StrToTime('7:05'))", "S:07:05"},
        {"R := StrToInt64('9000000000')", "I:9000000000"},
        {"R := IIF(1 > 2, 'a', 'b')", "S:b"},
    });
}

TEST(PascalLibrary, NamesMasksAndFileNames) {
    runTable({
        {"R := NameCase('иВАНОВ иВАН')", "S:Иванов Иван"},
        {"R := NameCase('римский-корсаков')", "S:Римский-Корсаков"},
        {"R := NameCase('JOHN o''brien 2nd')", "S:John O'Brien 2nd"}, // after a digit no new word
        // The second field 0: the value holds only what is typed, the mask adds its literals.
        {"R := FormatMaskText('!(999)000-0000;0;_', '5551234567')", "S:(555)123-4567"},
        {"R := FormatMaskText('000\\-00\\-00;0;_', '1234567')", "S:123-45-67"},
        {"R := FormatMaskText('>LL-000;0;_', 'ab123')", "S:AB-123"},
        // Without it the value holds the literals too; a place left unfilled stays blank.
        {"R := FormatMaskText('00.00.0000;1;_', '01.02.2024')", "S:01.02.2024"},
        {"R := FormatMaskText('000-000;0;_', '12') + '|'", "S:12 -   |"},
        {"R := ExtractFileName('C:\\Заказы\\101.txt')", "S:101.txt"},
        {"R := ExtractFilePath('C:\\Заказы\\101.txt')", "S:C:\\Заказы\\"},
        {"R := ExtractFileExt('BUF\\a.b.txt')", "S:.txt"},
        {"R := ExtractFileExt('BUF.x\\a')", "S:"}, // a point in a folder's name is no extension
        {"R := ChangeFileExt('BUF\\a.b.txt', '.xls')", "S:BUF\\a.b.xls"},
    });
}

TEST(PascalLibrary, VariantsAndNull) {
    runTable({
        {"R := VarIsNull(Null)", "B:True"},
        {"R := VarIsEmpty(Unassigned) and not VarIsEmpty(0)", "B:True"},
        {"R := VarToStr(Null) + '|'", "S:|"},
        {"R := Null + 1", "N:"},
        {"R := VarArrayOf([1, 'a', 2.5])", "A[I:1,S:a,R:2.5]"},
        {"R := VarArrayCreate([1, 2], varInteger)", "A[I:0,I:0]"},
        {"s := VarArrayCreate([0, 1, 0, 2], varVariant); R := VarArrayHighBound(s, 2)", "I:2"},
        {"R := VarIsArray(VarArrayOf([1]))", "B:True"},
    });
}

TEST(PascalLibrary, StringLists) {
    runTable({
        {"s := TStringList.Create; s.Add('b'); s.Add('A'); R := s.IndexOf('a')", "I:1"}, // case-insensitive
        {"s := TStringList.Create; s.Add('b'); s.Add('a'); s.Sort; R := s[0] + s.Strings[1]", "S:ab"},
        {"s := TStringList.Create; s.Text := 'x'#13#10'y'; R := s.Count", "I:2"},
        {"s := TStringList.Create; s.Add('a b'); s.Add('c'); R := s.CommaText", "S:\"a b\",c"},
        {"s := TStringList.Create; s.Values['k'] := 'v'; s.Values['k'] := 'w'; R := s.Text", "S:k=w\r\n"},
        {"s := TStringList.Create; s.Add('a'); s.Insert(0, 'z'); s.Delete(1); R := s[0] + IntToStr(s.Count)",
         "S:z1"},
        {"s := TStringList.Create; s.Sorted := True; s.Add('c'); s.Add('a'); R := s[0]", "S:a"},
        // CommaText splits at commas and blanks; quotes keep both, "" is one quote; ",," an empty item.
        {"s := TStringList.Create; s.CommaText := 'a, \"b c\",,\"say \"\"hi\"\"\" d'; "
         "R := IntToStr(s.Count) + '|' + s[1] + '|' + s[2] + '|' + s[3] + '|' + s[4]",
         "S:5|b c||say \"hi\"|d"},
        {"s := TStringList.Create; s.Add('old'); s.CommaText := ''; R := s.Count", "I:0"},
        {"s := TStringList.Create; s.CommaText := 'x,'; R := s.Count", "I:2"}, // "x" and an empty last
        // A control character separates as a blank does; before, #0 kept the split from moving on.
        {"s := TStringList.Create; s.CommaText := 'a'#0'b'#1; R := s.CommaText", "S:a,b"},
        {"s := TStringList.Create; s.CommaText := 'a,b,c,d'; s.Move(0, 2); R := s.CommaText", "S:b,c,a,d"},
        {"s := TStringList.Create; s.Delimiter := ';'; s.DelimitedText := 'a;b c'; R := s.CommaText",
         "S:a,b,c"},
    });
}

namespace {

// A folder a string list may save into: paths inside it are taken, anything else is refused.
struct ListFolder {
    QTemporaryDir dir;
    void allow(Engine& e) {
        const QString root = dir.path();
        e.setFilePathCheck([root](const QString& p) -> QString {
            const QString full = QDir(root).absoluteFilePath(p);
            if (!QDir::cleanPath(full).startsWith(root + u'/'))
                throw ERunError(QStringLiteral("Путь вне рабочих папок: %1").arg(p));
            return full;
        });
    }
};

} // namespace

TEST(PascalLibrary, StringListsSaveAndLoadThroughTheFileCheck) {
    ListFolder folder;
    Engine e;
    folder.allow(e);
    const Outcome o = run(e, QStringLiteral(
        "var R, L, M: variant;\n"
        "begin\n"
        "  L := TStringList.Create;\n"
        "  L.CommaText := 'Рама,\"Створка 1\",,Импост';\n"
        "  L.SaveToFile('list.txt');\n"
        "  M := TStringList.Create;\n"
        "  M.Add('прежнее');\n"
        "  M.LoadFromFile('list.txt');\n"
        "  R := IntToStr(M.Count) + ':' + M.CommaText;\n"
        "end."));
    ASSERT_TRUE(o.compileError.isEmpty()) << o.compileError.toStdString();
    ASSERT_TRUE(o.runError.isEmpty()) << o.runError.toStdString();
    EXPECT_EQ(shown(o.r).toStdString(), "S:4:Рама,\"Створка 1\",\"\",Импост");
    // Each line ended by CR LF in the program's file code page.
    QFile f(folder.dir.filePath(QStringLiteral("list.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xD0\xE0\xEC\xE0\r\n\xD1\xF2\xE2\xEE\xF0\xEA\xE0 1\r\n\r\n"
                                      "\xC8\xEC\xEF\xEE\xF1\xF2\r\n"));

    // A path the check refuses, and a run without a check, end with the path named; a file that
    // is not there leaves the list as it was and can be caught.
    const struct {
        const char* body;
        bool withCheck;
        const char* message;
    } refused[] = {
        {"L.SaveToFile('../outside.txt')", true, "Путь вне рабочих папок: ../outside.txt"},
        {"L.SaveToFile('list.txt')", false, "Работа с файлами здесь недоступна: list.txt"},
        {"L.LoadFromFile('none.txt')", true, "не удалось открыть файл \"none.txt\""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.body);
        Engine again;
        if (c.withCheck)
            folder.allow(again);
        const Outcome r = run(again, QStringLiteral("var R, L: variant;\nbegin\n  L := TStringList.Create;\n  L.Add('x');\n"
                                                    "  try\n    %1;\n  except\n    R := L.Count;\n  end;\n  %1;\nend.")
                                         .arg(QString::fromUtf8(c.body)));
        EXPECT_EQ(shown(r.r).toStdString(), "I:1");
        EXPECT_TRUE(r.runError.contains(QString::fromUtf8(c.message))) << r.runError.toStdString();
        EXPECT_TRUE(r.runError.contains(QStringLiteral("строка 10, позиция 4"))) << r.runError.toStdString();
    }
    EXPECT_FALSE(QFile::exists(folder.dir.filePath(QStringLiteral("../outside.txt"))));
}

namespace {

class RecordingDialogs : public Dialogs {
public:
    QStringList shown;
    int answer = 7; // mrNo
    std::optional<QString> typed;
    std::vector<int> lastButtons;
    int lastType = -1;
    void showMessage(const QString& text) override { shown << text; }
    int messageDlg(const QString& text, int type, const std::vector<int>& buttons) override {
        shown << text;
        lastType = type;
        lastButtons = buttons;
        return answer;
    }
    std::optional<QString> inputBox(const QString&, const QString& prompt, const QString&) override {
        shown << prompt;
        return typed;
    }
};

} // namespace

TEST(PascalLibrary, DialogsGoThroughTheProgramsPromptAndReturnTheAnswer) {
    RecordingDialogs dialogs;
    dialogs.typed = QStringLiteral("12");
    Engine e;
    e.setDialogs(&dialogs);
    const Outcome o = run(e, QStringLiteral(
                                 "var R: variant;\nbegin\n"
                                 "  ShowMessage('Готово');\n"
                                 "  if MessageDlg('Показать список?', mtConfirmation, mbYesNo, 0) = mrYes then R := 'yes' else R := 'no';\n"
                                 "  R := R + InputBox('Ввод', 'Сколько?', '1');\n"
                                 "end."));
    ASSERT_TRUE(o.compileError.isEmpty() && o.runError.isEmpty()) << (o.compileError + o.runError).toStdString();
    EXPECT_EQ(shown(o.r).toStdString(), "S:no12");
    EXPECT_EQ(dialogs.shown, (QStringList{QStringLiteral("Готово"), QStringLiteral("Показать список?"), QStringLiteral("Сколько?")}));
    EXPECT_EQ(dialogs.lastType, 3);                          // mtConfirmation
    EXPECT_EQ(dialogs.lastButtons, (std::vector<int>{0, 1})); // mbYes, mbNo

    // Cancelled input gives the default text.
    dialogs.typed.reset();
    Engine again;
    again.setDialogs(&dialogs);
    const Outcome cancelled = run(again, QStringLiteral("var R: variant;\nbegin R := InputBox('a', 'b', 'дефолт'); end."));
    EXPECT_EQ(shown(cancelled.r).toStdString(), "S:дефолт");
}

namespace {

class FakeApplication : public HostObject {
public:
    QString className() const override { return QStringLiteral("Application"); }
    bool hasMember(const QString& n) const override { return n.compare(QLatin1String("Visible"), Qt::CaseInsensitive) == 0; }
    Variant get(const QString&, const Variants&) override { return visible; }
    void set(const QString&, const Variants&, const Variant& v) override { visible = v.toBool(); }
    bool visible = false;
};

} // namespace

TEST(PascalLibrary, OnlyTheSpreadsheetApplicationCanBeCreated) {
    auto app = std::make_shared<FakeApplication>();
    const struct {
        const char* name;
        bool created;
    } cases[] = {{"Excel.Application", true}, {"excel.application", true}, {"EXCEL.APPLICATION", true},
                 {"Word.Application", false}, {"Scripting.FileSystemObject", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.setSpreadsheetServer([app](CallContext&) { return app; });
        const Outcome o = run(e, QStringLiteral("var R, XL: variant;\nbegin\n  XL := CreateOleObject('%1');\n"
                                                "  XL.Visible := True; R := XL.Visible;\nend.")
                                     .arg(QLatin1String(c.name)));
        ASSERT_TRUE(o.compileError.isEmpty());
        if (c.created) {
            EXPECT_TRUE(o.runError.isEmpty()) << o.runError.toStdString();
            EXPECT_TRUE(app->visible);
        } else {
            EXPECT_TRUE(o.runError.contains(QStringLiteral("Объект автоматизации %1 недоступен").arg(QLatin1String(c.name))))
                << o.runError.toStdString();
        }
    }
}

// Without these a firm's script stops at a name the language's library has, or gets another part
// of a date than the one it asked for.
TEST(PascalLibrary, PartsOfDatesSpansAndSteps) {
    runTable({
        // 15.03.2026 14:25:36.500
        {"d := EncodeDate(2026, 3, 15) + EncodeTime(14, 25, 36, 500); "
         "R := IntToStr(YearOf(d)) + '|' + IntToStr(MonthOf(d)) + '|' + IntToStr(DayOf(d)) + '|' + IntToStr(HourOf(d)) + "
         "'|' + IntToStr(MinuteOf(d)) + '|' + IntToStr(SecondOf(d)) + '|' + IntToStr(MilliSecondOf(d))",
         "S:2026|3|15|14|25|36|500"},
        // 1.1.2026 is a Thursday: 15 March is day 31 + 28 + 15 = 74, (74 - 1) mod 7 = 3 days after a
        // Thursday, a Sunday: 7 counted from Monday, 1 counted from Sunday.
        {"R := DayOfTheYear(EncodeDate(2026, 3, 15)) * 100 + DayOfTheWeek(EncodeDate(2026, 3, 15)) * 10 + "
         "DayOfWeek(EncodeDate(2026, 3, 15))",
         "I:7471"},
        // Weeks as ISO 8601 counts them: 1.1.2026 (Thursday) is in week 1; 2026 starts on a Thursday and
        // so has 53 weeks, and Friday 1.1.2027 is still in its week 53.
        {"R := WeekOf(EncodeDate(2026, 1, 1)) * 100 + WeekOf(EncodeDate(2027, 1, 1))", "I:153"},
        {"R := DaysBetween(EncodeDate(2026, 3, 1), EncodeDate(2026, 2, 1))", "I:28"},  // February 2026
        {"R := DaysBetween(EncodeDate(2026, 2, 1), EncodeDate(2026, 3, 1))", "I:28"},  // either order
        {"R := DaysBetween(EncodeDate(2026, 1, 2), EncodeDate(2026, 1, 1) + 0.5)", "I:0"}, // half a day
        {"R := DaysBetween(EncodeDate(2026, 1, 2) + 0.1, EncodeDate(2026, 1, 1) + 0.1)", "I:1"},
        // 10:00 - 7:30 = 2.5 hours, 150 minutes
        {"d := EncodeDate(2026, 1, 1); R := HoursBetween(d + EncodeTime(10, 0, 0, 0), d + EncodeTime(7, 30, 0, 0)) * 1000 + "
         "MinutesBetween(d + EncodeTime(10, 0, 0, 0), d + EncodeTime(7, 30, 0, 0))",
         "I:2150"},
        {"R := WeeksBetween(EncodeDate(2026, 3, 15), EncodeDate(2026, 3, 1))", "I:2"}, // 14 days
        // 15.1 to 15.3.2026: 31 + 28 = 59 days, 59 / 30.4375 = 1.94 months
        {"R := MonthsBetween(EncodeDate(2026, 3, 15), EncodeDate(2026, 1, 15))", "I:1"},
        // 1.1.2024 to 1.1.2026: 366 + 365 = 731 days, 731 / 365.25 = 2.001 years
        {"R := YearsBetween(EncodeDate(2026, 1, 1), EncodeDate(2024, 1, 1))", "I:2"},
        {"R := DateToStr(IncDay(EncodeDate(2026, 2, 27), 2))", "S:01.03.2026"},
        {"R := DateToStr(IncWeek(EncodeDate(2026, 12, 28)))", "S:04.01.2027"},
        {"R := DateToStr(IncYear(EncodeDate(2024, 2, 29)))", "S:28.02.2025"}, // no 29 February in 2025
        {"R := FormatDateTime('dd.mm.yyyy hh:nn', IncHour(EncodeDate(2026, 1, 1), 30))", "S:02.01.2026 06:00"},
        {"R := DateToStr(StartOfTheMonth(EncodeDate(2026, 2, 17))) + ' ' + "
         "FormatDateTime('dd.mm.yyyy hh:nn:ss', EndOfTheMonth(EncodeDate(2026, 2, 17)))",
         "S:01.02.2026 28.02.2026 23:59:59"},
        {"R := DateToStr(StartOfTheYear(EncodeDate(2026, 5, 5))) + ' ' + DateToStr(EndOfTheYear(EncodeDate(2026, 5, 5)))",
         "S:01.01.2026 31.12.2026"},
        {"d := EncodeDate(2026, 3, 15) + 0.25; R := DateToStr(DateOf(d)) + ' ' + TimeToStr(TimeOf(d))",
         "S:15.03.2026 06:00:00"},
        {"R := EncodeDateTime(2026, 3, 15, 6, 0, 0, 0) = EncodeDate(2026, 3, 15) + 0.25", "B:True"}, // 6 h = 0.25 day
        {"d := EncodeDate(2026, 3, 15); R := IntToStr(CompareDate(d + 0.9, d)) + IntToStr(CompareDateTime(d + 0.5, d)) + "
         "IntToStr(CompareDate(d - 1, d))",
         "S:01-1"},
        {"R := SameDate(EncodeDate(2026, 3, 15) + 0.9, EncodeDate(2026, 3, 15))", "B:True"},
        {"R := DaysInAMonth(2024, 2) * 1000 + DaysInAYear(2024)", "I:29366"},
        {"R := DateToStr(StrToDateDef('31.02.2026', EncodeDate(2026, 1, 1)))", "S:01.01.2026"}, // no 31 February
        {"R := Today = Date", "B:True"},
    });
}

TEST(PascalLibrary, MoreTextsNumbersAndFileNames) {
    runTable({
        {"R := PosEx('cd', 'abcdcd', 4)", "I:5"}, // the second "cd", at 5
        {"R := PosEx('cd', 'abcdcd')", "I:3"},
        {"R := PosEx('c', 'abc', 4)", "I:0"}, // offset past the text
        {"R := PosEx('a', 'abc', 0)", "I:0"},
        {"R := BoolToStr(True) + '|' + BoolToStr(False) + '|' + BoolToStr(True, True) + '|' + BoolToStr(1 > 2, True)",
         "S:-1|0|True|False"},
        {"R := StrToBool('true') and not StrToBool('0') and StrToBool('-1')", "B:True"},
        {"R := StrToBoolDef('да', True)", "B:True"},
        {"R := Concat('ра', 'ма', ' ', 1200)", "S:рама 1200"},
        {"Val('1250', y, i); R := IntToStr(y) + '|' + IntToStr(i)", "S:1250|0"},
        {"Val('12a', y, i); R := IntToStr(y) + '|' + IntToStr(i)", "S:0|3"}, // "a", the third, is not a digit
        {"R := IndexText('ПВХ', ['алюминий', 'пвх']) * 10 + IndexStr('ПВХ', ['пвх'])", "I:9"}, // 1 * 10 + (-1)
        {"R := MatchText('пвх', ['Алюминий', 'ПВХ']) and not MatchStr('пвх', ['ПВХ'])", "B:True"},
        {"R := CurrToStr(12.5) + '|' + FormatCurr('0.00', 3) + '|' + FloatToStr(StrToCurr('2,25'))", "S:12.5|3.00|2.25"},
        {"R := AnsiLeftStr('Рама', 2) + AnsiMidStr('Рама', 3, 2)", "S:Рама"},
        {"R := LeftStr('абвгд', 2) + '|' + RightStr('абвгд', 2) + '|' + MidStr('абвгд', 2, 3)", "S:аб|гд|бвг"},
        {"R := ReverseString('abc') + DupeString('ab', 3)", "S:cbaababab"},
        {"R := ContainsText('Рама ПВХ', 'пвх') and StartsText('ра', 'Рама') and EndsStr('ма', 'Рама') and "
         "not EndsStr('МА', 'Рама')",
         "B:True"},
        {"R := ReplaceStr('a-b-c', '-', '+') + ReplaceText('aXbxc', 'x', '-')", "S:a+b+ca-b-c"},
        {"R := LastDelimiter('\\.', 'C:\\dir\\file.ext.txt')", "I:16"}, // the last "."
        {"R := AnsiQuotedStr('он сказал \"да\"', '\"')", "S:\"он сказал \"\"да\"\"\""},
        {"R := FloatToStrF(1234.5678, ffFixed, 15, 2)", "S:1234.57"},
        {"R := FloatToStrF(1 / 3, ffGeneral, 4, 0)", "S:0.3333"},
        {"R := RoundTo(1.2345, -2)", "R:1.23"},
        {"R := RoundTo(1250, 2)", "R:1200"}, // 12.5 hundreds to the even 12
        {"R := SimpleRoundTo(2.5, 0) * 10 + SimpleRoundTo(-2.5, 0)", "R:27"}, // 3 * 10 + (-3): halves away from zero
        {"R := Sign(-3.5) * 100 + Sign(0) * 10 + Sign(7)", "I:-99"}, // -100 + 0 + 1
        {"R := IntPower(2, 10)", "R:1024"},
        {"R := InRange(5, 1, 10) and not InRange(11, 1, 10)", "B:True"},
        {"R := EnsureRange(15, 1, 10) * 100 + EnsureRange(-3, 1, 10)", "I:1001"},
        {"R := Log10(1000)", "R:3"},
        {"R := Assigned(s)", "B:False"},
        {"s := TStringList.Create; R := Assigned(s)", "B:True"},
        {"R := ExtractFileDir('C:\\dir\\file.txt') + '|' + ExtractFileDir('C:\\file.txt')", "S:C:\\dir|C:\\"},
        {"R := IncludeTrailingPathDelimiter('C:\\dir') + '|' + ExcludeTrailingBackslash('C:\\dir\\')",
         "S:C:\\dir\\|C:\\dir"},
        {"try raise Exception.CreateFmt('Нет профиля %s, ширина %d', ['КП45', 1200]) except on E: Exception do "
         "R := E.Message end",
         "S:Нет профиля КП45, ширина 1200"},
    });
}

// Without these a firm's list of names and values keeps lines it meant to remove, finds nothing in
// a sorted list or holds a name twice where the language's list keeps one.
TEST(PascalLibrary, StringListsOfNamesValuesObjectsAndSortedLines) {
    runTable({
        {"s := TStringList.Create; s.Add('a=1'); s.Add('b=2'); R := s.ValueFromIndex[1]", "S:2"},
        {"s := TStringList.Create; s.Add('a'); R := s.ValueFromIndex[0] + '|'", "S:|"}, // no "=": no value
        {"s := TStringList.Create; s.Add('a=1'); s.Add('b=2'); s.Values['a'] := ''; R := IntToStr(s.Count) + s[0]",
         "S:1b=2"},
        {"s := TStringList.Create; s.Values['c'] := ''; R := s.Count", "I:0"}, // nothing to take away
        {"s := TStringList.Create; s.Add('a=1'); s.ValueFromIndex[0] := '5'; R := s[0]", "S:a=5"},
        {"s := TStringList.Create; s.NameValueSeparator := ':'; s.Add('Ширина:1200'); R := s.Values['ширина'] + s.Names[0]",
         "S:1200Ширина"},
        // Objects travel with their lines.
        {"s := TStringList.Create; y := TStringList.Create; s.AddObject('x', y); TStringList(s.Objects[0]).Add('q'); "
         "R := y.Count",
         "I:1"},
        {"s := TStringList.Create; y := TStringList.Create; s.Add('a'); s.Add('b'); s.Objects[1] := y; s.Exchange(0, 1); "
         "R := IntToStr(s.IndexOfObject(y)) + s[0]",
         "S:0b"},
        {"s := TStringList.Create; s.Add('b'); s.AddObject('a', 7); s.Sort; R := s.Objects[0]", "I:7"},
        // Find in a sorted list: whether the line is there and where it is or would go.
        {"s := TStringList.Create; s.Sorted := True; s.Add('c'); s.Add('a'); s.Add('e'); "
         "R := BoolToStr(s.Find('c', i), True) + IntToStr(i) + BoolToStr(s.Find('d', i), True) + IntToStr(i)",
         "S:True1False2"}, // a c e: "c" at 1, "d" would go before "e" at 2
        // Duplicates: a sorted list keeps one line of equal ones unless told to accept them.
        {"s := TStringList.Create; s.Sorted := True; s.Add('a'); s.Add('A'); R := s.Count", "I:1"},
        {"s := TStringList.Create; s.Sorted := True; s.Duplicates := dupAccept; s.Add('a'); s.Add('a'); R := s.Count",
         "I:2"},
        {"s := TStringList.Create; s.Sorted := True; s.Duplicates := dupError; s.Add('a'); "
         "try s.Add('a'); R := 'added' except on E: EStringListError do R := 'refused' end",
         "S:refused"},
        {"s := TStringList.Create; s.Duplicates := dupError; s.Add('a'); s.Add('a'); R := s.Count", "I:2"}, // not sorted
        {"s := TStringList.Create; s.CaseSensitive := True; s.Add('A'); R := s.IndexOf('a')", "I:-1"},
        {"s := TStringList.Create; y := TStringList.Create; y.Add('1'); y.Add('2'); s.Add('0'); s.AddStrings(y); "
         "R := s.CommaText",
         "S:0,1,2"},
        // StrictDelimiter: only the delimiter separates, blanks stay in the items.
        {"s := TStringList.Create; s.Delimiter := ';'; s.StrictDelimiter := True; s.DelimitedText := 'рама 60; створка'; "
         "R := IntToStr(s.Count) + '|' + s[0] + '|' + s[1] + '|' + s.DelimitedText",
         "S:2|рама 60| створка|рама 60; створка"},
        {"s := TStringList.Create; y := TStringList.Create; y.Add('1'); s.Add('0'); s.Assign(y); s.BeginUpdate; "
         "s.EndUpdate; R := s.CommaText",
         "S:1"},
    });
}
