// Records and static arrays are values at every depth: without these, a record holding an array of
// records shares that array's elements with the other elements, with its copies and with the
// caller's records, and a firm's cutting report adds up the wrong lengths without a word.
#include "pascalsupport.h"

#include <gtest/gtest.h>

using namespace pascaltest;

namespace {

const char* const kTypes = R"(
type
  TPiece = record Len, Qty: integer; end;
  TBar = record Name: string; Pieces: array[1..3] of TPiece; end;
  TOrder = record No: integer; Bars: array[1..2] of TBar; end;
var R: variant;
)";

struct Case {
    const char* decls;
    const char* body;
    const char* expected;
};

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.decls) + " | " + c.body);
        const QString source = QString::fromUtf8(kTypes) + QString::fromUtf8(c.decls) +
                               QStringLiteral("\nbegin\n") + QString::fromUtf8(c.body) + QStringLiteral("\nend.");
        expectResult(source, c.expected);
    }
}

} // namespace

TEST(PascalValues, EachPieceOfARecordIsItsOwn) {
    // Lengths are read back as digits: pieces 1, 2, 3 of a bar in that order.
    runCases({
        {"var a: TBar;", "a.Pieces[2].Len := 8; R := IntToStr(a.Pieces[1].Len) + IntToStr(a.Pieces[2].Len) + IntToStr(a.Pieces[3].Len);",
         "S:080"},
        {"var a: TBar;", "with a do Pieces[2].Len := 8; R := IntToStr(a.Pieces[1].Len) + IntToStr(a.Pieces[2].Len) + IntToStr(a.Pieces[3].Len);",
         "S:080"},
        {"var a: TBar;", "with a.Pieces[2] do Len := 8; R := IntToStr(a.Pieces[1].Len) + IntToStr(a.Pieces[2].Len) + IntToStr(a.Pieces[3].Len);",
         "S:080"},
        {"var a: TBar; i: integer;", "for i := 1 to 3 do a.Pieces[i].Len := i * 3; R := a.Pieces[1].Len * 100 + a.Pieces[2].Len * 10 + a.Pieces[3].Len;",
         "I:369"}, // 3*100 + 6*10 + 9 = 300 + 60 + 9
        {"var P: array[1..3] of TPiece;", "P[2].Len := 8; R := P[1].Len * 100 + P[2].Len * 10 + P[3].Len;", "I:80"},
        {"var P: array[1..3] of TPiece;", "with P[2] do Len := 8; R := P[1].Len * 100 + P[2].Len * 10 + P[3].Len;", "I:80"},
        // An element SetLength grew is a record of its own as soon as "with" names it.
        {"var L: array of TBar;", "SetLength(L, 2); with L[1] do begin Name := 'б'; Pieces[2].Len := 7; end;\n"
                                  "R := L[1].Name + IntToStr(L[1].Pieces[2].Len) + IntToStr(L[0].Pieces[2].Len) + IntToStr(L[1].Pieces[1].Len);",
         "S:б700"},
        // Every bar of an array of bars has pieces of its own.
        {"var L: array[1..2] of TBar;",
         "L[1].Pieces[1].Len := 4; L[2].Pieces[1].Len := 6; L[2].Pieces[3].Qty := 2;\n"
         "R := IntToStr(L[1].Pieces[1].Len) + IntToStr(L[2].Pieces[1].Len) + IntToStr(L[1].Pieces[3].Qty) + IntToStr(L[2].Pieces[3].Qty);",
         "S:4602"},
        // A dynamic array of bars inside a record, grown by SetLength.
        {"type TRun = record Bars: array of TBar; end;\nvar o: TRun;",
         "SetLength(o.Bars, 2); o.Bars[1].Pieces[3].Len := 4; R := o.Bars[1].Pieces[3].Len * 10 + o.Bars[0].Pieces[3].Len;",
         "I:40"},
        // Orders of bars of pieces, three levels down.
        {"var o: TOrder;", "o.Bars[2].Pieces[3].Len := 7; R := o.Bars[1].Pieces[3].Len * 10 + o.Bars[2].Pieces[3].Len;", "I:7"},
    });
}

