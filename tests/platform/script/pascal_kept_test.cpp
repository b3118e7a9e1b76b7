// A script run once per batch is compiled once: the next engine that compiles the same text with
// the same names takes the kept program, given its own functions and objects. Each case checks
// that what such an engine runs is what a new compile would run.
#include "pascalsupport.h"

#include <gtest/gtest.h>
#include <memory>

using namespace pascaltest;

namespace {

// The texts carry a mark of their own test, so that programs kept by other tests of the binary
// never meet these.
const QString Sum = QStringLiteral("// kept: sum\n"
                                   "var R: variant; S: string; N: integer; i: integer;\n"
                                   "begin\n"
                                   "  R := 0; S := '';\n"
                                   "  for i := 1 to N do begin\n"
                                   "    R := R + i;\n"
                                   "    S := S + IntToStr(i) + ';';\n"
                                   "  end;\n"
                                   "end.");

struct Kept {
    QString compileError;
    QString runError;
    bool reused = false;
    Variant r;
    Variant s;
};

// One engine: registrations, compile, the inputs, run; the engine is gone when this returns.
Kept runOnce(const QString& text, const std::function<void(Engine&)>& setUp,
             const std::vector<std::pair<QString, Variant>>& inputs = {}) {
    Engine e;
    e.setDecimalSeparator(u'.');
    if (setUp)
        setUp(e);
    Kept out;
    if (const auto error = e.compile(text)) {
        out.compileError = *error;
        out.reused = e.reusedProgram();
        return out;
    }
    out.reused = e.reusedProgram();
    for (const auto& [name, value] : inputs)
        e.setVariable(name, value);
    try {
        e.run();
    } catch (const EScriptFailure& f) {
        out.runError = f.message();
    }
    out.r = e.variable(QStringLiteral("R"));
    out.s = e.variable(QStringLiteral("S"));
    return out;
}

TEST(PascalKept, TheSameTextRunsRightWithOtherInputs) {
    // N = 4: R = 1+2+3+4 = 10, S = "1;2;3;4;"; N = 6: R = 10+5+6 = 21; N = 0: the loop does not run.
    const Kept first = runOnce(Sum, {}, {{QStringLiteral("N"), 4LL}});
    ASSERT_TRUE(first.compileError.isEmpty()) << first.compileError.toStdString();
    EXPECT_EQ(shown(first.r), QStringLiteral("I:10"));
    EXPECT_EQ(shown(first.s), QStringLiteral("S:1;2;3;4;"));
    const Kept second = runOnce(Sum, {}, {{QStringLiteral("N"), 6LL}});
    EXPECT_TRUE(second.reused);
    EXPECT_EQ(shown(second.r), QStringLiteral("I:21"));
    EXPECT_EQ(shown(second.s), QStringLiteral("S:1;2;3;4;5;6;"));
    const Kept third = runOnce(Sum, {}, {{QStringLiteral("N"), 0LL}});
    EXPECT_TRUE(third.reused);
    EXPECT_EQ(shown(third.r), QStringLiteral("I:0"));
    EXPECT_EQ(shown(third.s), QStringLiteral("S:"));
}

TEST(PascalKept, TwoEnginesAliveAtOnceEachHaveTheirOwn) {
    // The kept program serves one engine at a time: the second, compiled while the first is
    // still there, gets a program of its own, and the two runs do not mix.
    const QString text = QStringLiteral("// kept: two at once\nvar R, N: integer;\nbegin R := N * 3; end.");
    runOnce(text, {}); // kept for the engines below
    Engine a, b;
    ASSERT_FALSE(a.compile(text).has_value());
    ASSERT_FALSE(b.compile(text).has_value());
    EXPECT_TRUE(a.reusedProgram());
    EXPECT_FALSE(b.reusedProgram());
    a.setVariable(QStringLiteral("N"), 2LL);
    b.setVariable(QStringLiteral("N"), 5LL);
    a.run();
    b.run();
    EXPECT_EQ(shown(a.variable(QStringLiteral("R"))), QStringLiteral("I:6"));  // 2 * 3
    EXPECT_EQ(shown(b.variable(QStringLiteral("R"))), QStringLiteral("I:15")); // 5 * 3
}

TEST(PascalKept, AnEditedTextGivesTheNewBehaviour) {
    // One character changed: 2 * 3 = 6, then 2 * 4 = 8; the first text again is 6.
    const QString before = QStringLiteral("// kept: edited\nvar R: variant;\nbegin R := 2 * 3; end.");
    const QString after = QStringLiteral("// kept: edited\nvar R: variant;\nbegin R := 2 * 4; end.");
    EXPECT_EQ(shown(runOnce(before, {}).r), QStringLiteral("I:6"));
    const Kept edited = runOnce(after, {});
    EXPECT_FALSE(edited.reused);
    EXPECT_EQ(shown(edited.r), QStringLiteral("I:8"));
    const Kept again = runOnce(before, {});
    EXPECT_TRUE(again.reused);
    EXPECT_EQ(shown(again.r), QStringLiteral("I:6"));
}

// An object of the program whose one member gives a number of its own.
struct Counter : HostObject {
    long long value;
    explicit Counter(long long v) : value(v) {}
    QString className() const override { return QStringLiteral("Counter"); }
    bool hasMember(const QString& n) const override { return isMember(n, "Value"); }
    Variant get(const QString&, const Variants&) override { return value; }
    void set(const QString&, const Variants&, const Variant&) override {}
};

TEST(PascalKept, EachEngineRunsItsOwnFunctionsAndObjects) {
    // Same declarations, other bodies and objects: Host(5) = 5 + 1 = 6 with the first engine,
    // 5 * 10 = 50 with the second; Obj.Value is 7 and then 9. R = Host(5) + Obj.Value:
    // 6 + 7 = 13, then 50 + 9 = 59.
    const QString text =
        QStringLiteral("// kept: own functions\nvar R: variant;\nbegin R := Host(5) + Obj.Value; end.");
    const auto withBody = [](long long add, long long times, long long value) {
        return [=](Engine& e) {
            ASSERT_FALSE(e.declare(QStringLiteral("function Host(x: integer): integer;"), [=](CallContext&,
                                                                                              Variants& a) {
                              return Variant(a[0].toInteger() * times + add);
                          }).has_value());
            e.addObject(QStringLiteral("Obj"), std::make_shared<Counter>(value));
        };
    };
    const Kept first = runOnce(text, withBody(1, 1, 7));
    ASSERT_TRUE(first.compileError.isEmpty()) << first.compileError.toStdString();
    EXPECT_EQ(shown(first.r), QStringLiteral("I:13"));
    const Kept second = runOnce(text, withBody(0, 10, 9));
    EXPECT_TRUE(second.reused);
    EXPECT_EQ(shown(second.r), QStringLiteral("I:59"));
}

TEST(PascalKept, OtherNamesAreNeverServedAStaleProgram) {
    const QString text =
        QStringLiteral("// kept: other names\nvar R: variant;\nbegin R := Host(5) * Rate; end.");
    const auto host = [](const char* declaration, long long rate) {
        return [=](Engine& e) {
            ASSERT_FALSE(e.declare(QString::fromUtf8(declaration), [](CallContext&, Variants& a) {
                              return Variant(a[0].toInteger() + (a.size() > 1 ? a[1].toInteger() : 0));
                          }).has_value());
            e.addConstant(QStringLiteral("Rate"), rate);
        };
    };
    // Host(5) = 5, Rate 2: 5 * 2 = 10.
    const Kept first = runOnce(text, host("function Host(x: integer): integer;", 2));
    EXPECT_EQ(shown(first.r), QStringLiteral("I:10"));
    // Rate 3: 5 * 3 = 15, compiled again (a constant's value may be worked into the program).
    const Kept rate = runOnce(text, host("function Host(x: integer): integer;", 3));
    EXPECT_FALSE(rate.reused);
    EXPECT_EQ(shown(rate.r), QStringLiteral("I:15"));
    // Host takes two parameters now: the call of one is the compile error a new compile gives.
    const Kept arity = runOnce(text, host("function Host(x, y: integer): integer;", 2));
    EXPECT_FALSE(arity.reused);
    EXPECT_TRUE(arity.compileError.contains(QStringLiteral("Неверное число параметров при вызове Host")))
        << arity.compileError.toStdString();
    // Host's parameter is a var one now: 5 cannot be given for it.
    const Kept var = runOnce(text, host("function Host(var x: integer): integer;", 2));
    EXPECT_TRUE(var.compileError.contains(QStringLiteral("должен быть переменной")))
        << var.compileError.toStdString();
    // No Host at all.
    const Kept none = runOnce(text, [](Engine& e) { e.addConstant(QStringLiteral("Rate"), 2LL); });
    EXPECT_TRUE(none.compileError.contains(QStringLiteral("Неизвестный идентификатор: Host")))
        << none.compileError.toStdString();
    // Rate an object now: the product fails at run time, as in a new compile.
    const Kept object = runOnce(text, [](Engine& e) {
        ASSERT_FALSE(
            e.declare(QStringLiteral("function Host(x: integer): integer;"), [](CallContext&, Variants& a) {
                 return a[0];
             }).has_value());
        e.addObject(QStringLiteral("Rate"), std::make_shared<Counter>(1));
    });
    EXPECT_FALSE(object.reused);
    EXPECT_FALSE(object.runError.isEmpty());
    // The first names once more: the kept program, 5 * 2 = 10.
    const Kept back = runOnce(text, host("function Host(x: integer): integer;", 2));
    EXPECT_TRUE(back.reused);
    EXPECT_EQ(shown(back.r), QStringLiteral("I:10"));
}

TEST(PascalKept, AnObjectThatLostAMemberIsAskedAgain) {
    // The compiler refuses a member an object that knows all its members does not have. An
    // object of the same class without "Value" must give that error, not the kept program.
    struct Closed : Counter {
        bool withValue;
        Closed(long long v, bool with) : Counter(v), withValue(with) {}
        bool hasMember(const QString& n) const override { return withValue && isMember(n, "Value"); }
        bool knowsAllMembers() const override { return true; }
    };
    const QString text = QStringLiteral("// kept: members\nvar R: variant;\nbegin R := Obj.Value; end.");
    const Kept first = runOnce(
        text, [](Engine& e) { e.addObject(QStringLiteral("Obj"), std::make_shared<Closed>(4, true)); });
    EXPECT_EQ(shown(first.r), QStringLiteral("I:4"));
    const Kept without = runOnce(
        text, [](Engine& e) { e.addObject(QStringLiteral("Obj"), std::make_shared<Closed>(4, false)); });
    EXPECT_FALSE(without.reused);
    EXPECT_TRUE(without.compileError.contains(QStringLiteral("У Counter нет свойства или метода Value")))
        << without.compileError.toStdString();
}

TEST(PascalKept, ARunThatFailedHalfWayLeavesTheProgramAsNew) {
    // Fail = 3 stops the loop at i = 3 with a division by zero (10 div (3 - 3)), after R = 1 + 2 = 3
    // and S = "1;2;"; the next run, Fail = 0, goes through: R = 1+2+3+4 = 10, S = "1;2;3;4;", and
    // 10 div (i - 0) adds nothing. A failing run again gives the same message.
    const QString text = QStringLiteral("// kept: half way\n"
                                        "var R: variant; S: string; Fail, i, k: integer;\n"
                                        "begin\n"
                                        "  R := 0; S := '';\n"
                                        "  for i := 1 to 4 do begin\n"
                                        "    if i = Fail then k := 10 div (i - Fail);\n"
                                        "    R := R + i;\n"
                                        "    S := S + IntToStr(i) + ';';\n"
                                        "  end;\n"
                                        "end.");
    const Kept failed = runOnce(text, {}, {{QStringLiteral("Fail"), 3LL}});
    ASSERT_TRUE(failed.compileError.isEmpty()) << failed.compileError.toStdString();
    EXPECT_TRUE(failed.runError.contains(QStringLiteral("строка 6"))) << failed.runError.toStdString();
    EXPECT_EQ(shown(failed.r), QStringLiteral("I:3"));
    EXPECT_EQ(shown(failed.s), QStringLiteral("S:1;2;"));
    const Kept whole = runOnce(text, {}, {{QStringLiteral("Fail"), 0LL}});
    EXPECT_TRUE(whole.reused);
    EXPECT_TRUE(whole.runError.isEmpty()) << whole.runError.toStdString();
    EXPECT_EQ(shown(whole.r), QStringLiteral("I:10"));
    EXPECT_EQ(shown(whole.s), QStringLiteral("S:1;2;3;4;"));
    const Kept again = runOnce(text, {}, {{QStringLiteral("Fail"), 3LL}});
    EXPECT_TRUE(again.reused);
    EXPECT_EQ(again.runError, failed.runError);
    EXPECT_EQ(shown(again.r), QStringLiteral("I:3"));
}

TEST(PascalKept, ACompileErrorIsToldEveryTime) {
    // "R := 2 +;" at line 3: the same message from every engine, none of them given a program.
    const QString text = QStringLiteral("// kept: error\nvar R: variant;\nbegin R := 2 +; end.");
    const Kept first = runOnce(text, {});
    ASSERT_FALSE(first.compileError.isEmpty());
    EXPECT_TRUE(first.compileError.contains(QStringLiteral("строка 3"))) << first.compileError.toStdString();
    for (int i = 0; i < 3; ++i) {
        const Kept again = runOnce(text, {});
        EXPECT_EQ(again.compileError, first.compileError);
        EXPECT_FALSE(again.reused);
    }
}

TEST(PascalKept, AConstantWorkedOutOfAnObjectIsCompiledEachTime) {
    // "const C = Obj.Value" is worked out while compiling: 4 with the first object, 8 with the
    // second; R = C * 2 = 8, then 16.
    const QString text =
        QStringLiteral("// kept: const\nconst C = Obj.Value;\nvar R: variant;\nbegin R := C * 2; end.");
    const auto withObject = [](long long v) {
        return [=](Engine& e) { e.addObject(QStringLiteral("Obj"), std::make_shared<Counter>(v)); };
    };
    const Kept first = runOnce(text, withObject(4));
    if (!first.compileError.isEmpty())
        GTEST_SKIP() << "the dialect has no such constants: " << first.compileError.toStdString();
    EXPECT_EQ(shown(first.r), QStringLiteral("I:8"));
    const Kept second = runOnce(text, withObject(8));
    EXPECT_FALSE(second.reused);
    EXPECT_EQ(shown(second.r), QStringLiteral("I:16"));
}

TEST(PascalKept, PlainConstantsWorkedOutWhileCompilingStayRightInAKeptProgram) {
    // The engine's Rate and the library's True and Pi are read in constant expressions: a
    // constant, a typed constant, a variable's starting value and a case label. Their trees are
    // gone once compiled; the engine that keeps the program and the next one that takes it must
    // not touch them. Rate 3: C = 3 * 2 = 6, D = 6 + 1 = 7, V = 3, case 3 matches: R = 6 + 7 + 3 +
    // 100 = 116, Flag true, Round(Pi * 100) = 314. Rate 5 is a program of its own, kept beside
    // the first: C = 10, D = 11, V = 5, case 5 matches: R = 10 + 11 + 5 + 100 = 126.
    const QString text = QStringLiteral("// kept: plain constants\n"
                                        "const C = Rate * 2; Flag = True; P = Pi;\n"
                                        "  D: integer = Rate * 2 + 1;\n"
                                        "var R, S: variant; V: integer = Rate; i: integer;\n"
                                        "begin\n"
                                        "  R := C + D + V;\n"
                                        "  case V of Rate: R := R + 100; else R := R - 100; end;\n"
                                        "  if Flag then S := Round(P * 100) else S := 0;\n"
                                        "end.");
    const auto rate = [](long long r) {
        return [=](Engine& e) { e.addConstant(QStringLiteral("Rate"), r); };
    };
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Kept three = runOnce(text, rate(3));
        ASSERT_TRUE(three.compileError.isEmpty()) << three.compileError.toStdString();
        EXPECT_EQ(three.reused, round > 0);
        EXPECT_TRUE(three.runError.isEmpty()) << three.runError.toStdString();
        EXPECT_EQ(shown(three.r), QStringLiteral("I:116"));
        EXPECT_EQ(shown(three.s), QStringLiteral("I:314"));
        const Kept five = runOnce(text, rate(5));
        EXPECT_EQ(five.reused, round > 0); // kept beside the first
        EXPECT_EQ(shown(five.r), QStringLiteral("I:126"));
    }
}

} // namespace

