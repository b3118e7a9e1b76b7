// The language of the installations' scripts: without these, a firm's copied script would
// compute other numbers than the program it came from (Pascal precedence, "/" always real, Round
// to even, copies of arrays on assignment), or fail where that program ran it.
#include "pascalsupport.h"

#include <gtest/gtest.h>

using namespace pascaltest;

namespace {

struct Snippet {
    const char* decls;
    const char* body;
    const char* expected;
};

QString program(const Snippet& s) {
    return QStringLiteral("var R: variant;\n%1\nbegin\n%2\nend.").arg(QString::fromUtf8(s.decls), QString::fromUtf8(s.body));
}

void runTable(const std::vector<Snippet>& cases) {
    for (const Snippet& c : cases) {
        SCOPED_TRACE(std::string(c.decls) + " | " + c.body);
        expectResult(program(c), c.expected);
    }
}

} // namespace

TEST(PascalLanguage, OperatorsFollowPascalPrecedenceAndTypes) {
    runTable({
        {"", "R := 2 + 3 * 4;", "I:14"},               // * before +
        {"", "R := (2 + 3) * 4;", "I:20"},
        {"", "R := 7 / 2;", "R:3.5"},                  // "/" is always real
        {"", "R := 6 / 3;", "R:2"},                    // 2.0, still a real
        {"", "R := 7 div 2;", "I:3"},
        {"", "R := -7 div 2;", "I:-3"},                // truncates toward zero
        {"", "R := -7 mod 2;", "I:-1"},                // sign of the dividend
        {"", "R := 7 mod -2;", "I:1"},
        {"", "R := 2 - 3 - 4;", "I:-5"},               // left to right: (2-3)-4
        {"", "R := not (1 > 2) and (3 < 4);", "B:True"},
        {"", "R := 1 < 2 = True;", "B:True"},          // "=" and "<" share a level: (1<2)=True
        {"", "R := 5 and 3;", "I:1"},                  // 101 and 011 = 001
        {"", "R := 5 or 3;", "I:7"},                   // 101 or 011 = 111
        {"", "R := 5 xor 3;", "I:6"},                  // 101 xor 011 = 110
        {"", "R := 1 shl 4;", "I:16"},
        {"", "R := $FF + $10;", "I:271"},              // 255 + 16
        {"", "R := 'ab' + 'cd';", "S:abcd"},
        {"", "R := 'It''s';", "S:It's"},
        {"", "R := Length('a'#13#10'b');", "I:4"},     // a, CR, LF, b
        {"", "R := Ord(#$41);", "I:65"},
        {"", "R := 1.5e2;", "R:150"},
        {"", "R := '10' + 5;", "I:15"},                // a numeric text meets a number: arithmetic
        {"", "R := 'N' + 5;", "S:N5"},
        {"", "R := '3' * '4';", "I:12"},
        {"", "R := -(2 + 3);", "I:-5"},
        {"", "R := 9223372036854775807 + 1;", "R:9223372036854780000"}, // past int64: real, not wrapped;
                                                                 // 2^63 = 9223372036854775808 shown to 15 digits
        {"", "R := 3 in [1, 3..5];", "B:True"},
        {"", "R := 6 in [1, 3..5];", "B:False"},
        {"", "R := 'c' in ['a'..'z'];", "B:True"},
        {"", "R := (1 = 1) or (1 div 0 = 1);", "B:True"}, // "or" of booleans stops early
        {"", "R := 'abc' < 'abd';", "B:True"},
    });
}

TEST(PascalLanguage, CommentsInAllThreeFormsAreSkipped) {
    runTable({
        {"", "{ brace } R := 1; (* paren\n star *) R := R + 1; // line\n R := R + 1;", "I:3"},
        {"", "{$R+} R := 5;", "I:5"},
    });
}

TEST(PascalLanguage, StatementsOfTheDialect) {
    runTable({
        {"var i: integer;", "R := 0; for i := 1 to 10 do R := R + i;", "I:55"},  // 1+..+10
        {"var i: integer;", "R := ''; for i := 3 downto 1 do R := R + IntToStr(i);", "S:321"},
        {"var i: integer;", "R := 0; for i := 5 to 1 do R := 99;", "I:0"},     // empty range
        {"var i: integer;", "i := 0; R := 0; while i < 5 do begin i := i + 1; R := R + i; end;", "I:15"},
        {"var i: integer;", "i := 0; repeat i := i + 2 until i >= 7; R := i;", "I:8"}, // 2,4,6,8
        {"var i: integer;", "R := 0; for i := 1 to 10 do begin if i = 4 then break; R := R + i; end;", "I:6"},
        {"var i: integer;", "R := 0; for i := 1 to 5 do begin if i mod 2 = 0 then continue; R := R + i; end;",
         "I:9"}, // 1+3+5
        {"var i: integer;", "i := 0; R := 0; repeat i := i + 1; if i = 2 then continue; R := R + i; until i = 4;",
         "I:8"}, // 1+3+4
        {"", "if 1 > 2 then R := 'a' else if 2 > 1 then R := 'b' else R := 'c';", "S:b"},
        {"", "case 7 of 1: R := 'one'; 5..9: R := 'five-nine'; else R := 'other'; end;", "S:five-nine"},
        {"", "case 3 of 1, 2: R := 'low'; 4: R := 'four' else R := 'other' end;", "S:other"},
        {"", "case 'Пн' of 'Вс': R := 7; 'Пн': R := 1; end;", "I:1"},
        {"", "case 4 of 1: R := 1; end; R := 'none';", "S:none"},
    });
}

