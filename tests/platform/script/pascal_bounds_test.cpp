// Bounds of a run: without them a firm's script that loops, recurses or builds ever larger texts
// and arrays freezes the program or takes the machine's memory, and the user cannot stop it.
// Every case must end with a Russian message that names the script; none may be caught by the
// script's own try blocks.
#include "pascalsupport.h"

#include <gtest/gtest.h>
#include <thread>

using namespace pascaltest;

namespace {

const QString Source = QStringLiteral("Сценарий 604 (файл SCRIPTS\\MakeBeforeOptim.pas)");

RunLimits small() {
    RunLimits l;
    l.steps = 2'000'000;
    l.memoryBytes = 16u * 1024 * 1024;
    l.wallClock = std::chrono::seconds(20);
    l.callDepth = 100;
    l.nesting = 64;
    return l;
}

struct Runaway {
    const char* what;
    const char* source;
    const char* message; // part of the stop message
};

} // namespace

TEST(PascalBounds, RunawayScriptsStopWithAMessageNamingTheScript) {
    const Runaway cases[] = {
        {"endless loop", "var R: variant;\nbegin\n  while True do ;\nend.", "допустимого числа шагов"},
        {"endless repeat", "var R: variant;\nbegin\n  repeat R := 1; until False;\nend.", "допустимого числа шагов"},
        {"loop inside except cannot catch its stop",
         "var R: variant;\nbegin\n  try while True do ; except R := 'caught'; end;\nend.", "допустимого числа шагов"},
        {"loop in finally", "var R: variant;\nbegin\n  try R := 1; finally while True do ; end;\nend.",
         "допустимого числа шагов"},
        {"deep recursion", "var R: variant;\nfunction F(n: integer): integer;\nbegin\n  Result := F(n + 1);\nend;\n"
                           "begin\n  R := F(0);\nend.",
         "Слишком глубокая вложенность вызовов (больше 100)"},
        {"doubling text", "var R, s: variant;\nbegin\n  s := 'x';\n  while True do s := s + s;\nend.",
         "не хватает допустимой памяти (16 МБ)"},
        {"huge variant array", "var R, a: variant;\nbegin\n  a := VarArrayCreate([0, 100000000], varVariant);\nend.",
         "не хватает допустимой памяти"},
        {"huge two-dimensional array", "var R, a: variant;\nbegin\n  a := VarArrayCreate([-5000000, 5000000, 0, 1000000], varVariant);\nend.",
         "не хватает допустимой памяти"},
        {"SetLength of a text", "var R: string;\nbegin\n  SetLength(R, 2000000000);\nend.", "не хватает допустимой памяти"},
        {"StringOfChar", "var R: variant;\nbegin\n  R := StringOfChar('a', 1500000000);\nend.", "не хватает допустимой памяти"},
        {"string list that never ends",
         "var R, L: variant;\nbegin\n  L := TStringList.Create;\n  while True do L.Add('0123456789');\nend.",
         "не хватает допустимой памяти"},
        {"texts kept in an array",
         "var R, a, s: variant; i: integer;\nbegin\n  a := VarArrayCreate([0, 1000], varVariant);\n"
         "  s := StringOfChar('x', 100000);\n  for i := 0 to 1000 do a[i] := s + IntToStr(i);\nend.",
         "не хватает допустимой памяти"}, // 1001 texts of 100 000 characters: about 200 MB
        {"arrays kept in an array",
         "var R, a: variant; i: integer;\nbegin\n  a := VarArrayCreate([0, 100000], varVariant);\n"
         "  for i := 0 to 100000 do a[i] := VarArrayCreate([0, 1000], varVariant);\nend.",
         "не хватает допустимой памяти"},
    };
    for (const Runaway& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e(small());
        e.setSourceName(Source);
        const Outcome o = run(e, QString::fromUtf8(c.source));
        ASSERT_TRUE(o.compileError.isEmpty()) << o.compileError.toStdString();
        EXPECT_TRUE(o.stopped) << o.runError.toStdString();
        EXPECT_TRUE(o.runError.startsWith(Source + QStringLiteral(", строка "))) << o.runError.toStdString();
        EXPECT_TRUE(o.runError.contains(QString::fromUtf8(c.message))) << o.runError.toStdString();
        EXPECT_NE(shown(o.r).toStdString(), "S:caught");
    }
}