TEST(PascalValues, AnAssignmentCopiesEveryLevel) {
    runCases({
        {"var a, b: TBar;", "a.Pieces[1].Len := 5; b := a; b.Pieces[1].Len := 7; R := a.Pieces[1].Len * 10 + b.Pieces[1].Len;",
         "I:57"},
        {"var a, b: TBar;", "b := a; a.Pieces[2].Qty := 3; R := a.Pieces[2].Qty * 10 + b.Pieces[2].Qty;", "I:30"},
        {"var a: TBar; p: TPiece;", "a.Pieces[2].Len := 4; p := a.Pieces[2]; p.Len := 9; R := a.Pieces[2].Len * 10 + p.Len;",
         "I:49"},
        {"var a: TBar; p: TPiece;", "p.Len := 6; a.Pieces[1] := p; p.Len := 1; R := a.Pieces[1].Len * 10 + p.Len;", "I:61"},
        {"var a, b: TOrder;", "a.Bars[1].Pieces[1].Len := 2; b := a; with b.Bars[1] do Pieces[1].Len := 3;\n"
                              "R := a.Bars[1].Pieces[1].Len * 10 + b.Bars[1].Pieces[1].Len;",
         "I:23"},
        {"var L, M: array[1..2] of TBar;", "L[1].Pieces[1].Len := 1; M := L; M[1].Pieces[1].Len := 2; R := L[1].Pieces[1].Len * 10 + M[1].Pieces[1].Len;",
         "I:12"},
        {"function MakeBar(n: integer): TBar; begin Result.Pieces[1].Len := n; end;\nvar a, b: TBar;",
         "a := MakeBar(4); b := a; b.Pieces[1].Len := 5; R := a.Pieces[1].Len * 10 + b.Pieces[1].Len;", "I:45"},
    });
}

TEST(PascalValues, OrdersInADynamicArrayPassedVarAndConst) {
    const char* routines =
        "procedure Fill(var L: array of TOrder);\n"
        "var i, j: integer;\n"
        "begin\n"
        "  for i := 0 to High(L) do\n"
        "    for j := 1 to 2 do\n"
        "      L[i].Bars[j].Pieces[j].Len := (i + 1) * 10 + j;\n"
        "end;\n"
        "function Total(const L: array of TOrder): integer;\n"
        "var i, j, k: integer;\n"
        "begin\n"
        "  Result := 0;\n"
        "  for i := 0 to High(L) do\n"
        "    for j := 1 to 2 do\n"
        "      for k := 1 to 3 do\n"
        "        Result := Result + L[i].Bars[j].Pieces[k].Len;\n"
        "end;\n"
        "procedure Spoil(L: array of TOrder); begin L[0].Bars[1].Pieces[1].Len := 1000; end;\n"
        "var O: array of TOrder;";
    runCases({
        // Fill writes 11 and 12 in the first order, 21 and 22 in the second: 11 + 12 + 21 + 22 = 66;
        // shared pieces would hold the last 22 twelve times over.
        {routines, "SetLength(O, 2); Fill(O); R := Total(O) * 1000 + O[1].Bars[2].Pieces[2].Len;", "I:66022"},
        // A value parameter is the routine's own copy: the caller's 11 stays.
        {routines, "SetLength(O, 2); Fill(O); Spoil(O); R := O[0].Bars[1].Pieces[1].Len;", "I:11"},
    });
}

// The sum a reinforcement report prints: every bar its own pieces, every piece Len * Qty.
TEST(PascalValues, AReinforcementTotalAddsEachPieceOnce) {
    // bar 1: 1100*1 + 1200*2 + 1300*3 = 1100 + 2400 + 3900 = 7400
    // bar 2: 2100*1 + 2200*2 + 2300*3 = 2100 + 4400 + 6900 = 13400; 7400 + 13400 = 20800
    expectResult(QString::fromUtf8(kTypes) + QStringLiteral(
        "var Bars: array[1..2] of TBar; i, k: integer; Sum: integer;\n"
        "begin\n"
        "  for i := 1 to 2 do\n"
        "    for k := 1 to 3 do begin\n"
        "      Bars[i].Pieces[k].Len := 1000 * i + 100 * k;\n"
        "      Bars[i].Pieces[k].Qty := k;\n"
        "    end;\n"
        "  Sum := 0;\n"
        "  for i := 1 to 2 do\n"
        "    for k := 1 to 3 do\n"
        "      Sum := Sum + Bars[i].Pieces[k].Len * Bars[i].Pieces[k].Qty;\n"
        "  R := Sum;\n"
        "end."),
                 "I:20800");
}
