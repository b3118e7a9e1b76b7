// Without these, rule groups would expand into wrong quantities, orders, prices or silent garbage on broken
// trees.
#include "calculation/matlistdata.h"
#include "matlisttestdata.h"

#include <gtest/gtest.h>

namespace {

// Keeps the list's own order, so a single comparison checks which items came out, how many there
// are and their sequence.
QStringList names(const MaterialList& list) {
    QStringList out;
    for (const auto& item : list.items())
        out << item.name;
    return out;
}

// Google Test prints std::string readably when a comparison fails. The conversion yields UTF-8,
// the same bytes as the Cyrillic literals it is compared with if this source is stored and
// compiled as UTF-8.
std::string str(const QString& s) {
    return s.toStdString();
}

// Pairs one result list with the call that fills it. Tests that run several requests on the same
// MatListData create a new Request each time, so earlier items do not mix into the list being
// checked.
struct Request {
    MaterialList list;
    // With the default quantity of 1, an item's quantity comes from the links alone. The angles
    // are zero and the last two texts are empty; tests that care about those call GetMatList
    // directly.
    void run(MatListData& dm, const QString& group, const QStringList& params = {}, double qty = 1) {
        dm.GetMatList(list, 10000, group, params, qty, 0, 0, QStringLiteral("0"), QStringLiteral("|"), true,
                      {}, {});
    }
};

} // namespace

// Group names missing from the catalogue are skipped without an exception, and the list keeps the
// item it already held.
TEST(GetMatList, UnknownGroupsAppendNothing) {
    TestCatalogue cat;
    cat.material(1, "Окно", "1");
    MatListData dm(cat.factory());
    MaterialList list;
    list.append().name = "уже было";
    dm.CalcGroupNames = {"VEKA_Окно", "ROTO_Окно"};
    dm._GetMatList(list, 10000, dm.CalcGroupNames, dm.CalcParamLists, dm.CalcParamQty, dm.CalcParamRows,
                   true);
    // count() gives the highest index, not the number of items: 0 means one item and -1 means an
    // empty list. The assertions below rely on this.
    EXPECT_EQ(list.count(), 0);
}

// Follows each catalogue field and call argument into the resulting item. The group is requested
// in lower case although it is stored capitalised, so the lookup has to ignore case for Cyrillic
// too.
TEST(GetMatList, LeafGroupYieldsItselfWithItsPrices) {
    TestCatalogue cat;
    GoodsRow& g = cat.material(7, "Уплотнитель", "2.5", 1000);
    g.GoodP_o5 = 12;
    g.GoodP_IN = 8;
    g.GoodP_i = 999; // a stale stored cost must not be used
    g.Mat_weight = 0.1;
    g.Mat_recyclers = 5;
    g.EDIZM = "м";
    g.matgroup = "Уплотнители";
    g.articul = "U-1";
    g.ZGroup = 3;
    g.ART = 44;
    g.minrec = 0.3;
    MatListData dm(cat.factory());
    Request r;
    // The flag is not an argument of GetMatList. It is placed on row 0 beforehand and has to
    // survive the call and reach the item.
    dm.CalcParamRows[0].flag = "скрыто";
    dm.GetMatList(r.list, 10000, "уплотнитель", {}, 4, 45, 90, "0", "/", true, "11, 12", "П1");
    // ASSERT stops the test here if the list is empty, so the reference below is not taken from a
    // missing element.
    ASSERT_EQ(r.list.count(), 0);
    const matlist& it = r.list[0];
    EXPECT_EQ(str(it.name), "Уплотнитель");
    EXPECT_EQ(str(it.formula), "2.5");
    EXPECT_DOUBLE_EQ(it.amount, 2.5);
    EXPECT_DOUBLE_EQ(it.quantity, 4);
    EXPECT_DOUBLE_EQ(it.divisor, 1000);
    EXPECT_DOUBLE_EQ(it.salePrice, 12);
    EXPECT_DOUBLE_EQ(it.costPrice, 8);
    EXPECT_DOUBLE_EQ(it.weight, 0.1);
    EXPECT_DOUBLE_EQ(it.wastePercentage, 5);
    EXPECT_DOUBLE_EQ(it.angle1, 45);
    EXPECT_DOUBLE_EQ(it.angle2, 90);
    EXPECT_DOUBLE_EQ(it.minimumRemainder, 0.3);
    EXPECT_EQ(str(it.mark), "/");
    EXPECT_EQ(str(it.ids), "11, 12");
    EXPECT_EQ(str(it.positions), "П1");
    EXPECT_EQ(str(it.flag), "скрыто");
    EXPECT_EQ(str(it.unit), "м");
    EXPECT_EQ(str(it.group), "Уплотнители");
    EXPECT_EQ(str(it.article), "U-1");
    EXPECT_EQ(it.materialId, 7);
    EXPECT_EQ(it.ZGroup, 3);
    EXPECT_EQ(it.ART, 44);
    // The 5 percent waste becomes the factor 1.05. The amount 2.5 times the quantity 4 is divided
    // by 1000 and priced at 12, which gives 0.126.
    EXPECT_DOUBLE_EQ(it.value(it.salePrice), 1.05 * 2.5 * 4 / 1000 * 12);
}