TEST(PascalBounds, MemoryIsGivenBackWhenArraysAndListsGo) {
    // 200 rounds of an array of 100 001 variants (about 3.2 MB each) fit a 16 MB budget only
    // because each round's array is released when the next replaces it.
    Engine e(small());
    const Outcome o = run(e, QStringLiteral("var R, a: variant; i: integer;\nbegin\n"
                                            "  for i := 1 to 200 do a := VarArrayCreate([0, 100000], varVariant);\n"
                                            "  for i := 1 to 200 do begin a := TStringList.Create; a.Add(StringOfChar('x', 1000000)); end;\n"
                                            "  R := 'done';\nend."));
    EXPECT_TRUE(o.runError.isEmpty()) << o.runError.toStdString();
    EXPECT_EQ(shown(o.r).toStdString(), "S:done");
}

// Before, a text written into an array element was charged to the run but not to the array, so
// it was never given back when the array went: 200 rounds of one 100 000-character text (200 000
// bytes each, 40 MB in all) passed the 16 MB budget although one round holds about 0.2 MB.
TEST(PascalBounds, TextsWrittenIntoArraysAreGivenBackWithTheArray) {
    Engine e(small());
    const Outcome o = run(e, QStringLiteral("var R, a, s: variant; i: integer;\nbegin\n"
                                            "  s := StringOfChar('x', 100000);\n"
                                            "  for i := 1 to 200 do begin\n"
                                            "    a := VarArrayCreate([0, 1], varVariant);\n"
                                            "    a[0] := s + IntToStr(i);\n"
                                            "    a[1] := s;\n"
                                            "    a[1] := '';\n" // overwritten: its charge goes at once
                                            "  end;\n"
                                            "  R := 'done';\nend."));
    EXPECT_TRUE(o.runError.isEmpty()) << o.runError.toStdString();
    EXPECT_EQ(shown(o.r).toStdString(), "S:done");
}

