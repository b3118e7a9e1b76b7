// Without these, a stored script could hang the program, eat its memory, reach files through io/os,
// or lose the variables the program passes in and reads back.
#include "platform/script/host.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace script;

namespace {

// Keeps both caps small so that a script which never ends is cut off quickly. Fields not set here
// keep the defaults of Limits; the pattern test sets the time limit itself.
Limits smallLimits() {
    Limits l;
    l.instructions = 5'000'000;
    l.memoryBytes = 16u * 1024 * 1024;
    return l;
}

// For scripts expected to compile and finish. ASSERT_FALSE leaves only this helper, so after a
// compile error the calling test goes on and reads variables that no script has set.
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
    // Each result mixes a value from the program with one from the script: 77 + 3 gives 80, the
    // two texts join around "|", and 2.5 / 2 gives 1.25.
    runText(host, R"(
        out = {}
        out[-1] = RC[-1][1] + QP
        out[0] = RC[1][3] .. "|" .. FDIR
        half = RC[0][0] / 2
        flag = true
        i = 7
    )");
    // Keys -1 and 0 lie outside the sequence that # and ipairs cover, so a read-back that walked
    // only from 1 upwards would lose both entries.
    const Value out = host.variable(QStringLiteral("out"));
    EXPECT_EQ(out.at(-1).toInteger(), 80);
    EXPECT_EQ(out.at(0).toString(), QStringLiteral("4-16-4|/work/"));
    EXPECT_DOUBLE_EQ(host.variable(QStringLiteral("half")).toDouble(), 1.25);
    EXPECT_TRUE(host.variable(QStringLiteral("flag")).toBool());
    // Lua keeps whole and fractional numbers apart, and 7 has to come back as a whole number
    // instead of turning into a double.
    EXPECT_TRUE(host.variable(QStringLiteral("i")).isInteger());
    EXPECT_TRUE(host.variable(QStringLiteral("unset")).isNil());
}

TEST(ScriptHost, RunawayLoopIsStoppedEvenThroughPcall) {
    // The second loop catches errors and starts again, so a stop that pcall could swallow would
    // never end it. The third is a tail call: it uses no stack, so no stack overflow would end it
    // either.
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
    // The doubling string reaches 16,777,216 characters after 24 rounds, using very few
    // instructions. The last script asks for 1e9 bytes at once; if pcall could catch that failure,
    // ok would become false, the loop would end normally and the test would fail.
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
            // Any message will do; the check does not tell which cap stopped the script.
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

TEST(ScriptHost, FileAndSystemLibrariesAreAbsent) {
    Host host;
    // One library left in place turns the whole chain false, without telling which. The second
    // value shows that the harmless libraries still work: "5", "1,2" and 2 join to "51,22".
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
    // The second argument is the name under which the error reports the text. The fault is on the
    // second line, hence "getfno:2".
    const auto error = host.compile(QStringLiteral("x = 1\nif then\n"), QStringLiteral("getfno"));
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("getfno:2"))) << error->toStdString();
    // Running after a failed compile throws. The valid first line has no effect either, because
    // the text is compiled as a whole before any of it runs, so x stays nil.
    EXPECT_THROW(host.run(), EScriptError);
    EXPECT_TRUE(host.variable(QStringLiteral("x")).isNil());
}

TEST(ScriptHost, HostFunctionsReceiveArgumentsAndTheirErrorsReachTheScript) {
    Host host;
    // Arguments count from 0, and the returned list becomes the call's multiple results: Twice(21)
    // puts 42 into a and "ok" into b.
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

    // The same error with no pcall around it: it has to leave run() as EScriptError with its text
    // intact, so that C++ callers see the cause.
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
            // Index 0 is the first argument in the script's brackets; the object before the colon
            // is not part of args. For c:Add(2) it holds 2.
            n += int(argument(args, 0, "Add").toInteger());
            return {n};
        }
        // An unknown method name must throw, since that is what makes pcall return false for
        // c:Nope().
        throw EScriptError(QStringLiteral("Нет метода ") + method);
    }
};
} // namespace

TEST(ScriptHost, ObjectsTakeMethodCalls) {
    // The test keeps its own pointer to the object it hands over, so it can check that the script
    // worked on this very object: n goes from 0 to 2, then to 5.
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
    // The script itself runs without error, as a table may hold itself. The refusal comes from
    // variable(): following t.self leads back to t without end.
    runText(host, "t = {} t.self = t");
    EXPECT_THROW(host.variable(QStringLiteral("t")), EScriptError);
}