// The requested 2 is multiplied by each link on the way down: 2 x 3 x 4 = 24. G and A have an
// empty formula and are not listed, so B is the only item.
TEST(GetMatList, QuantitiesMultiplyAlongThePath) {
    TestCatalogue cat;
    cat.material(1, "G", "", 0);
    cat.material(2, "A", "", 0);
    cat.material(3, "B", "1");
    cat.link(1, 2, 3);
    cat.link(2, 3, 4);
    MatListData dm(cat.factory());
    Request r;
    r.run(dm, "G", {}, 2);
    ASSERT_EQ(r.list.count(), 0);
    EXPECT_EQ(str(r.list[0].name), "B");
    EXPECT_DOUBLE_EQ(r.list[0].quantity, 24);
}

TEST(GetMatList, ItemsComeOutBreadthFirstInTreeOrder) {
    TestCatalogue cat;
    cat.material(1, "G", "1");
    cat.material(2, "C1", "1");
    cat.material(3, "C2", "1");
    cat.material(4, "GC1", "1");
    cat.material(5, "GC2", "1");
    cat.link(1, 2);
    cat.link(1, 3);
    cat.link(3, 5); // the tree is read by parent, so C2's child is still listed after C1's
    cat.link(2, 4);
    MatListData dm(cat.factory());
    Request r;
    r.run(dm, "G");
    EXPECT_EQ(names(r.list), (QStringList{"G", "C1", "C2", "GC1", "GC2"}));
}

// The two conditions meet at 1000 without overlapping, so one child survives for a given H: 800
// keeps the narrow one, 1200 the wide one together with its child.
TEST(GetMatList, FalseConditionPrunesTheSubtree) {
    TestCatalogue cat;
    cat.material(1, "G", "", 0);
    const int p = cat.param(1, "H");
    cat.material(2, "Узкая", "1");
    cat.material(3, "Широкая", "1");
    cat.material(4, "Под широкой", "1");
    cat.link(1, 2, 1, "[H]<1000");
    cat.link(1, 3, 1, "[H]>=1000");
    cat.link(3, 4);
    (void)p;
    MatListData dm(cat.factory());
    Request narrow;
    narrow.run(dm, "G", {"800"});
    EXPECT_EQ(names(narrow.list), (QStringList{"Узкая"}));
    EXPECT_EQ(dm.nodeCount(), 3); // the grandchild was never made
    Request wide;
    wide.run(dm, "G", {"1200"});
    EXPECT_EQ(names(wide.list), (QStringList{"Широкая", "Под широкой"}));
}