TEST(PascalBounds, DeepNestingOfTheSourceIsACompileError) {
    const struct {
        const char* what;
        QString source;
    } cases[] = {
        {"parentheses", QStringLiteral("var R: variant;\nbegin R := %1 1 %2; end.")
                            .arg(QString(5000, u'('), QString(5000, u')'))},
        {"blocks", QStringLiteral("begin %1 %2 end.").arg(QStringLiteral("begin ").repeated(5000),
                                                          QStringLiteral("end; ").repeated(5000))},
        {"unary minus", QStringLiteral("var R: variant;\nbegin R := %1 1; end.").arg(QString(100000, u'-'))},
        // Each member or index wraps what came before it, as deep as the chain is long.
        {"member chain", QStringLiteral("var R: variant;\nbegin R := R%1; end.").arg(QStringLiteral(".a").repeated(100000))},
        {"index chain", QStringLiteral("var R: variant;\nbegin R := R%1; end.").arg(QStringLiteral("[0]").repeated(100000))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e(small());
        e.setSourceName(Source);
        const auto err = e.compile(c.source);
        ASSERT_TRUE(err.has_value());
        EXPECT_TRUE(err->contains(QStringLiteral("Слишком глубокая вложенность (больше 64 уровней)"))) << err->toStdString();
        EXPECT_TRUE(err->startsWith(Source)) << err->toStdString();
    }
}

TEST(PascalBounds, TypesNestedTooDeepEndTheCompileWithTheStacksMessage) {
    // Before, a chain of 40 000 record types (or arrays of arrays written in place) overflowed the
    // stack while the script compiled, before any bound of the run applied.
    QString chain = QStringLiteral("type T0 = record f: integer; end;\n");
    for (int i = 1; i <= 40000; ++i)
        chain += QStringLiteral("T%1 = record f: T%2; end;\n").arg(i).arg(i - 1);
    const struct {
        const char* what;
        QString source;
    } cases[] = {
        {"named records", chain + QStringLiteral("var v: T40000;\nbegin end.")},
        {"arrays in place", QStringLiteral("var v: %1integer;\nbegin end.").arg(QStringLiteral("array of ").repeated(40000))},
        {"records in place", QStringLiteral("var v: %1integer%2;\nbegin end.")
                                 .arg(QStringLiteral("record f: ").repeated(40000), QStringLiteral("; end").repeated(40000))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e(small());
        e.setSourceName(Source);
        const auto err = e.compile(c.source);
        ASSERT_TRUE(err.has_value());
        EXPECT_TRUE(err->contains(QStringLiteral("Слишком глубокая вложенность вызовов и выражений: сценарию не хватает стека")))
            << err->left(300).toStdString();
        EXPECT_TRUE(err->startsWith(Source + QStringLiteral(", строка "))) << err->left(300).toStdString();
    }
    // Types nested as deep as scripts nest them still run.
    const Outcome o = run(QStringLiteral("type A = record n: integer; end; B = record a: A; end; C = record b: B; end;\n"
                                         "var R: variant; list: array of C;\n"
                                         "begin SetLength(list, 1); list[0].b.a.n := 3; R := list[0].b.a.n; end."));
    ASSERT_TRUE(o.compileError.isEmpty()) << o.compileError.toStdString();
    EXPECT_EQ(shown(o.r).toStdString(), "I:3");
}

TEST(PascalBounds, TimeInTheProgramsFunctionsCountsAgainstTheWallClock) {
    // Each call takes 50 ms but only a few steps: only the clock can end this run.
    RunLimits limits = small();
    limits.wallClock = std::chrono::milliseconds(300);
    Engine e(limits);
    e.setSourceName(Source);
    int calls = 0;
    ASSERT_FALSE(e.declare(QStringLiteral("procedure SlowHostCall;"), [&](CallContext&, Variants&) -> Variant {
                     ++calls;
                     std::this_thread::sleep_for(std::chrono::milliseconds(50));
                     return {};
                 }).has_value());
    const Outcome o = run(e, QStringLiteral("var R: variant;\nbegin\n  while True do SlowHostCall;\nend."));
    EXPECT_TRUE(o.stopped);
    EXPECT_TRUE(o.runError.contains(QStringLiteral("дольше допустимого времени"))) << o.runError.toStdString();
    EXPECT_TRUE(o.runError.startsWith(Source + QStringLiteral(", строка 3, позиция "))) << o.runError.toStdString();
    EXPECT_LT(calls, 100); // stopped on the clock, not on the step count
}

TEST(PascalBounds, TheUserCanStopARun) {
    RunLimits limits = small();
    limits.steps = std::numeric_limits<long long>::max();
    limits.wallClock = std::chrono::hours(1);
    Engine e(limits);
    e.setSourceName(Source);
    ASSERT_FALSE(e.compile(QStringLiteral("var R: variant;\nbegin\n  while True do R := R + 1;\nend.")).has_value());
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        e.requestStop();
    });
    QString message;
    bool stopped = false;
    try {
        e.run();
    } catch (const EScriptFailure& f) {
        message = f.message();
        stopped = f.stopped();
    }
    stopper.join();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(message.contains(QStringLiteral("Сценарий остановлен пользователем"))) << message.toStdString();
    EXPECT_TRUE(message.startsWith(Source)) << message.toStdString();
}

TEST(PascalBounds, ThePeriodicHookRunsWhileTheScriptRunsAndCanStopIt) {
    // The program's window answers its user only through this hook: the engine runs on the same
    // thread. A stop asked from the hook ends the run at once, with the user's stop message.
    RunLimits limits = small();
    limits.steps = std::numeric_limits<long long>::max();
    limits.wallClock = std::chrono::hours(1);
    Engine e(limits);
    e.setSourceName(Source);
    int calls = 0;
    e.setPeriodicHook([&] {
        if (++calls == 3)
            e.requestStop();
    }, std::chrono::milliseconds(10));
    const Outcome o = run(e, QStringLiteral("var R: variant;\nbegin\n  R := 0;\n  while True do R := R + 1;\nend."));
    EXPECT_EQ(calls, 3); // the run ended on the call that asked for the stop, not later
    EXPECT_TRUE(o.stopped);
    EXPECT_TRUE(o.runError.startsWith(Source + QStringLiteral(", строка 4, позиция "))) << o.runError.toStdString();
    EXPECT_TRUE(o.runError.contains(QStringLiteral("Сценарий остановлен пользователем"))) << o.runError.toStdString();
}