TEST(PascalLanguage, ProceduresFunctionsAndParameters) {
    runTable({
        {"function Twice(x: integer): integer; begin Result := x * 2; end;", "R := Twice(21);", "I:42"},
        {"function Twice(x: integer): integer; begin Twice := x * 2; end;", "R := Twice(4);", "I:8"},
        {"procedure Bump(var x: integer; by: integer = 10); begin x := x + by; end;\nvar k: integer;",
         "k := 1; Bump(k); Bump(k, 5); R := k;", "I:16"}, // 1 + 10 + 5
        {"procedure Keep(x: integer); begin x := 99; end;\nvar k: integer;", "k := 1; Keep(k); R := k;", "I:1"},
        {"function Fact(n: integer): integer; begin if n <= 1 then Result := 1 else Result := n * Fact(n - 1); end;",
         "R := Fact(10);", "I:3628800"},
        {"function Now2: integer; begin Result := 7; end;", "R := Now2 + 1;", "I:8"}, // call without parentheses
        {"function F(a: integer): integer; begin Result := a; if a > 0 then exit; Result := -1; end;",
         "R := F(5) * 10 + F(0);", "I:49"}, // 50 + (-1)
        {"function F: string; begin Exit('early'); Result := 'late'; end;", "R := F;", "S:early"},
        {"function Outer(a: integer): integer;\n  function Inner(b: integer): integer; begin Result := a + b; end;\n"
         "begin Result := Inner(10); end;",
         "R := Outer(5);", "I:15"}, // the nested function reads its parent's parameter
        {"procedure B; forward;\nprocedure A; begin R := 'A'; B; end;\nprocedure B; begin R := R + 'B'; end;", "A;",
         "S:AB"},
        {"procedure Swap(var a, b: variant); var t: variant; begin t := a; a := b; b := t; end;\n"
         "var x: array[1..2] of integer;",
         "x[1] := 1; x[2] := 2; Swap(x[1], x[2]); R := x[1] * 10 + x[2];", "I:21"},
        {"const N = 3; S = 'abc';", "R := S + IntToStr(N * 2);", "S:abc6"},
        {"type TDays = (Mon, Tue, Wed);", "R := Ord(Wed);", "I:2"},
        {"var x: integer = 5;", "R := x;", "I:5"},
    });
}

// Frames and argument lists are kept between calls for their room: without these, a routine's
// local could start with what the last call left in it, or an argument given by value could
// change the caller's variable when it goes into its parameter without a copy.
TEST(PascalLanguage, FramesAndArgumentsStartAfreshAtEveryCall) {
    runTable({
        {"function F: integer; var y: integer; begin Result := y; y := 5; end;", "R := F * 10 + F;",
         "I:0"}, // both calls find y at 0: 0 * 10 + 0
        {"function G: string; var s: string; begin Result := s + '|'; s := 'old'; end;", "R := G + G;",
         "S:||"},
        {"function H: boolean; var v: variant; begin Result := VarIsEmpty(v); v := 1; end;", "R := H and H;",
         "B:True"},
        {"procedure Inc2(var a: integer; b: integer); begin a := a + b; end;\nvar k: integer;",
         "k := 1; Inc2(k, k); Inc2(k, k); R := k;", "I:4"}, // 1 + 1 = 2, 2 + 2 = 4
        {"function Bang(s: string): string; begin s := s + '!'; Result := s; end;\nvar t: string;",
         "t := 'a'; R := Bang(t) + t;", "S:a!a"},
        {"function Nine(a: variant): integer; begin a[0] := 9; Result := a[0]; end;\nvar x: variant;",
         "x := VarArrayOf([1, 2]); R := Nine(x) * 10 + x[0];", "I:91"}, // 9 * 10 + 1
        {"function Boom: integer; begin raise Exception.Create('x'); end;\n"
         "function Add(a, b: integer): integer; begin Result := a + b; end;\nvar i: integer;",
         "for i := 1 to 100 do try R := Add(1, Boom); except end; R := Add(Add(1, 2), Add(3, 4));",
         "I:10"}, // after a hundred argument lists cut short: 1 + 2 + 3 + 4
        {"function Depth(n: integer): integer; var here: integer; begin here := n;\n"
         "if n > 0 then Result := Depth(n - 1) + here else Result := here; end;",
         "R := Depth(10);", "I:55"}, // each level keeps its own local: 10 + 9 + ... + 0
    });
}

TEST(PascalLanguage, ConversionsOnAssignmentToDeclaredTypes) {
    runTable({
        {"var i: integer;", "i := 2.5; R := i;", "I:2"},    // half to even
        {"var i: integer;", "i := 3.5; R := i;", "I:4"},
        {"var i: integer; v: variant;", "v := '12'; i := v; R := i;", "I:12"}, // a text only through a variant
        {"var x: double;", "x := 3; R := x;", "R:3"},
        {"var s: string;", "s := 12; R := s;", "S:12"},
        {"var s: string;", "s := 1.5; R := s;", "S:1.5"},   // the run's separator is "." here
        {"var b: boolean;", "R := b;", "B:False"},
        {"var s: string;", "R := s + '|';", "S:|"},
        {"var c: char;", "c := 'x'; R := c;", "S:x"},
        {"", "R := Round(2.5) * 10 + Round(3.5);", "I:24"}, // 2 and 4: halves go to the even neighbour
        {"", "R := Round(-2.5);", "I:-2"},
        {"", "R := Trunc(-2.7);", "I:-2"},
    });
}