// Covers three sources of a child's parameter: an empty link value, an expression on the link, and
// the construction-wide list when the link supplies nothing.
TEST(GetMatList, ParametersFlowFromParentToChild) {
    TestCatalogue cat;
    cat.material(1, "G", "", 0);
    cat.param(1, "W");
    cat.param(1, "H");
    cat.material(2, "Стекло", "[W]*[H]/1000000");
    const int w = cat.param(2, "W");
    const int h = cat.param(2, "H");
    const int l = cat.link(1, 2);
    cat.value(l, w, "");               // empty: inherits the parent's W
    cat.value(l, h, "[H]-100");        // computed from the parent's H
    cat.material(3, "Уголок", "[ZZ]"); // ZZ comes from the construction-wide parameters
    cat.link(1, 3);
    MatListData dm(cat.factory());
    dm.RuleParamNames = {"ZZ"};
    dm.RuleParamValues = {"4"};
    Request r;
    r.run(dm, "G", {"1000", "1100"});
    ASSERT_EQ(r.list.count(), 1);
    // The formula is stored with its parameters already substituted. W is inherited as 1000 and H
    // is 1100 - 100 = 1000, so the amount is 1000 x 1000 / 1000000 = 1.
    EXPECT_EQ(str(r.list[0].formula), "1000*1000/1000000");
    EXPECT_DOUBLE_EQ(r.list[0].amount, 1);
    EXPECT_DOUBLE_EQ(r.list[1].amount, 4);
    // Node 1 is the root, so node 2 is the glass. Its own W and H come first and the
    // construction-wide ZZ is added after them, although its formula does not use ZZ.
    EXPECT_EQ(dm.node(2).paramValues, (QStringList{"1000", "1000", "4"}));
}

// The root has no parent to resolve a reference against, so "[X]" turns into "Y". That alone is
// tolerated; the failure comes when the formula becomes "Y+1" and cannot be calculated.
TEST(GetMatList, RootReferenceGivesYAndFormulaUsingItFails) {
    TestCatalogue cat;
    cat.material(1, "G", "[W]+1");
    cat.param(1, "W");
    RecordingPrompt prompt;
    MatListData withPrompt(cat.factory(), &prompt);
    Request r;
    // EXPECT_THROW would check only the type, and here the text matters too. FAIL() returns from
    // the test when nothing is thrown.
    try {
        r.run(withPrompt, "G", {"[X]"});
        FAIL();
    } catch (const EMathError& e) {
        // The message holds the material name, the formula as written and the formula after
        // substitution.
        EXPECT_EQ(str(e.message()), "Ошибка базы данных!\r\nG [W]+1 Y+1");
    }
    EXPECT_EQ(withPrompt.node(1).paramValues.value(0).toStdString(), "Y");
    EXPECT_EQ(prompt.errors.size(), 1);
    EXPECT_EQ(r.list.count(), -1);
}

// An error part-way does not roll the list back. G is appended before its child divides by zero,
// so a caller that catches the exception still holds a partial list.
TEST(GetMatList, ItemsBeforeAFailureStay) {
    TestCatalogue cat;
    cat.material(1, "G", "1");
    cat.material(2, "Плохой", "1/0");
    cat.link(1, 2);
    MatListData dm(cat.factory());
    Request r;
    EXPECT_THROW(r.run(dm, "G"), EMathError);
    EXPECT_EQ(names(r.list), QStringList{"G"});
}

TEST(GetMatList, MaterialWithoutFormulaIsExpandedButNotListed) {
    TestCatalogue cat;
    // The formula text "99" is present; the 0 in the last argument is what keeps G out of the
    // list. Its child is still reached.
    cat.material(1, "G", "99", 0);
    cat.material(2, "C", "2");
    cat.link(1, 2);
    MatListData dm(cat.factory());
    Request r;
    r.run(dm, "G");
    EXPECT_EQ(names(r.list), QStringList{"C"});
}

// The higher id is added first, so picking the first match in insertion order would fail. The two
// names differ only in case and count as duplicates.
TEST(GetMatList, DuplicatedNameResolvesToTheLowestId) {
    TestCatalogue cat;
    cat.material(20, "Дубль", "2");
    cat.material(10, "ДУБЛЬ", "1");
    MatListData dm(cat.factory());
    Request r;
    r.run(dm, "дубль");
    ASSERT_EQ(r.list.count(), 0);
    EXPECT_EQ(r.list[0].materialId, 10);
}