TEST(ScriptHost, StopReachesThroughEveryCoroutineAndResumeCannotCatchIt) {
    // Without it a script could run its endless loop inside a coroutine and swallow the stop with
    // coroutine.resume, going on for ever.
    const char* loops[] = {
        "local co = coroutine.create(function() while true do end end) "
        "while true do coroutine.resume(co) co = coroutine.create(function() while true do end end) end",
        "local ok = true while ok do ok = coroutine.resume(coroutine.create(function() while true do end "
        "end)) "
        "ok = true end",
        "local f = coroutine.wrap(function() while true do end end) pcall(f) caught = true",
        "while true do pcall(coroutine.resume, coroutine.create(function() "
        "local s = 'x' while true do s = s .. s end end)) end",
    };
    for (const char* code : loops) {
        SCOPED_TRACE(code);
        Host host(smallLimits());
        ASSERT_FALSE(host.compile(QString::fromUtf8(code)));
        EXPECT_THROW(host.run(), EScriptError);
        // Only the third script sets this variable, right after its pcall. Nil proves that no
        // statement ran once the stop had passed through the coroutine and pcall.
        EXPECT_TRUE(host.variable(QStringLiteral("caught")).isNil());
    }
}

TEST(ScriptHost, InstructionsInsideCoroutinesCount) {
    // Without it the work done in coroutines would not count, and the cap would not hold.
    Host host(smallLimits());
    // Each pass of the loop costs at least one instruction, so 200000 passes set the lower bound.
    // The coroutine is still suspended at its yield when the count is read, so its work must count
    // before it finishes.
    runText(host, R"(
        local co = coroutine.wrap(function() for i = 1, 200000 do end coroutine.yield() end)
        co()
    )");
    EXPECT_GE(host.instructionsUsed(), 200000);
}