TEST(PascalLanguage, ArraysStaticOpenAndVariant) {
    runTable({
        {"var a: array[1..3] of integer; i: integer;", "for i := 1 to 3 do a[i] := i * i; R := a[1] + a[2] + a[3];",
         "I:14"}, // 1+4+9
        {"var a: array[-2..2] of string;", "R := Low(a) * 10 + High(a);", "I:-18"}, // -2*10 + 2
        {"var a: array[0..1, 1..2] of integer;", "a[1, 2] := 7; R := a[1, 2] + a[0, 1];", "I:7"},
        {"var a: array of integer;", "SetLength(a, 3); a[2] := 5; R := Length(a) * 10 + a[2];", "I:35"},
        {"var a: variant;", "a := VarArrayCreate([-1, 1, 0, 2], varVariant); a[-1, 2] := 'x'; "
                            "R := VarArrayLowBound(a, 1) * 100 + VarArrayHighBound(a, 2) * 10 + VarArrayDimCount(a);",
         "I:-78"}, // -100 + 20 + 2
        {"var a, b: variant;", "a := VarArrayOf([1, 2, 3]); b := a; b[0] := 9; R := a[0] * 10 + b[0];",
         "I:19"}, // a keeps 1, b has 9: assignment copies
        {"var a, inner: variant;", "inner := VarArrayOf([1, 2]); a := VarArrayOf([inner, 'x']); a[0][1] := 5; "
                                   "R := inner[1] * 10 + a[0][1];",
         "I:25"}, // the nested copy changed, the original not
        {"var ORS, CV1: variant;",
         "ORS := VarArrayCreate([1, 1], varVariant); ORS[1] := VarArrayOf([3, 'bars']); CV1 := ORS[1]; "
         "CV1[0] := 4; R := ORS[1][0] * 10 + CV1[0];",
         "I:34"},
        {"procedure P(x: variant); begin x[0] := 100; end;\nvar a: variant;", "a := VarArrayOf([1]); P(a); R := a[0];",
         "I:1"}, // a value parameter is a copy
        {"procedure P(var x: variant); begin x[0] := 100; end;\nvar a: variant;",
         "a := VarArrayOf([1]); P(a); R := a[0];", "I:100"},
        {"var s: string;", "s := 'abc'; s[2] := 'X'; R := s + s[3];", "S:aXcc"},
        {"var a: array[1..2] of array[1..2] of integer;", "a[2][1] := 3; a[1, 2] := 4; R := a[2, 1] * 10 + a[1][2];",
         "I:34"},
        {"var a: variant;", "a := VarArrayCreate([0, 2], varInteger); VarArrayRedim(a, 4); a[4] := 1; "
                            "R := VarArrayHighBound(a, 1) + a[0] + a[4];",
         "I:5"}, // 4 + 0 + 1
    });
}

// The interpreter keeps what it learns of a node at its first run (the chain of a + b + c …);
// these run the same nodes many times, from loops and from recursion, with other values each time.
TEST(PascalLanguage, TheSameExpressionsRunAgainWithOtherValues) {
    runTable({
        // i + i * 2 + 1 for i = 1..4: 4 + 7 + 10 + 13 = 34
        {"var s, i: integer;", "s := 0; for i := 1 to 4 do s := s + i + i * 2 + 1; R := s;", "I:34"},
        // F(n) = n + F(n - 1) + 1, F(0) = 0: F(3) = 3 + (2 + (1 + 0 + 1) + 1) + 1 = 9
        {"function F(n: integer): integer; begin if n = 0 then Result := 0 else Result := n + F(n - 1) + 1; "
         "end;",
         "R := F(3);", "I:9"},
        // the chain of texts and numbers: 'a' + '1' + '-', then 'a' + '2' + '-'
        {"var i: integer;", "R := ''; for i := 1 to 2 do R := R + 'a' + IntToStr(i) + '-'; R := R + '|';",
         "S:a1-a2-|"},
        // one comparison node, operands of every kind in turn: 5 = 5, '5' = 5 (a number text), 5.0 = 5
        {"var v: array[1..3] of variant; i, n: integer;",
         "v[1] := 5; v[2] := '5'; v[3] := 5.0; n := 0; for i := 1 to 3 do if v[i] = 5 then n := n + 1; R := "
         "n;",
         "I:3"},
        // a variable given to another keeps its value, and a value parameter leaves the caller's alone
        {"var a, b: string;", "a := 'x'; b := a; b := b + 'y'; R := a + b;", "S:xxy"},
        {"procedure P(s: string; t: string = 'd'); begin s := s + t; R := s; end;\nvar a: string;",
         "a := 'q'; P(a); P(a, 'e'); R := R + a;",
         "S:qeq"}, // P(a, 'e') leaves R = 'q' + 'e', then the caller's 'q'
        // a typed variable still converts what it is given: 2.5 rounds half to even, then '7' through a
        // variant
        {"var i: integer; v: variant;", "i := 2.5; v := '7'; R := i * 10; i := v; R := R + i;", "I:27"},
        // calls within calls, and one whose arguments fail half-way: the calls after it are whole,
        // 0 + (1 + 2) + (3 + 4) = 10
        {"function Add(a, b: integer): integer; begin Result := a + b; end;",
         "try R := Add(1, Add(2, StrToInt('x'))); except R := 0; end; R := R + Add(Add(1, 2), Add(3, 4));",
         "I:10"},
    });
}

