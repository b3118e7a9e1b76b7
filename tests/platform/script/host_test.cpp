// Without these, a stored script could hang the program, eat its memory, reach files through io/os,
// or lose the variables the program passes in and reads back.
#include "platform/script/host.h"

#include <gtest/gtest.h>

using namespace script;

namespace {

Limits smallLimits() {
    Limits l;
    l.instructions = 5'000'000;
    l.memoryBytes = 16u * 1024 * 1024;
    return l;
}

void runText(Host& host, const char* code) {
    const auto error = host.compile(QString::fromUtf8(code));
    ASSERT_FALSE(error.has_value()) << error->toStdString();
    host.run();
}

} // namespace

TEST(ScriptHost, VariablesGoInAndComeBackIncludingTablesFromMinusOne) {
    Host host;
    Value rc;
    rc.set(-1, 1, 77); // construction id of row 1, as the callers index it
    rc.set(1, 3, QStringLiteral("4-16-4"));
    rc.set(0, 0, 2.5);
    host.setVariable(QStringLiteral("RC"), rc);
    host.setVariable(QStringLiteral("FDIR"), QStringLiteral("/work/"));
    host.setVariable(QStringLiteral("QP"), 3);
    runText(host, R"(
        out = {}
        out[-1] = RC[-1][1] + QP
        out[0] = RC[1][3] .. "|" .. FDIR
        half = RC[0][0] / 2
        flag = true
        i = 7
    )");
    const Value out = host.variable(QStringLiteral("out"));
    EXPECT_EQ(out.at(-1).toInteger(), 80);
    EXPECT_EQ(out.at(0).toString(), QStringLiteral("4-16-4|/work/"));
    EXPECT_DOUBLE_EQ(host.variable(QStringLiteral("half")).toDouble(), 1.25);
    EXPECT_TRUE(host.variable(QStringLiteral("flag")).toBool());
    EXPECT_TRUE(host.variable(QStringLiteral("i")).isInteger());
    EXPECT_TRUE(host.variable(QStringLiteral("unset")).isNil());
}

TEST(ScriptHost, RunawayLoopIsStoppedEvenThroughPcall) {
    const char* loops[] = {
        "while true do end",
        "while true do pcall(function() while true do end end) end",
        "local function f() return f() end f()",
    };
    for (const char* code : loops) {
        SCOPED_TRACE(code);
        Host host(smallLimits());
        ASSERT_FALSE(host.compile(QString::fromUtf8(code)));
        EXPECT_THROW(host.run(), EScriptError);
    }
}

TEST(ScriptHost, MemoryBombIsStoppedWithAMessage) {
    const char* bombs[] = {
        "local t = {} for i = 1, 1e9 do t[i] = i end",
        "local s = 'x' while true do s = s .. s end",
        "local ok = true while ok do ok = pcall(string.rep, 'x', 1e9) end",
    };
    for (const char* code : bombs) {
        SCOPED_TRACE(code);
        Host host(smallLimits());
        ASSERT_FALSE(host.compile(QString::fromUtf8(code)));
        try {
            host.run();
            ADD_FAILURE() << "the script was not stopped";
        } catch (const EScriptError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

TEST(ScriptHost, FileAndSystemLibrariesAreAbsent) {
    Host host;
    runText(host, R"(
        absent = (io == nil) and (os == nil) and (package == nil) and (debug == nil)
            and (require == nil) and (load == nil) and (loadfile == nil) and (dofile == nil)
            and (string.dump == nil)
        present = string.format("%d", 5) .. table.concat({1, 2}, ",") .. math.floor(2.7)
    )");
    EXPECT_TRUE(host.variable(QStringLiteral("absent")).toBool());
    EXPECT_EQ(host.variable(QStringLiteral("present")).toString(), QStringLiteral("51,22"));
}

TEST(ScriptHost, SyntaxErrorNamesTheLineAndNothingRuns) {
    Host host;
    const auto error = host.compile(QStringLiteral("x = 1\nif then\n"), QStringLiteral("getfno"));
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("getfno:2"))) << error->toStdString();
    EXPECT_THROW(host.run(), EScriptError);
    EXPECT_TRUE(host.variable(QStringLiteral("x")).isNil());
}

TEST(ScriptHost, HostFunctionsReceiveArgumentsAndTheirErrorsReachTheScript) {
    Host host;
    host.registerFunction(QStringLiteral("Twice"), [](const Values& a) -> Values {
        return {argument(a, 0, "Twice").toDouble() * 2, QStringLiteral("ok")};
    });
    host.registerFunction(QStringLiteral("Fail"), [](const Values&) -> Values {
        throw EScriptError(QStringLiteral("Файл не найден"));
    });
    runText(host, R"(
        a, b = Twice(21)
        ok, msg = pcall(Fail)
    )");
    EXPECT_DOUBLE_EQ(host.variable(QStringLiteral("a")).toDouble(), 42);
    EXPECT_EQ(host.variable(QStringLiteral("b")).toString(), QStringLiteral("ok"));
    EXPECT_FALSE(host.variable(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(host.variable(QStringLiteral("msg")).toString().contains(QStringLiteral("Файл не найден")));

    Host second;
    second.registerFunction(QStringLiteral("Fail"), [](const Values&) -> Values {
        throw EScriptError(QStringLiteral("Файл не найден"));
    });
    ASSERT_FALSE(second.compile(QStringLiteral("Fail()")));
    try {
        second.run();
        ADD_FAILURE();
    } catch (const EScriptError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Файл не найден")));
    }
}

namespace {
class Counter : public Object {
public:
    int n = 0;
    QString typeName() const override { return QStringLiteral("Counter"); }
    Values call(const QString& method, const Values& args) override {
        if (method == u"Add") {
            n += int(argument(args, 0, "Add").toInteger());
            return {n};
        }
        throw EScriptError(QStringLiteral("Нет метода ") + method);
    }
};
} // namespace

TEST(ScriptHost, ObjectsTakeMethodCalls) {
    auto counter = std::make_shared<Counter>();
    Host host;
    host.setVariable(QStringLiteral("c"), Value(std::shared_ptr<Object>(counter)));
    runText(host, "c:Add(2) r = c:Add(3) ok = pcall(function() c:Nope() end)");
    EXPECT_EQ(counter->n, 5);
    EXPECT_EQ(host.variable(QStringLiteral("r")).toInteger(), 5);
    EXPECT_FALSE(host.variable(QStringLiteral("ok")).toBool());
}

TEST(ScriptHost, SelfReferencingTableIsRefusedOnReadBack) {
    Host host;
    runText(host, "t = {} t.self = t");
    EXPECT_THROW(host.variable(QStringLiteral("t")), EScriptError);
}