TEST(ScriptHost, BacktrackingPatternStopsWithinTheTimeLimit) {
    // Without it a pattern that backtracks for hours holds the program: the string library's
    // matcher runs in C where no instruction count reaches it.
    const char* stuck[] = {
        R"~(string.rep("a", 5000):find(".-.-.-b"))~",
        R"~(local s = string.rep("a", 5000) ok = pcall(string.match, s, "(.-)(.-)(.-)b"))~",
        R"~(for w in string.rep("a", 5000):gmatch(".-.-.-b") do end)~",
        R"~(local r = string.rep("a", 5000):gsub(".-.-.-b", "x"))~",
    };
    for (const char* code : stuck) {
        SCOPED_TRACE(code);
        Limits limits = smallLimits();
        limits.wallClock = std::chrono::milliseconds(500);
        Host host(limits);
        ASSERT_FALSE(host.compile(QString::fromUtf8(code)));
        const auto started = std::chrono::steady_clock::now();
        try {
            host.run();
            ADD_FAILURE() << "the script was not stopped";
        } catch (const EScriptError& e) {
            // The word is Russian for "time" and shows that the time limit ended the run, not the
            // instruction or memory cap.
            EXPECT_TRUE(e.message().contains(QStringLiteral("времени"))) << e.message().toStdString();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        // The second script assigns ok from its pcall, so nil means that pcall did not get to
        // return after the time ran out.
        EXPECT_TRUE(host.variable(QStringLiteral("ok")).isNil());
    }
}

TEST(ScriptHost, PatternFunctionsKeepTheLanguageRules) {
    // Without it the bounded matcher would change what the stored scripts' patterns find.
    struct Case {
        const char* expression;
        const char* expected;
    };
    // The "~" delimiter is needed because the expressions themselves contain )" and would end a
    // plain raw string. Edge cases include a start one past the end, which still matches an empty
    // pattern (4,3), while a start further out gives nil.
    const Case cases[] = {
        {R"~(string.find("hello world", "o w"))~", "5,7"},
        {R"~(string.find("a.b", ".", 1, true))~", "2,2"},
        {R"~(string.find("abc", "b", -1))~", "nil"},
        {R"~(string.find("abc", "", 10))~", "nil"},
        {R"~(string.find("abc", "", 4))~", "4,3"},
        {R"~(string.find("key = value", "(%w+)%s*=%s*(%w+)"))~", "1,11,key,value"},
        {R"~(string.match("  trim  ", "^%s*(.-)%s*$"))~", "trim"},
        {R"~(string.match("2026-12-17", "(%d+)-(%d+)-(%d+)"))~", "2026,12,17"},
        {R"~(string.match("hello", "()ll()"))~", "3,5"},
        {R"~(string.match("THE (quick) fox", "%((%a+)%)"))~", "quick"},
        {R"~(string.match("f(a(b)c)d", "%b()"))~", "(a(b)c)"},
        {R"~(string.match("THE (quick) fox", "%f[%a]%a+%f[%A]", 5))~", "quick"},
        {R"~(string.match("abcabc", "(abc)%1"))~", "abc"},
        {R"~(string.match("x=[1-9]", "[%[]([^%]]+)"))~", "1-9"},
        {R"~(string.match("aaa", "a-b"))~", "nil"},
        {R"~(string.match("aaab", "a*b"))~", "aaab"},
        {R"~(string.match("b", "a?b"))~", "b"},
        {R"~(string.match("end", "d$"))~", "d"},
        {R"~(string.gsub("hello world", "o", "0"))~", "hell0 w0rld,2"},
        {R"~(string.gsub("abc", "%w", "%0%0"))~", "aabbcc,3"},
        {R"~(string.gsub("hello world", "(%w+) (%w+)", "%2 %1"))~", "world hello,1"},
        {R"~(string.gsub("abc", "", "-"))~", "-a-b-c-,4"},
        {R"~(string.gsub("$name is $age", "%$(%w+)", {name = "Ivan", age = 40}))~", "Ivan is 40,2"},
        {R"~(string.gsub("a b c", "%w", function(x) if x == "b" then return false end return x:upper() end))~",
         "A b C,3"},
        {R"~(string.gsub("aaa", "a", "b", 2))~", "bba,2"},
        {R"~(string.gsub("  x", "^%s+", ""))~", "x,1"},
        {R"~(("1,2,,3"):gsub(",", ";"))~", "1;2;;3,3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        Host host;
        // table.pack records the count in r.n, so nil results are kept and show as "nil". Use a
        // single arg() call: patterns such as "(abc)%1" bring their own %1, which a second call
        // would replace.
        const QString code = QStringLiteral("local r = table.pack(%1) local t = {} for i = 1, r.n do "
                                            "t[#t + 1] = tostring(r[i]) end out = table.concat(t, ',')")
                                 .arg(QString::fromUtf8(c.expression));
        ASSERT_FALSE(host.compile(code));
        host.run();
        EXPECT_EQ(host.variable(QStringLiteral("out")).toString(), QString::fromUtf8(c.expected));
    }
    Host words;
    // The third argument of gmatch is the start position: from 4 only "two" is left of "one two".
    // The two bad patterns raise ordinary errors, which, unlike a stop, pcall must still catch.
    runText(words, R"~(
        local t = {}
        for k, v in string.gmatch("a=1, b=2, c=3", "(%w+)=(%w+)") do t[#t + 1] = k .. v end
        for w in string.gmatch("one two", "%a+", 4) do t[#t + 1] = w end
        out = table.concat(t, " ")
        bad = pcall(string.gsub, "x", "x", "%2")
        bad2 = pcall(string.find, "x", "[a")
    )~");
    EXPECT_EQ(words.variable(QStringLiteral("out")).toString(), QStringLiteral("a1 b2 c3 two"));
    EXPECT_FALSE(words.variable(QStringLiteral("bad")).toBool());
    EXPECT_FALSE(words.variable(QStringLiteral("bad2")).toBool());
}

TEST(ScriptHost, MemoryKeptByTheProgramCountsAgainstTheCap) {
    // Without it a script could grow the program's own lists without bound while its own heap
    // stays small.
    Host host(smallLimits());
    host.registerFunction(QStringLiteral("Keep"), [](const Values& a) -> Values {
        // running() gives the host whose script is making this call. The amount is signed, so the
        // program can also report memory it has released.
        Host::running()->accountKeptMemory(std::ptrdiff_t(argument(a, 0, "Keep").toInteger()));
        return {};
    });
    // The first two calls cancel out, and half records that neither was refused. After that,
    // sixteen calls of 1 MB add up to the 16 MB cap, and pcall must not swallow the stop.
    ASSERT_FALSE(host.compile(QStringLiteral("Keep(8 * 1024 * 1024) Keep(-8 * 1024 * 1024) half = true "
                                             "while true do pcall(Keep, 1024 * 1024) end")));
    EXPECT_THROW(host.run(), EScriptError);
    EXPECT_TRUE(host.variable(QStringLiteral("half")).toBool());
    // The pointer is cleared even when run() leaves by an exception, so running() is of use only
    // while a script is being run.
    EXPECT_EQ(Host::running(), nullptr);
}