TEST(PascalLanguage, WithTryAndRaise) {
    runTable({
        {"var L: TStringList;", "L := TStringList.Create; with L do begin Add('a'); Add('b'); R := Count; end;",
         "I:2"},
        {"var L: TStringList;", "L := TStringList.Create; with L do Add(IntToStr(Length('abc'))); R := L[0];",
         "S:3"}, // a name the object lacks means what it means outside
        {"var L: TStringList; i: integer;", "L := TStringList.Create; with L do for i := 1 to 3 do Add(IntToStr(i)); "
                                            "R := L.CommaText;",
         "S:1,2,3"}, // the loop variable inside "with" is the script's own
        {"", "try R := 1 div 0; except R := 'caught'; end;", "S:caught"},
        {"", "try raise Exception.Create('boom'); except on E: Exception do R := E.Message; end;", "S:boom"},
        {"", "try StrToInt('x1'); except on E: EConvertError do R := 'convert'; on E: Exception do R := 'other'; end;",
         "S:convert"},
        {"", "R := ''; try try R := R + 'a'; raise Exception.Create('x'); finally R := R + 'f'; end; "
             "except R := R + 'e'; end;",
         "S:afe"},
        {"", "R := ''; try try raise Exception.Create('inner'); except on E: Exception do raise; end; "
             "except on E: Exception do R := 'again ' + E.Message; end;",
         "S:again inner"},
        {"var i: integer;", "R := 0; for i := 1 to 3 do try if i = 2 then continue; R := R + i; finally R := R + 10; end;",
         "I:34"}, // 1+10, 10, 3+10: finally runs on continue too
        // The dialect's own forms: RaiseException, and ExceptionMessage/ExceptionClassName in except.
        {"", "try RaiseException('Нет заказа 5'); except R := ExceptionMessage; end;", "S:Нет заказа 5"},
        {"", "try R := 1 div 0; except R := ExceptionClassName + ': ' + ExceptionMessage; end;",
         "S:EDivByZero: Деление на ноль"},
        {"", "try RaiseException('своя'); except on E: Exception do R := E.Message + '/' + ExceptionMessage; end;",
         "S:своя/своя"},
        {"", "R := ExceptionMessage + '|';", "S:|"}, // no error is being handled
        // After an inner handler ends, the outer one's error is the one being handled again.
        {"", "try RaiseException('outer'); except try RaiseException('inner'); except end; R := ExceptionMessage; end;",
         "S:outer"},
    });
}

TEST(PascalLanguage, OverloadedRoutinesAreChosenByTheirArguments) {
    const char* const show = "procedure Show(n: integer); overload; begin R := 'int ' + IntToStr(n); end;\n"
                             "procedure Show(s: string); overload; begin R := 'str ' + s; end;\n"
                             "procedure Show(a, b: integer); overload; begin R := 'two ' + IntToStr(a + b); end;";
    const char* const half = "function Half(x: real): real; overload; begin Result := x / 2; end;\n"
                             "function Half(x: integer): integer; overload; begin Half := x div 2; end;";
    runTable({
        {show, "Show(5);", "S:int 5"},
        {show, "Show('5');", "S:str 5"},
        {show, "Show(2, 3);", "S:two 5"},
        {"var n: integer;\nprocedure Show(n: integer); overload; begin R := 'int'; end;\n"
         "procedure Show(s: string); overload; begin R := 'str'; end;",
         "n := 7; Show(n);", "S:int"}, // a declared variable's type chooses too
        {half, "R := Half(5);", "I:2"},    // 5 div 2 = 2: the integer one
        {half, "R := Half(5.0);", "R:2.5"}, // 5.0 / 2 = 2.5: the real one
        {half, "R := Half(Half(9));", "I:2"}, // 9 div 2 = 4, 4 div 2 = 2: the result's type chooses
    });
}

TEST(PascalLanguage, ProgramHeaderAndUsesAreAccepted) {
    const Outcome o = run(QStringLiteral("program Export;\nuses SysUtils, ComObj;\nvar R: integer;\nbegin R := 3; end."));
    ASSERT_TRUE(o.compileError.isEmpty()) << o.compileError.toStdString();
    EXPECT_EQ(shown(o.r).toStdString(), "I:3");
    // A file that holds only comments compiles and does nothing.
    EXPECT_TRUE(run(QStringLiteral("{ nothing yet }\n// still nothing")).compileError.isEmpty());
}

namespace {

struct Fault {
    const char* source;
    int line;
    int column;
    const char* message; // part of it
};

} // namespace

