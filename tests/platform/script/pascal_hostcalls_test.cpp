// Without these, a report template's handlers could not be called after its script ran, a handler
// declared with fewer parameters than its host passes would crash the run, and the host's class
// names in a handler's parameters would not compile.
#include "platform/script/pascalengine.h"

#include <gtest/gtest.h>

using namespace script::pascal;

TEST(PascalHostCalls, HandlersAreCalledByNameAfterTheRunAndKeepTheGlobals) {
    Engine e;
    e.addType(QStringLiteral("TfrxComponent"));
    ASSERT_FALSE(e.compile(QStringLiteral(R"(
var Total: Integer;
procedure RowOnBeforePrint(Sender: TfrxComponent);
begin
  Total := Total + 5;
end;
procedure NoArguments;
begin
  Total := Total * 2;
end;
function Twice(X: Integer): Integer;
begin
  Result := X * 2;
end;
begin
  Total := 1;
end.)")));
    e.run();
    // The main block set 1; the handler adds 5 twice, the other doubles: (1 + 5 + 5) * 2 = 22.
    e.call(QStringLiteral("rowonbeforeprint"), {Variant(QStringLiteral("sender"))});
    e.call(QStringLiteral("RowOnBeforePrint"), {});
    e.call(QStringLiteral("NoArguments"), {Variant(1LL), Variant(2LL)});
    EXPECT_EQ(e.variable(QStringLiteral("Total")).toInteger(), 22);
    EXPECT_EQ(e.call(QStringLiteral("Twice"), {Variant(21LL)}).toInteger(), 42);
    EXPECT_TRUE(e.hasRoutine(QStringLiteral("twice")));
    EXPECT_FALSE(e.hasRoutine(QStringLiteral("Missing")));
    const QStringList names = e.declaredNames();
    for (const char* n : {"Total", "RowOnBeforePrint", "NoArguments", "Twice"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(n), Qt::CaseInsensitive)) << n;
}

TEST(PascalHostCalls, AFailingOrMissingHandlerRaisesWithItsPlace) {
    Engine e;
    e.setSourceName(QStringLiteral("Сценарий шаблона offer"));
    ASSERT_FALSE(e.compile(QStringLiteral("procedure Bad;\nbegin\n  StrToInt('x');\nend;\nbegin\nend.")));
    e.run();
    try {
        e.call(QStringLiteral("Bad"), {});
        ADD_FAILURE() << "no error";
    } catch (const EScriptFailure& f) {
        EXPECT_TRUE(f.message().startsWith(QStringLiteral("Сценарий шаблона offer, строка 3"))) << f.what();
    }
    EXPECT_THROW(e.call(QStringLiteral("Missing"), {}), EScriptFailure);
}

// Without it, a quicker member-name check could take "Cell" for "Cells" or miss "cElLs".
TEST(PascalHostCalls, MemberNamesMatchWithoutRegardToCase) {
    const struct {
        const char16_t* name;
        const char* member;
        bool same;
    } cases[] = {
        {u"Cells", "Cells", true},      {u"cElLs", "Cells", true},  {u"CELLS", "Cells", true},
        {u"Cell", "Cells", false},      {u"Cellz", "Cells", false}, {u"", "Cells", false},
        {u"", "", true},                {u"Font_1", "FONT_1", true}, {u"Font[1", "Font{1", false},
        {u"Ячейки", "Cells", false},    {u"\u212Aey", "Key", true}, // the Kelvin sign folds to "k"
        {u"Ce\u0131ls", "Cells", false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString() + " / " + c.member);
        EXPECT_EQ(isMember(name, c.member), c.same);
        EXPECT_EQ(isMember(name, c.member), name.compare(QLatin1String(c.member), Qt::CaseInsensitive) == 0);
    }
}
