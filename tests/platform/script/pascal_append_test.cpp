// "s := s + a + b" grows the variable's text in place. Without these, the shortcut could give
// another result than the operator would: a number added to a numeric text, a Null, an operand
// that reads or changes the variable while the row is built, a copy of the text kept elsewhere,
// or a text past the run's memory that is no longer stopped.
#include "pascalsupport.h"

#include <gtest/gtest.h>

using namespace pascaltest;

namespace {

struct Case {
    const char* decls;
    const char* body;
    const char* expected;
};

RunLimits smallMemory() {
    RunLimits l;
    l.memoryBytes = 16u * 1024 * 1024;
    return l;
}

} // namespace

TEST(PascalAppend, AppendingGivesWhatTheOperatorGives) {
    const Case cases[] = {
        {"var s: string;", "s := 'ab'; s := s + 'c' + 1 + True + 2.5; R := s;", "S:abc1True2.5"},
        // a numeric text meets a number: arithmetic, then the string variable takes its text
        {"var s: string;", "s := '5'; s := s + 1; R := s;", "S:6"},
        {"var s: variant;", "s := '5'; s := s + 1; R := s;", "I:6"},
        {"var s: variant;", "s := '5'; s := s + 'x' + 1; R := s;", "S:5x1"},
        // '' + 1 is the text '1' (an empty text is no number); '1' + 2 is the number 3
        {"var s: variant;", "s := ''; s := s + 1 + 2; R := s;", "I:3"},
        // a long row stays a text when a number follows it
        {"var s: variant; i: integer;",
         "s := ''; for i := 1 to 3 do s := s + 'r' + i + ';'; s := s + 7; R := s;", "S:r1;r2;r3;7"},
        {"var s: variant;", "s := 'a'; s := s + Null + 'b'; R := s;", "N:"},
        {"var s: variant; e: variant;", "s := 'a'; s := s + e + 'b'; R := s;", "S:ab"}, // Unassigned is ''
        // the operands see the variable as it was before the statement
        {"var s: string;", "s := 'ab'; s := s + 'x' + IntToStr(Length(s)) + s; R := s;", "S:abx2ab"},
        // a copy taken before keeps its text
        {"var s, t: string;", "s := 'ab'; t := s; s := s + 'c'; R := t + '|' + s;", "S:ab|abc"},
        // a function that changes the variable: the statement's result overwrites it
        {"var s: string;\nfunction F: string;\nbegin\n  s := 'zzz';\n  Result := '!';\nend;",
         "s := 'ab'; s := s + F + '?'; R := s;", "S:ab!?"},
        // local variables and var parameters of routines
        {"procedure P(var x: string);\nvar y: string;\nbegin\n  y := 'l';\n  y := y + 'm';\n  x := x + y + "
         "'n';\nend;\n"
         "var s: string;",
         "s := 'k'; P(s); P(s); R := s;", "S:klmnlmn"},
        // the variable is not the leftmost operand: no shortcut, plain addition
        {"var s: string;", "s := 'ab'; s := 'x' + s + 'y'; R := s;", "S:xaby"},
        {"var s: integer;", "s := 4; s := s + 1 + 2; R := s;", "I:7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.decls) + " | " + c.body);
        const Outcome o = run(QStringLiteral("var R: variant;\n%1\nbegin\n%2\nend.")
                                  .arg(QString::fromUtf8(c.decls), QString::fromUtf8(c.body)));
        ASSERT_TRUE(o.compileError.isEmpty()) << o.compileError.toStdString();
        ASSERT_TRUE(o.runError.isEmpty()) << o.runError.toStdString();
        EXPECT_EQ(shown(o.r).toStdString(), c.expected);
    }
}

TEST(PascalAppend, FaultsOfAnOperandAreTheOperatorsAndCanBeCaught) {
    // An array cannot become text: the same message as before, caught by the script's own except,
    // with the variable unchanged.
    const Outcome o =
        run(QStringLiteral("var R: variant; s, a: variant;\nbegin\n"
                           "  s := 'ab';\n  a := VarArrayCreate([0, 1], varVariant);\n"
                           "  try\n    s := s + 'c' + a;\n  except\n    on E: Exception do R := E.Message;\n"
                           "  end;\n  R := R + '|' + s;\nend."));
    ASSERT_TRUE(o.runError.isEmpty()) << o.runError.toStdString();
    EXPECT_EQ(shown(o.r), QStringLiteral("S:Массив или объект нельзя преобразовать в строку|ab"));
}

TEST(PascalAppend, ATextBuiltPastTheMemoryBoundIsStopped) {
    // 16 MB hold 8 388 608 characters; 2 000 characters a round pass that after 4 195 rounds.
    Engine e(smallMemory());
    const Outcome o = run(e, QStringLiteral("var R: variant; s, p: string;\nbegin\n"
                                            "  p := StringOfChar('x', 1000);\n"
                                            "  while True do s := s + p + p;\nend."));
    EXPECT_TRUE(o.stopped);
    EXPECT_TRUE(o.runError.contains(QStringLiteral("не хватает допустимой памяти (16 МБ)")))
        << o.runError.toStdString();
}

TEST(PascalAppend, ATextWithinTheMemoryBoundIsBuiltWhole) {
    // 100 000 rows of "row;" + #13#10: 6 characters each, 600 000 characters (1.2 MB) in all.
    Engine e(smallMemory());
    const Outcome o = run(e, QStringLiteral("var R: variant; s: string; i: integer;\nbegin\n"
                                            "  for i := 1 to 100000 do s := s + 'row' + ';' + #13#10;\n"
                                            "  R := Length(s);\nend."));
    ASSERT_TRUE(o.runError.isEmpty()) << o.runError.toStdString();
    EXPECT_EQ(shown(o.r), QStringLiteral("I:600000"));
}