TEST(PascalKept, SharedNamesTakeTheirPlaceInTheOrderTheyAreAdded) {
    // A table of names made once and shared by engines: without the order kept, a constant of the
    // table would hide the engine's own name added after it (or stay hidden by one added before),
    // and a kept program would be given another engine's value.
    const QString text = QStringLiteral("// kept: shared names\n"
                                        "var R: variant; S: string;\n"
                                        "begin\n"
                                        "  R := kFirst * 100 + kSecond;\n"
                                        "  S := IntToStr(kThird);\n"
                                        "end.");
    auto table = [](long long first, long long second, long long third) {
        auto names = std::make_shared<SystemNames::Map>();
        for (const auto& [key, value] :
             {std::pair<const char*, long long>{"kfirst", first}, {"ksecond", second}, {"kthird", third}}) {
            SystemSymbol s;
            s.kind = SystemSymbol::Kind::Constant;
            s.value = Variant(value);
            (*names)[QString::fromLatin1(key)] = s;
        }
        return std::shared_ptr<const SystemNames::Map>(std::move(names));
    };
    // Made for the program's life, as shared tables are: a kept program knows their entries by
    // their place in memory.
    static const auto shared = table(1, 2, 3);
    // kFirst of the table replaces the engine's 9 added before it; kSecond added after the table
    // replaces the table's 2: R = 1 × 100 + 7 = 107, S = "3".
    auto setUp = [](Engine& e) {
        e.addConstant(QStringLiteral("kFirst"), 9LL);
        e.addSharedNames(shared);
        e.addConstant(QStringLiteral("kSecond"), 7LL);
    };
    const Kept first = runOnce(text, setUp);
    ASSERT_TRUE(first.compileError.isEmpty()) << first.compileError.toStdString();
    EXPECT_EQ(first.r.toInteger(), 107);
    EXPECT_EQ(first.s.toString(), QStringLiteral("3"));
    // The same names again: the kept program, the same figures.
    const Kept again = runOnce(text, setUp);
    EXPECT_TRUE(again.reused);
    EXPECT_EQ(again.r.toInteger(), 107);
    EXPECT_EQ(again.s.toString(), QStringLiteral("3"));
    // Another table of the same names with 4, 5, 6: R = 4 × 100 + 7 = 407, S = "6".
    static const auto other = table(4, 5, 6);
    const Kept changed = runOnce(text, [](Engine& e) {
        e.addConstant(QStringLiteral("kFirst"), 9LL);
        e.addSharedNames(other);
        e.addConstant(QStringLiteral("kSecond"), 7LL);
    });
    ASSERT_TRUE(changed.compileError.isEmpty()) << changed.compileError.toStdString();
    EXPECT_EQ(changed.r.toInteger(), 407);
    EXPECT_EQ(changed.s.toString(), QStringLiteral("6"));
}