TEST(PascalLanguage, CompileErrorsNameLineAndColumn) {
    const Fault cases[] = {
        {"begin\n  XL := 1;\nend.", 2, 3, "Неизвестный идентификатор: XL"},
        {"var a: integer;\nbegin\n  a := Foo(1);\nend.", 3, 8, "Неизвестный идентификатор: Foo"},
        {"var a: integer;\nbegin\n  a := 1\n  a := 2;\nend.", 4, 3, "Ожидается ';'"},
        {"var s: string;\nbegin\n  s := 'open;\nend.", 3, 8, "Незакрытая строка"},
        {"begin\n  { never closed\nend.", 2, 3, "Незакрытый комментарий"},
        {"var a: TNoSuch;\nbegin end.", 1, 8, "Неизвестный тип: TNoSuch"},
        {"begin\n  break;\nend.", 2, 3, "вне цикла"},
        {"procedure P(var x: integer); begin end;\nbegin\n  P(5);\nend.", 3, 5, "должен быть переменной"},
        {"begin\n  Copy('a');\nend.", 2, 3, "Неверное число параметров"},
        {"var a, a: integer;\nbegin end.", 1, 8, "Повторное описание имени: a (уже описано в строке 1)"},
        // A helper pasted twice, a function named like a variable: both places are named.
        {"procedure Helper;\nbegin end;\nprocedure Helper;\nbegin end;\nbegin end.", 3, 11,
         "Повторное описание имени: Helper (уже описано в строке 1)"},
        {"var Total: integer;\nfunction Total: integer;\nbegin Result := 1; end;\nbegin end.", 2, 10,
         "Повторное описание имени: Total (уже описано в строке 1)"},
        {"function Total: integer;\nbegin Result := 1; end;\nvar Total: integer;\nbegin end.", 3, 5,
         "Повторное описание имени: Total (уже описано в строке 1)"},
        // Overloads must differ in their parameters, and both must say so.
        {"function F(a: integer): integer; overload;\nbegin Result := 1; end;\n"
         "function F(b: integer): integer; overload;\nbegin Result := 2; end;\nbegin end.",
         3, 10, "Повторное описание имени: F (уже описано в строке 1)"},
        {"procedure P(a: integer); overload;\nbegin end;\nprocedure P(s: string);\nbegin end;\nbegin end.", 3, 11,
         "Повторное описание имени: P (уже описано в строке 1)"},
        {"procedure Show(n: integer); overload;\nbegin end;\nprocedure Show(s: string); overload;\nbegin end;\n"
         "begin\n  Show(2.5);\nend.",
         6, 3, "Нет варианта подпрограммы Show с такими параметрами"},
        // A procedure where a value is wanted gives nothing: before, s became '' without a word.
        {"var s: string;\nbegin\n  s := 'abc';\n  s := DeleteStr(s, 1, 1);\nend.", 4, 8,
         "DeleteStr - процедура, она не возвращает значения"},
        {"var s: string;\nprocedure P;\nbegin end;\nbegin\n  s := 'x' + P;\nend.", 5, 14,
         "P - процедура, она не возвращает значения"},
        // A text for a number is refused before the run, not at its line after the folders are made.
        {"var i: integer;\nbegin\n  ShowMessage('x');\n  i := 'abc';\nend.", 4, 3, "Несовместимые типы: Integer и String"},
        {"var i: integer; s: string;\nbegin\n  i := s;\nend.", 3, 3, "Несовместимые типы: Integer и String"},
        {"var x: double;\nbegin\n  x := IntToStr(5) + ' мм';\nend.", 3, 3, "Несовместимые типы: Real и String"},
        {"function F: integer;\nbegin\n  F := 'x';\nend;\nbegin end.", 3, 3, "Несовместимые типы: Integer и String"},
        {"type TCut = record Len: integer; end;\nvar c: TCut;\nbegin\n  c.Len := Copy('12', 1, 1);\nend.", 4, 3,
         "Несовместимые типы: Integer и String"},
        // A member a class or a record does not have: no longer an exception the script catches as its own.
        {"begin\n  raise Exception.CreateFmx('%d', [1]);\nend.", 2, 19,
         "У Exception нет свойства или метода CreateFmx"},
        {"var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.ValueFromIdx[0] := '';\nend.", 4, 5,
         "У TStringList нет свойства или метода ValueFromIdx"},
        {"type TCut = record Len: integer; end;\nvar c: TCut;\nbegin\n  c.Lenn := 5;\nend.", 4, 5,
         "В записи TCut нет поля Lenn"},
        {"var R: variant;\nbegin\n  try\n    R := 1;\n  except\n    on E: Exception do R := E.Mesage;\n  end;\nend.", 6, 31,
         "У Exception нет свойства или метода Mesage"},
        {"const M: array[1..3] of integer = (1, 2);\nbegin end.", 1, 35, "Мало значений в константе-массиве: нужно 3"},
        {"const M: array[1..2] of integer = (1, 2, 3);\nbegin end.", 1, 40, "Много значений в константе-массиве: нужно 2"},
    };
    for (const Fault& f : cases) {
        SCOPED_TRACE(f.source);
        Engine e;
        e.setSourceName(QStringLiteral("Сценарий 604 (файл SCRIPTS\\MakeBeforeOptim.pas)"));
        const auto err = e.compile(QString::fromUtf8(f.source));
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(e.errorPosition().line, f.line) << err->toStdString();
        EXPECT_EQ(e.errorPosition().column, f.column) << err->toStdString();
        EXPECT_TRUE(err->contains(QString::fromUtf8(f.message))) << err->toStdString();
        EXPECT_TRUE(err->startsWith(QStringLiteral("Сценарий 604 (файл SCRIPTS\\MakeBeforeOptim.pas), строка %1, позиция %2: ")
                                        .arg(f.line)
                                        .arg(f.column)))
            << err->toStdString();
    }
}