TEST(GetMatList, SalePriceFromCurrencies) {
    TestCatalogue cat;
    GoodsRow& g = cat.material(1, "G", "1");
    g.GoodP_o5 = 777;
    g.price_1 = 2;
    g.price_group = 2;
    cat.data->prices.viaCurrencies = true;
    // The price of 2 is multiplied by the first value, 10, and by the 1.5 of group B: 2 x 10 x 1.5
    // = 30. The stored 777 must play no part in this mode.
    cat.data->prices.values = {10, 0, 0, 1, 1, 1, 1.5, 1, 1}; // 1601..1609: B is 1607
    MatListData dm(cat.factory());
    Request r;
    r.run(dm, "G");
    EXPECT_DOUBLE_EQ(r.list[0].salePrice, 30);
}

// A parameter's name decides which price its value multiplies. With the value 2, K_INOUT doubles
// both 10 and 4, K_IN only the cost, K_OUT only the sale price, and an ordinary name neither.
TEST(GetMatList, PriceFactorsFromParameters) {
    struct Case {
        const char* param;
        double sale;
        double cost;
    } cases[] = {{"K_INOUT", 20, 8}, {"K_IN", 10, 8}, {"K_OUT", 20, 4}, {"X", 10, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.param);
        TestCatalogue cat;
        GoodsRow& g = cat.material(1, "G", "1");
        g.GoodP_o5 = 10;
        g.GoodP_IN = 4;
        cat.param(1, c.param);
        MatListData dm(cat.factory());
        Request r;
        r.run(dm, "G", {"2"});
        EXPECT_DOUBLE_EQ(r.list[0].salePrice, c.sale);
        EXPECT_DOUBLE_EQ(r.list[0].costPrice, c.cost);
    }
}

// A rule that is false for W = 3500 stops the calculation when warnings are shown, becomes one
// recorded warning in warnings-only mode, and passes silently when they are switched off. In the
// last two modes the item is still listed.
TEST(GetMatList, FalseRuleFailsWarnsOrPassesByMode) {
    struct Case {
        bool show;
        bool warningsOnly;
        bool throws;
        int warnings;
    } cases[] = {{true, false, true, 0}, {true, true, false, 1}, {false, false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.show << c.warningsOnly);
        TestCatalogue cat;
        cat.material(1, "G", "", 0);
        cat.param(1, "W");
        // Without a formula the false rule names the material; the item then needs a formula to pass.
        cat.material(2, "Импост", c.throws ? "" : "1");
        cat.data->goods.back().Mat_rule = "[W]<3000";
        cat.link(1, 2);
        RecordingPrompt prompt;
        MatListData dm(cat.factory(), &prompt);
        dm.Options.ShowCalcWarnings = c.show;
        dm.Options.WarningsOnly = c.warningsOnly;
        dm.RuleParamNames = {"W"};
        dm.RuleParamValues = {"3500"};
        Request r;
        if (c.throws) {
            try {
                r.run(dm, "G", {"3500"});
                FAIL();
            } catch (const EMathError& e) {
                EXPECT_EQ(str(e.message()), "Импост - невозможно изготовление в данной конструкции!");
            }
        } else {
            r.run(dm, "G", {"3500"});
            EXPECT_EQ(r.list.count(), 0);
        }
        EXPECT_EQ(prompt.warnings.size(), c.warnings);
        EXPECT_EQ(prompt.progressHidden, 0);
    }
}

// The formula doubles as the error text when the rule fails, and it comes out in upper case.
// Options are left untouched and no prompt is given, so the defaults already enforce rules.
TEST(GetMatList, FalseRuleMessageIsTheFormulaWhenThereIsOne) {
    TestCatalogue cat;
    cat.material(1, "G", "Слишком широко", 1);
    cat.data->goods.back().Mat_rule = "0";
    MatListData dm(cat.factory());
    Request r;
    try {
        r.run(dm, "G");
        FAIL();
    } catch (const EMathError& e) {
        EXPECT_EQ(str(e.message()), "СЛИШКОМ ШИРОКО");
    }
}

