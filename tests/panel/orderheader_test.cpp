// The order header: a header lost or altered between the panel, the buffer and the saved order
// prints the wrong customer, number or manager on the documents.
#include "panel/orderheader.h"

#include <gtest/gtest.h>

using namespace panel;

TEST(OrderHeader, KeptAndRestored) {
    OrderHeaderForm f;
    f.assemblers = {{1, QStringLiteral("Иванов")}, {2, QStringLiteral("Петров")}};
    f.dt = QDate(2026, 12, 17);
    f.SpinEdit2 = 125;
    f.Edit2 = QStringLiteral("125-А");
    f.Edit8Key = 7;
    f.td1 = QDate(2026, 12, 30);
    f.edit44 = QStringLiteral("Сидорова, тел. 2");
    // Key 2 selects the second entry of assemblers, which is why CONSTRUCTNAME is expected to hold
    // that name and not the number.
    f.edit7Key = 2;
    f.Edit11 = QStringLiteral("ул. Садовая, 1");
    f.Edit14 = QStringLiteral("555-12-34");
    f.SpinEdit4 = 3;
    OrderHeaderVars vars;
    f.SaveOfparamsToVars(vars);
    EXPECT_EQ(vars.ActDate, QStringLiteral("17.12.2026"));
    EXPECT_EQ(vars.NONAKL, QStringLiteral("125"));
    EXPECT_EQ(vars.CONSTRUCTNAME, QStringLiteral("Петров"));
    EXPECT_EQ(vars.NOBILL, QStringLiteral("3"));

    // A fresh form has none of f's values, so what it shows after loading came through vars. It
    // gets the same assemblers first, so the saved name can be matched to key 2 again.
    OrderHeaderForm g;
    g.assemblers = f.assemblers;
    g.LoadOfParamsFromVars(vars);
    OrderHeaderVars again;
    g.SaveOfparamsToVars(again);
    EXPECT_EQ(again, vars);
    // A field that saving drops would be missing from both buffers and still compare equal, so
    // these two are checked on the form itself.
    EXPECT_EQ(g.edit44, f.edit44);
    EXPECT_EQ(g.edit7Key, 2);
    EXPECT_EQ(vars.toReportValues().NoNakl, QStringLiteral("125"));
}

TEST(OrderHeader, ZeroNumbersAreEmptyAndEmptyNumbersKeepTheSpin) {
    OrderHeaderForm f;
    OrderHeaderVars v;
    f.SaveOfparamsToVars(v);
    EXPECT_EQ(v.NONAKL, QString());
    EXPECT_EQ(v.NOBILL, QString());
    // Set after the save, so the empty NONAKL meets a nonzero spin: loading must leave 44, not
    // reset it to 0.
    f.SpinEdit2 = 44;
    f.LoadOfParamsFromVars(v);
    EXPECT_EQ(f.SpinEdit2, 44);
}

TEST(OrderHeader, UnknownClientLeavesTheCustomerEmpty) {
    OrderHeaderForm f;
    f.clientExists = [](int id) { return id == 1; };
    OrderHeaderVars v;
    v.ClientID = 99;
    f.LoadOfParamsFromVars(v);
    EXPECT_FALSE(f.Edit8Key);
    v.ClientID = 1;
    f.LoadOfParamsFromVars(v);
    EXPECT_EQ(f.Edit8Key, 1);
}

TEST(OrderHeader, StoredOrderDateWinsAndPickedClientKeepsTypedTelephone) {
    OrderHeaderForm f;
    f.loadedFromOrder = true;
    f.orderActDate = QStringLiteral("01.02.2026");
    OrderHeaderVars v;
    v.ActDate = QStringLiteral("17.12.2026");
    f.LoadOfParamsFromVars(v);
    // The two dates differ, so the result shows which one was used. It also fixes day-first
    // reading: 01.02 is 1 February, not 2 January.
    EXPECT_EQ(f.dt, QDate(2026, 2, 1));

    f.Edit14 = QStringLiteral("typed");
    // The empty second argument must not erase the typed telephone, while the non-empty address is
    // taken over.
    f.clientChosen(5, QString(), QStringLiteral("адрес"));
    EXPECT_EQ(f.Edit8Key, 5);
    EXPECT_EQ(f.Edit14, QStringLiteral("typed"));
    EXPECT_EQ(f.Edit11, QStringLiteral("адрес"));
}