TEST(PascalBounds, ThePeriodicHookAlsoRunsInsideTheProgramsLongFunctions) {
    // A script that spends its time in one of the program's functions takes few steps of its own;
    // the function's own checks keep the hook called, and a stop from it ends the run there.
    // The hook interval is zero, so every check is due and nothing depends on the machine's speed.
    RunLimits limits = small();
    limits.wallClock = std::chrono::hours(1);
    Engine e(limits);
    e.setSourceName(Source);
    int rounds = 0;
    std::vector<int> roundsSeenByTheHook;
    e.setPeriodicHook([&] {
        roundsSeenByTheHook.push_back(rounds);
        if (rounds == 3)
            e.requestStop();
    }, std::chrono::milliseconds(0));
    ASSERT_FALSE(e.declare(QStringLiteral("procedure LongHostWork;"), [&](CallContext& c, Variants&) -> Variant {
                     for (;;) { // only a stop ends this function
                         ++rounds;
                         c.checkLimits();
                     }
                 }).has_value());
    const Outcome o = run(e, QStringLiteral("var R: variant;\nbegin\n  LongHostWork;\nend."));
    // One hook call per round of the function, and none after the round that asked for the stop.
    EXPECT_EQ(roundsSeenByTheHook, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(rounds, 3);
    EXPECT_TRUE(o.stopped);
    EXPECT_TRUE(o.runError.contains(QStringLiteral("Сценарий остановлен пользователем"))) << o.runError.toStdString();
    EXPECT_TRUE(o.runError.startsWith(Source)) << o.runError.toStdString();
}

// A script that added sheets with "Sheets.Add" (a property read, no parentheses) overran its
// wall clock by seconds: the clock was looked at after calls of the program's functions but after
// property reads only every 256 steps. Every read and write of a program object's member is
// followed by the same check now; the hook (interval zero) shows where the checks happen.
TEST(PascalBounds, TheClockAndAStopHoldAfterEveryMemberOfTheProgramsObjects) {
    struct Slow : HostObject {
        int* reads;
        explicit Slow(int* r) : reads(r) {}
        QString className() const override { return QStringLiteral("Slow"); }
        bool hasMember(const QString& n) const override { return isMember(n, "Work"); }
        Variant get(const QString&, const Variants&) override { return ++*reads; }
        void set(const QString&, const Variants&, const Variant&) override { ++*reads; }
    };
    for (const char* body : {"while True do R := Obj.Work;", "while True do Obj.Work := 1;",
                             "with Obj do while True do R := Work;"}) {
        SCOPED_TRACE(body);
        RunLimits limits = small();
        limits.wallClock = std::chrono::hours(1);
        Engine e(limits);
        e.setSourceName(Source);
        int reads = 0;
        e.addObject(QStringLiteral("Obj"), std::make_shared<Slow>(&reads));
        e.setPeriodicHook([&] {
            if (reads == 3)
                e.requestStop();
        }, std::chrono::milliseconds(0));
        const Outcome o = run(e, QStringLiteral("var R: variant;\nbegin\n  %1\nend.").arg(QString::fromUtf8(body)));
        ASSERT_TRUE(o.compileError.isEmpty()) << o.compileError.toStdString();
        EXPECT_EQ(reads, 3); // stopped right after the third, not some 256 steps later
        EXPECT_TRUE(o.runError.contains(QStringLiteral("Сценарий остановлен пользователем"))) << o.runError.toStdString();
    }
}

TEST(PascalBounds, AScriptThatEndsOnItsOwnIsNotTouchedByTheHook) {
    // A hook that only looks (as the window does before it shows itself) changes nothing.
    Engine e(small());
    e.setSourceName(Source);
    int calls = 0;
    e.setPeriodicHook([&] { ++calls; }, std::chrono::milliseconds(0));
    // 1 + 2 + ... + 1000 = 1000 * 1001 / 2 = 500500
    const Outcome o = run(e, QStringLiteral("var R: variant; i: integer;\nbegin\n  R := 0;\n"
                                            "  for i := 1 to 1000 do R := R + i;\nend."));
    EXPECT_TRUE(o.runError.isEmpty()) << o.runError.toStdString();
    EXPECT_EQ(shown(o.r), QStringLiteral("I:500500"));
    EXPECT_GE(calls, 1); // a thousand rounds pass 256 steps at least once
}

TEST(PascalBounds, TheDefaultCallDepthEndsRecursionWithAMessage) {
    // The program's own limits: a recursion through every kind of statement stops at the cap with
    // a message, not with a crash of the program's stack.
    Engine e;
    e.setSourceName(Source);
    const Outcome o = run(e, QStringLiteral(
                                 "var R: variant;\n"
                                 "function F(n: integer): integer;\nbegin\n"
                                 "  try\n    case n mod 2 of\n      0: if n >= 0 then Result := F(n + 1) * 2;\n"
                                 "      1: while True do begin Result := 1 + F(n + 1); break; end;\n    end;\n"
                                 "  finally\n    R := n;\n  end;\nend;\n"
                                 "begin\n  R := F(0);\nend."));
    EXPECT_TRUE(o.stopped);
    EXPECT_TRUE(o.runError.contains(QStringLiteral("Слишком глубокая вложенность вызовов (больше 200)")))
        << o.runError.toStdString();
}

TEST(PascalBounds, DeepCallsOfDeepExpressionsEndWithAMessageBeforeTheStackRunsOut) {
    // Call depth and nesting are each bounded, but not their product: before, a recursion whose
    // every call sits inside nested parentheses overflowed the stack below the call depth bound.
    RunLimits limits = small();
    limits.callDepth = 10'000'000;
    limits.nesting = 256;
    Engine e(limits);
    e.setSourceName(Source);
    const QString deep =
        QString(100, u'(') + QStringLiteral("F(n + 1)") + QString(100, u')'); // two levels each
    const Outcome o = run(e, QStringLiteral("var R: variant;\nfunction F(n: integer): integer;\nbegin\n"
                                            "  Result := 1 + %1;\nend;\n"
                                            "begin\n  R := F(0);\nend.")
                                 .arg(deep));
    ASSERT_TRUE(o.compileError.isEmpty()) << o.compileError.toStdString();
    EXPECT_TRUE(o.stopped);
    EXPECT_TRUE(o.runError.startsWith(Source + QStringLiteral(", строка 4, позиция ")))
        << o.runError.toStdString();
    EXPECT_TRUE(o.runError.contains(QStringLiteral("сценарию не хватает стека"))) << o.runError.toStdString();
}

TEST(PascalBounds, LongChainsOfOperatorsAreWorkedOutLeftToRight) {
    // A chain is worked out in a loop now: its order, its early end of and/or and its value must
    // stay what the nested form gave.
    const struct {
        const char* what;
        QString source;
        const char* expected;
    } cases[] = {
        // 10 - 1 - 1 - … (30 000 ones) = 10 - 30 000 = -29 990: a right-to-left order would give 10.
        {"subtraction",
         QStringLiteral("var R: variant;\nbegin R := 10%1; end.").arg(QStringLiteral(" - 1").repeated(30000)),
         "I:-29990"},
        // False and (1 div 0 = 0) … stops before the division, and the or that follows still counts.
        {"and stops early",
         QStringLiteral("var R: variant; z: integer;\nbegin z := 0; R := False%1 or True; end.")
             .arg(QStringLiteral(" and (1 div z = 0)").repeated(20000)),
         "B:True"},
        // 'a' + 'b' + 'b' …: the first term stays first.
        {"text",
         QStringLiteral("var R: variant;\nbegin R := 'a'%1; end.").arg(QStringLiteral(" + 'b'").repeated(3)),
         "S:abbb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e(small());
        const Outcome o = run(e, c.source);
        EXPECT_TRUE(o.compileError.isEmpty()) << o.compileError.toStdString();
        EXPECT_TRUE(o.runError.isEmpty()) << o.runError.toStdString();
        EXPECT_EQ(shown(o.r).toStdString(), c.expected);
    }
}

// Without it an array of records written element by element took memory the run never counted.
TEST(PascalBounds, RecordsCountAgainstTheMemoryCap) {
    RunLimits limits = small();
    limits.memoryBytes = 8u * 1024 * 1024;
    const Outcome o = run(QStringLiteral("type TCut = record A, B, C, D: integer; end;\n"
                                         "var R: variant; a: array of TCut; i: integer;\n"
                                         "begin SetLength(a, 100000); for i := 0 to 99999 do a[i].A := i; end."),
                          limits);
    EXPECT_TRUE(o.stopped);
    EXPECT_TRUE(o.runError.contains(QStringLiteral("памяти"))) << o.runError.toStdString();
}