// An unknown parameter makes the condition impossible to evaluate, which is not the same as false:
// the child stays and a warning is recorded.
TEST(GetMatList, ConditionThatCannotBeEvaluatedWarnsAndKeepsTheNode) {
    TestCatalogue cat;
    cat.material(1, "G", "", 0);
    cat.material(2, "C", "1");
    cat.link(1, 2, 1, "[NOPE]>1");
    RecordingPrompt prompt;
    MatListData dm(cat.factory(), &prompt);
    Request r;
    r.run(dm, "G");
    EXPECT_EQ(names(r.list), QStringList{"C"});
    ASSERT_EQ(prompt.warnings.size(), 1);
    // The condition appears twice, before and after substitution. Both are alike here because
    // nothing replaces [NOPE].
    EXPECT_EQ(str(prompt.warnings[0]), "Ошибка в форумле: C - [NOPE]>1 [NOPE]>1");
}

// The loop runs between A and B, below the requested group. The message has to name the group that
// was asked for, not a member of the loop.
TEST(GetMatList, CycleIsAnErrorNamingTheGroup) {
    TestCatalogue cat;
    cat.material(1, "Окно", "", 0);
    cat.material(2, "A", "", 0);
    cat.material(3, "B", "", 0);
    cat.link(1, 2);
    cat.link(2, 3);
    cat.link(3, 2);
    MatListData dm(cat.factory());
    Request r;
    try {
        r.run(dm, "Окно");
        FAIL();
    } catch (const EMathError& e) {
        EXPECT_TRUE(e.message().contains(u"«Окно»")) << str(e.message());
        EXPECT_TRUE(e.message().contains(u"цикл")) << str(e.message());
    }
}

TEST(GetMatList, TreePastTheNodeLimitIsAnErrorNamingTheGroup) {
    TestCatalogue cat;
    cat.material(1, "Большая", "", 0);
    cat.material(2, "Узел", "", 0);
    cat.material(3, "Лист", "", 0);
    // Repeated links are expanded separately, so 260 links grow into 1 + 200 + 200 x 60 = 12201
    // nodes. There is no cycle, only size.
    for (int i = 0; i < 200; ++i)
        cat.link(1, 2);
    for (int i = 0; i < 60; ++i)
        cat.link(2, 3);
    MatListData dm(cat.factory());
    Request r;
    try {
        r.run(dm, "Большая");
        FAIL();
    } catch (const EMathError& e) {
        EXPECT_TRUE(e.message().contains(u"«Большая»")) << str(e.message());
    }
    // The module stays usable.
    Request small;
    // This material has an empty formula and adds nothing to the list. The check is only that the
    // failed expansion left no state behind that makes the next request throw.
    EXPECT_NO_THROW(small.run(dm, "Лист"));
}

TEST(GetMatList, FullListIsAnErrorNamingTheGroup) {
    TestCatalogue cat;
    cat.material(1, "G", "1");
    MatListData dm(cat.factory());
    Request r;
    r.run(dm, "G");
    // The first run filled index 0, so with 0 as the highest allowed index there is no room for a
    // second item. The failed run must leave the first one in place.
    r.list.setMaxIndex(0);
    try {
        dm._GetMatList(r.list, -1, {"G"}, {{}}, {1}, {ttipr{}}, true);
        FAIL();
    } catch (const EMathError& e) {
        EXPECT_TRUE(e.message().contains(u"«G»")) << str(e.message());
    }
    EXPECT_EQ(r.list.count(), 0);
}