TEST(PascalLanguage, RunErrorsNameTheStatementAndCanBeCaughtOnlyByTheScript) {
    const Fault cases[] = {
        {"var R, a: variant;\nbegin\n  a := VarArrayCreate([0, 1], varVariant);\n  R := a[2];\nend.", 4, 9,
         "Индекс массива вне границ: 2 (границы 0..1)"},
        {"var R: variant;\nbegin\n  R := 1;\n  R := R div 0;\nend.", 4, 10, "Деление на ноль"},
        {"var R: variant;\nbegin\n  R := StrToInt('12a');\nend.", 3, 8, "'12a' не является целым числом"},
        {"var R: variant;\nbegin\n  R := 1;\n  R.Value := 2;\nend.", 4, 4, "не является объектом"},
        {"var R: variant;\nbegin\n  raise Exception.Create('своя ошибка');\nend.", 3, 3, "своя ошибка"},
        {"var R: variant;\nbegin\n  R := 1;\n  RaiseException('нет файла цен');\nend.", 4, 3, "нет файла цен"},
    };
    for (const Fault& f : cases) {
        SCOPED_TRACE(f.source);
        Engine e;
        e.setSourceName(QStringLiteral("Сценарий 615 (файл getfnono.txt)"));
        const Outcome o = run(e, QString::fromUtf8(f.source));
        ASSERT_TRUE(o.compileError.isEmpty()) << o.compileError.toStdString();
        EXPECT_FALSE(o.stopped);
        EXPECT_TRUE(o.runError.startsWith(
            QStringLiteral("Сценарий 615 (файл getfnono.txt), строка %1, позиция %2: ").arg(f.line).arg(f.column)))
            << o.runError.toStdString();
        EXPECT_TRUE(o.runError.contains(QString::fromUtf8(f.message))) << o.runError.toStdString();
    }
}

// A value the program hands in that the script declares otherwise: the message names the variable
// and its line, so the firm knows which declaration to change.
TEST(PascalLanguage, AHostValueOfTheWrongTypeNamesTheVariable) {
    Engine e;
    ASSERT_FALSE(e.compile(QStringLiteral("type TR = record A: integer; end;\nvar Q: integer;\n    R: TR;\nbegin end."))
                     .has_value());
    try {
        e.setVariable(QStringLiteral("R"), 5);
        FAIL() << "a number was taken for a record";
    } catch (const ERunError& err) {
        EXPECT_EQ(err.message().toStdString(), "Переменная R: Несовместимые типы: ожидается запись TR");
        EXPECT_EQ(err.where().line, 3);
        EXPECT_EQ(err.where().column, 5);
    }
}

TEST(PascalLanguage, HostVariablesGoInAndComeBack) {
    Engine e;
    ASSERT_FALSE(e.compile(QStringLiteral("var QP: integer; FDIR, filename: string; RC: variant;\n"
                                          "begin filename := FDIR + 'CUTS\\' + IntToStr(QP + RC[-1, 1]); end."))
                     .has_value());
    auto rc = std::make_shared<ArrayData>(std::vector<ArrayData::Bound>{{-1, 1}, {0, 1}}, e.budget());
    rc->atForWrite({-1LL, 1LL}) = 40; // construction id of row 1, as the callers index it
    e.setVariable(QStringLiteral("RC"), Variant(rc));
    e.setVariable(QStringLiteral("QP"), QStringLiteral("2")); // converted to the declared integer
    e.setVariable(QStringLiteral("fdir"), QStringLiteral("/work/"));
    e.setVariable(QStringLiteral("NOTDECLARED"), 5); // kept aside, unused
    e.run();
    EXPECT_EQ(e.variable(QStringLiteral("FileName")).toString().toStdString(), "/work/CUTS\\42");
    EXPECT_EQ(e.variable(QStringLiteral("NotDeclared")).toInteger(), 5);
}

// Records, enumerations with casts, colours and RGB: a firm's script that declares a record of a
// profile's cut or casts a number to its enumeration was refused before it ran.
TEST(PascalLanguage, RecordsEnumerationsCastsAndColours) {
    runTable({
        {"type TCut = record Name: string; Len, Qty: integer; end;\nvar c: TCut;",
         "c.Name := 'рама'; c.Len := 1200; c.Qty := 2; R := c.Name + IntToStr(c.Len * c.Qty);", "S:рама2400"},
        {"type TCut = record Len: integer; end;\nvar c: TCut;", "R := c.Len;", "I:0"}, // fields start empty
        {"type TCut = record Len: integer; end;\nvar c: TCut; v: variant;", "v := '15'; c.Len := v; R := c.Len;",
         "I:15"}, // declared type
        // Records are values: a copy does not change with its original.
        {"type TCut = record Len: integer; end;\nvar a, b: TCut;", "a.Len := 1; b := a; b.Len := 2; R := a.Len * 10 + b.Len;",
         "I:12"},
        {"type TCut = record Len: integer; end;\nvar a: array[1..3] of TCut; i: integer;",
         "for i := 1 to 3 do a[i].Len := i * 100; R := a[1].Len + a[2].Len + a[3].Len;", "I:600"},
        {"type TCut = record Len: integer; end;\nvar a: array of TCut;",
         "SetLength(a, 2); a[1].Len := 7; R := a[0].Len + a[1].Len;", "I:7"}, // a[0] never written: 0
        // An array of records grown inside a routine through its var parameter.
        {"type TLabel = record Order: integer; Name: string; end;\nTLabels = array of TLabel;\nvar L: TLabels;\n"
         "procedure AddLabel(var L: TLabels; o: integer; const n: string);\nvar k: integer;\n"
         "begin k := Length(L); SetLength(L, k + 1); L[k].Order := o; L[k].Name := n; end;",
         "AddLabel(L, 5, 'a'); AddLabel(L, 7, 'b');\n"
         "R := IntToStr(Length(L)) + ':' + IntToStr(L[0].Order) + L[0].Name + IntToStr(L[1].Order) + L[1].Name;",
         "S:2:5a7b"},
        {"type TCut = record Len: integer; end;\nprocedure Grow(var c: TCut); begin c.Len := c.Len + 5; end;\n"
         "procedure Keep(c: TCut); begin c.Len := 99; end;\nvar c: TCut;",
         "c.Len := 1; Grow(c); Keep(c); R := c.Len;", "I:6"},
        {"type TPt = record X, Y: integer; end; TBox = record A, B: TPt; end;\nvar b, d: TBox;",
         "b.A.X := 3; d := b; d.A.X := 4; with b.B do Y := 5; R := b.A.X * 100 + d.A.X * 10 + b.B.Y;", "I:345"},
        {"type TCut = record Len: integer; end;\nvar a, b: TCut;", "a.Len := 1; b := a; with b do Len := 2; R := a.Len;",
         "I:1"},
        {"type TFrameKind = (fkFrame, fkSash, fkImpost);\nvar k: TFrameKind; n: integer;",
         "n := 2; k := TFrameKind(n); if k = fkImpost then R := Ord(k);", "I:2"},
        {"type TKind = (kA = 1, kB, kC = 10);", "R := Ord(kA) * 100 + Ord(kB) * 10 + Ord(kC);", "I:130"}, // 100+20+10
        {"", "R := Integer('7') + 1;", "I:8"},
        {"", "R := RGB(255, 0, 0) = clRed;", "B:True"},    // red is the lowest byte
        {"", "R := RGB(1, 2, 3);", "I:197121"},             // 1 + 2*256 + 3*65536
        {"", "R := RGB(0, 128, 255) = $FF8000;", "B:True"}, // blue in the highest byte
        {"", "R := clNavy + clWhite;", "I:25165823"},        // 0x800000 + 0xFFFFFF = 8388608 + 16777215
    });
}