// Parameters, quantities and rows are matched to groups by index. The unknown name in the middle
// is skipped but keeps its place, so B reads index 2 and not index 1: 2 x 10 = 20, with quantity 3
// and mark "-".
TEST(GetMatList, SeveralGroupsUseTheirOwnRows) {
    TestCatalogue cat;
    cat.material(1, "A", "[N]");
    cat.param(1, "N");
    cat.material(2, "B", "[N]*10");
    cat.param(2, "N");
    MatListData dm(cat.factory());
    dm.CalcGroupNames = {"A", "нет такой", "B"};
    dm.CalcParamLists[0] = {"1"};
    dm.CalcParamLists[2] = {"2"};
    dm.CalcParamQty[0] = 1;
    dm.CalcParamQty[2] = 3;
    dm.CalcParamRows[2].mark = "-";
    MaterialList list;
    dm._GetMatList(list, 10000, dm.CalcGroupNames, dm.CalcParamLists, dm.CalcParamQty, dm.CalcParamRows,
                   true);
    ASSERT_EQ(list.count(), 1);
    EXPECT_DOUBLE_EQ(list[0].amount, 1);
    EXPECT_DOUBLE_EQ(list[1].amount, 20);
    EXPECT_DOUBLE_EQ(list[1].quantity, 3);
    EXPECT_EQ(str(list[1].mark), "-");
}

// Equal pieces are folded into the first one, which takes the summed quantity and the joined ids.
// The others stay in the list with quantity 0, so the indexes do not shift and a reader has to
// pass over the zeros.
TEST(GroupSpisok, MergesEqualPieces) {
    MaterialList list;
    for (const char* id : {"1", "2", "3"}) {
        matlist& it = list.append();
        it.name = "Рама";
        it.amount = 1200;
        it.quantity = 1;
        it.angle1 = it.angle2 = 45;
        it.ids = id;
    }
    matlist& other = list.append();
    other.name = "Рама";
    // The same name with another amount is a different piece and must keep its own quantity.
    other.amount = 1300;
    other.quantity = 1;
    MatListData::GroupSpisok(list);
    ASSERT_EQ(list.count(), 3);
    EXPECT_DOUBLE_EQ(list[0].quantity, 3);
    EXPECT_EQ(str(list[0].ids), "1, 2, 3");
    EXPECT_DOUBLE_EQ(list[1].quantity, 0);
    EXPECT_DOUBLE_EQ(list[2].quantity, 0);
    EXPECT_DOUBLE_EQ(list[3].quantity, 1);
}

// The construction-wide parameters come in every node of every request: worked out again each time,
// they cost more than the rules themselves. Their values must not change with the saving.
TEST(GetMatList, ParameterTextsAreWorkedOutOncePerSession) {
    TestCatalogue cat;
    cat.material(1, "G", "", 0);
    cat.material(2, "Уголок", "[ZZ]*[K]");
    cat.link(1, 2);
    cat.material(3, "Планка", "[ZZ]+[K]");
    cat.link(1, 3);
    MatListData dm(cat.factory());
    dm.RuleParamNames = {"ZZ", "K", "BAD"};
    dm.RuleParamValues = {"4", "1.5+1", "1/"};
    Request r;
    r.run(dm, "G");
    // Three nodes of three parameters each; the three texts evaluated once: 4, 1.5 + 1 = 2.5 and
    // "1/", which is not a value ("Y").
    ASSERT_EQ(r.list.items().size(), 2u);
    EXPECT_DOUBLE_EQ(r.list[0].amount, 10); // 4 x 2.5
    EXPECT_DOUBLE_EQ(r.list[1].amount, 6.5); // 4 + 2.5
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(dm.node(n).paramValues, (QStringList{"4", "2.5", "Y"})) << n;
    // The counter adds up over the life of the object and is not reset between requests, so the
    // later checks compare differences from this point.
    const long long first = dm.stats().evaluations;

    // A second request evaluates only the two formulas; a changed value is worked out anew.
    Request again;
    again.run(dm, "G");
    EXPECT_EQ(dm.stats().evaluations - first, 2);
    dm.RuleParamValues = {"5", "1.5+1", "1/"};
    Request changed;
    changed.run(dm, "G");
    EXPECT_DOUBLE_EQ(changed.list[0].amount, 12.5); // 5 x 2.5
    // The second request added 2. This one adds 3: the new text "5" and the two formulas. The
    // unchanged "1.5+1" and the invalid "1/" are not evaluated again.
    EXPECT_EQ(dm.stats().evaluations - first, 2 + 3);
}