// Member names that are reserved words and arguments given by name reach the object as the call
// means them; before, ".End(xlUp)" and "SaveAs(FileName := …)" did not compile.
TEST(PascalLanguage, MembersNamedLikeReservedWordsAndNamedArguments) {
    class Recorder : public HostObject {
    public:
        QString calls;
        QString className() const override { return QStringLiteral("Recorder"); }
        bool hasMember(const QString&) const override { return true; }
        Variant get(const QString& n, const Variants& a) override {
            calls += n + u'(';
            for (const Variant& v : a)
                calls += shown(v) + u';';
            calls += u')';
            return Variant(shared_from_this());
        }
        void set(const QString&, const Variants&, const Variant&) override {}
        std::vector<QString> parameterNames(const QString& method) const override {
            if (method.compare(QLatin1String("SaveAs"), Qt::CaseInsensitive) == 0)
                return {QStringLiteral("Filename"), QStringLiteral("FileFormat"), QStringLiteral("Password")};
            return {};
        }
    };
    const struct {
        const char* body;
        const char* calls;
    } cases[] = {
        {"O.End(1).Row;", "end(I:1;)Row()"},
        {"O.End[2];", "end(I:2;)"},
        {"O.SaveAs(FileName := 'a.xls');", "SaveAs(S:a.xls;)"},
        {"O.SaveAs('a.xls', Password := 'x');", "SaveAs(S:a.xls;E:;S:x;)"}, // FileFormat left out
        {"O.SaveAs(Password := 'x', FileName := 'b');", "SaveAs(S:b;E:;S:x;)"},
        {"with O do SaveAs(FileFormat := 51);", "SaveAs(E:;I:51;)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        auto rec = std::make_shared<Recorder>();
        Engine e;
        e.addObject(QStringLiteral("O"), rec);
        const Outcome o = run(e, QStringLiteral("begin %1 end.").arg(QString::fromUtf8(c.body)));
        ASSERT_TRUE(o.compileError.isEmpty()) << o.compileError.toStdString();
        ASSERT_TRUE(o.runError.isEmpty()) << o.runError.toStdString();
        EXPECT_EQ(rec->calls.toStdString(), c.calls);
    }
    // A name the method does not have, or a plain routine called with names, is a clear message.
    {
        auto rec = std::make_shared<Recorder>();
        Engine e;
        e.addObject(QStringLiteral("O"), rec);
        const Outcome o = run(e, QStringLiteral("begin O.SaveAs(FileNam := 'a'); end."));
        EXPECT_TRUE(o.runError.contains(QStringLiteral("У метода SaveAs объекта Recorder нет параметра FileNam")))
            << o.runError.toStdString();
    }
    const Outcome o = run(QStringLiteral("begin ShowMessage(Text := 'a'); end."));
    EXPECT_TRUE(o.compileError.contains(QStringLiteral("только при вызове методов объектов"))) << o.compileError.toStdString();
    // Inside "with" the name may be the object's method; when it is the script's own routine, the
    // names are refused instead of being taken in the order written.
    const Outcome w = run(QStringLiteral("var R, L: variant;\nprocedure P(a, b: integer); begin R := a * 10 + b; end;\n"
                                         "begin L := TStringList.Create; with L do P(b := 1, a := 2); end."));
    EXPECT_TRUE(w.runError.contains(QStringLiteral("только при вызове методов объектов"))) << w.runError.toStdString();
}

// Typed constants and constant arrays: without them a firm's table of month names or of sizes
// does not compile.
TEST(PascalLanguage, TypedConstantsAndConstantArrays) {
    const char* months = "const M: array[1..12] of string = ('январь', 'февраль', 'март', 'апрель', 'май', 'июнь', "
                         "'июль', 'август', 'сентябрь', 'октябрь', 'ноябрь', 'декабрь');";
    runTable({
        {months, "R := M[3] + '|' + M[12];", "S:март|декабрь"},
        {months, "R := Low(M) * 100 + High(M);", "I:112"}, // 1 * 100 + 12
        {"const K: integer = 5;", "R := K * 2;", "I:10"},
        {"const Rate: double = 1;", "R := Rate;", "R:1"}, // converted to its type
        {"const T: array[0..1, 1..3] of integer = ((1, 2, 3), (4, 5, 6));", "R := T[1, 2] * 10 + T[0, 3];",
         "I:53"}, // 5 * 10 + 3
        {"type TP = record X, Y: integer; end;\nconst P: TP = (X: 3; Y: 4);", "R := P.X * 10 + P.Y;", "I:34"},
        {"type TP = record X, Y: integer; end;\nconst Ps: array[1..2] of TP = ((X: 1; Y: 2), (X: 3; Y: 4));",
         "R := Ps[2].X * 10 + Ps[1].Y;", "I:32"}, // 3 * 10 + 2
        {"type TP = record X, Y: integer; end;\nconst P: TP = (Y: 4);", "R := P.X * 10 + P.Y;", "I:4"}, // X left 0
        // A copy of a constant array is the variable's own.
        {"const Z: array[1..2] of integer = (1, 2);\nvar a: array[1..2] of integer;", "a := Z; a[1] := 9; R := Z[1] * 10 + a[1];",
         "I:19"},
        {"type TDay = (Mon, Tue, Wed);\nconst Names: array[TDay] of string = ('Пн', 'Вт', 'Ср');",
         "R := Names[Wed] + Names[Mon] + IntToStr(High(TDay));", "S:СрПн2"},
    });
}

// Succ and Pred, and loops over characters and enumerations: without them "for c := 'a' to 'e'"
// stopped the run ('a' is not a number) and a step through an enumeration needed Ord and casts.
TEST(PascalLanguage, SuccPredAndLoopsOverCharactersAndEnumerations) {
    runTable({
        {"", "R := Succ(5) * 10 + Pred(5);", "I:64"}, // 6 * 10 + 4
        {"", "R := Succ('a') + Pred('b') + Succ('я');", "S:baѐ"}, // я is U+044F, the next U+0450
        {"", "R := Succ(False);", "B:True"},
        {"type TDay = (Mon, Tue, Wed);", "R := Succ(Mon) * 10 + Pred(Wed);", "I:11"}, // Tue = 1: 1 * 10 + 1
        {"var c: char;", "R := ''; for c := 'a' to 'e' do R := R + c;", "S:abcde"},
        {"var c: char;", "R := ''; for c := 'e' downto 'a' do R := R + c;", "S:edcba"},
        {"var c: char;", "R := ''; for c := 'а' to 'г' do R := R + c;", "S:абвг"},
        {"var c: char;", "R := ''; for c := 'b' to 'a' do R := R + c;", "S:"}, // an empty range
        {"var c: char;", "R := 0; for c := 'a' to 'z' do if c in ['a', 'e', 'i', 'o', 'u'] then R := R + 1;", "I:5"},
        {"type TDay = (Mon, Tue, Wed);\nvar d: TDay;", "R := ''; for d := Mon to Wed do R := R + IntToStr(Ord(d));",
         "S:012"},
        {"type TDay = (Mon, Tue, Wed);\nvar d: TDay;",
         "R := ''; for d := Low(TDay) to High(TDay) do R := R + IntToStr(Ord(d));", "S:012"},
        {"type TKind = (kFrame = 1, kSash, kMullion);\nvar k: TKind;",
         "R := 0; for k := Low(TKind) to High(TKind) do R := R * 10 + k;", "I:123"},
        {"var b: boolean;", "R := ''; for b := False to True do R := R + BoolToStr(b, True);", "S:FalseTrue"},
        {"var i: integer;", "R := 0; for i := 1 to 3 do R := R + i;", "I:6"}, // numbers as before
    });
}

// The number a value stands for, from each kind a variant holds.
TEST(PascalLanguage, NumbersFromEveryKindOfValue) {
    EXPECT_EQ(Variant(7LL).toInteger(), 7);
    EXPECT_EQ(Variant(7LL).toReal(), 7.0);
    // 2^53 + 1 = 9007199254740993 stays whole as an integer; as a real it is the nearest double,
    // 2^53 (a tie between 2^53 and 2^53 + 2, to the even one).
    EXPECT_EQ(Variant(9007199254740993LL).toInteger(), 9007199254740993LL);
    EXPECT_EQ(Variant(9007199254740993LL).toReal(), 9007199254740992.0);
    EXPECT_EQ(Variant(2.25).toReal(), 2.25);
    EXPECT_EQ(Variant(2.5).toInteger(), 2); // halves to the even neighbour
    EXPECT_EQ(Variant(3.5).toInteger(), 4);
    EXPECT_EQ(Variant(-2.5).toInteger(), -2);
    EXPECT_EQ(Variant(true).toInteger(), -1); // True is -1
    EXPECT_EQ(Variant(false).toReal(), 0.0);
    EXPECT_EQ(Variant().toReal(), 0.0); // Unassigned is 0
    EXPECT_EQ(Variant(QStringLiteral("12")).toInteger(), 12);
    EXPECT_EQ(Variant(QStringLiteral("1,5")).toReal(), 1.5); // either separator
    EXPECT_THROW(Variant::null().toInteger(), ERunError);
}
