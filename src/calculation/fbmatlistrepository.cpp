/*
 * Reads the material-list tables and price settings from a Firebird database and hands the rows to
 * the caller one at a time. The constructor opens the connection and one read-only transaction,
 * which all the read methods share until the destructor ends them. Table reads pass each row to a
 * sink, which stops the reading by returning false. UpgradeGoodsTable works apart from this on a
 * connection of its caller's, and adds columns that readGoods selects.
 */
#include "calculation/fbmatlistrepository.h"

namespace {

QString textOf(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}
double realOf(const QVariant& v) {
    return v.isNull() ? 0.0 : v.toDouble();
}
int intOf(const QVariant& v) {
    return v.isNull() ? 0 : v.toInt();
}
// Keeps a null apart from a stored zero, which realOf would merge.
std::optional<double> optionalOf(const QVariant& v) {
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

} // namespace

// The transaction is created on the database object, so the connection has to be attached first.
FbMatListRepository::FbMatListRepository(const fb::ConnectParams& params) {
    database_.attach(params);
    transaction_ = std::make_unique<fb::Transaction>(database_, fb::Transaction::Mode::ReadOnly);
    transaction_->start();
}

FbMatListRepository::~FbMatListRepository() {
    // The transaction refers to the connection and must be gone before the detach.
    transaction_.reset();
    if (database_.connected())
        database_.detach();
}

// One row per parameter value of a link, in link order, so a reader meets all parameters of one
// link together.
void FbMatListRepository::readLinkParams(const RowSink<LinkParamRow>& sink) {
    fb::Statement q(
        *transaction_,
        " select params.id,params.name,prmvalues.zvalue,links.id from params,prmvalues,links where "
        "params.P_ID=links.G_ID and prmvalues.L_PID=links.id and prmvalues.p_pid=params.id order by "
        "links.id, params.id");
    q.execute();
    while (q.next())
        if (!sink({intOf(q.value(0)), textOf(q.value(1)), textOf(q.value(2)), intOf(q.value(3))}))
            break;
    q.close();
}

void FbMatListRepository::readGoodsParams(const RowSink<GoodsParamRow>& sink) {
    fb::Statement q(*transaction_,
                    " select params.id,params.name,params.expr,goods.id from params,goods where "
                    "params.P_ID=goods.ID order by goods.id, params.id");
    q.execute();
    while (q.next())
        if (!sink({intOf(q.value(0)), textOf(q.value(1)), textOf(q.value(2)), intOf(q.value(3))}))
            break;
    q.close();
}

// Fields are filled by column position, so the select list and the indexes 0 to 20 must change
// together. The columns from MATGROUP on, except none of the earlier ones, come from
// UpgradeGoodsTable; without them the whole query fails.
void FbMatListRepository::readGoods(const RowSink<GoodsRow>& sink) {
    fb::Statement q(
        *transaction_,
        "select ID, GOODP_O5, MAT_EXPR, MAT_NAME, MAT_TYPE, MAT_WEIGHT, MAT_RECYCLERS, GOODP_O1, "
        "GOODP_I, GOODP_IN, ZGROUP, MAT_RULE, ART, EDIZM, MATGROUP, ARTICUL, MINREC, PRICE_1, PRICE_2, "
        "PRICE_3, PRICE_GROUP from GOODS order by ID");
    q.execute();
    while (q.next()) {
        GoodsRow g;
        g.ID = intOf(q.value(0));
        g.GoodP_o5 = realOf(q.value(1));
        g.Mat_expr = textOf(q.value(2));
        g.Mat_name = textOf(q.value(3));
        g.Mat_type = realOf(q.value(4));
        g.Mat_weight = realOf(q.value(5));
        g.Mat_recyclers = realOf(q.value(6));
        g.GoodP_o1 = realOf(q.value(7));
        g.GoodP_i = optionalOf(q.value(8));
        g.GoodP_IN = optionalOf(q.value(9));
        g.ZGroup = intOf(q.value(10));
        g.Mat_rule = textOf(q.value(11));
        g.ART = intOf(q.value(12));
        g.EDIZM = textOf(q.value(13));
        g.matgroup = textOf(q.value(14));
        g.articul = textOf(q.value(15));
        g.minrec = realOf(q.value(16));
        g.price_1 = realOf(q.value(17));
        g.price_2 = realOf(q.value(18));
        g.price_3 = realOf(q.value(19));
        g.price_group = intOf(q.value(20));
        if (!sink(g))
            break;
    }
    q.close();
}

void FbMatListRepository::readTree(const RowSink<TreeRow>& sink) {
    fb::Statement q(*transaction_,
                    "select G_ID, G_PID, ID, QTY, CONFEXPR, MAT_NAME, MAT_RULE, MAT_EXPR from BYSQL "
                    "order by G_PID, ID");
    q.execute();
    while (q.next()) {
        // Filled by position: the select order has to match the field order of TreeRow.
        const TreeRow r{intOf(q.value(0)),  intOf(q.value(1)),  intOf(q.value(2)),  realOf(q.value(3)),
                        textOf(q.value(4)), textOf(q.value(5)), textOf(q.value(6)), textOf(q.value(7))};
        if (!sink(r))
            break;
    }
    q.close();
}

// Rows that are absent or hold a null leave the defaults of PriceSettings in place.
PriceSettings FbMatListRepository::readPriceSettings() {
    PriceSettings s;
    fb::Statement q(*transaction_, "select ID, I1, F1 from USERCONFIG where ID between ? and ?");
    q.bind(0, kPriceViaCurrenciesSetting);
    q.bind(1, kFirstPriceRateSetting + 8);
    q.execute();
    bool seen[10] = {};
    while (q.next()) {
        const int id = intOf(q.value(0));
        // Slot 0 is the currency switch and slots 1 to 9 are the rates, stored one lower: slot 3
        // goes to values[2]. The range check keeps both arrays within bounds.
        const int slot = id - kPriceViaCurrenciesSetting;
        if (slot < 0 || slot > 9 || seen[slot])
            continue; // a duplicated row: the first one counts
        // Marked before the value is looked at, so a first row with a null also blocks its
        // duplicates.
        seen[slot] = true;
        if (slot == 0)
            s.viaCurrencies = (intOf(q.value(1)) & 0xFF) != 0;
        else if (!q.value(2).isNull())
            s.values[std::size_t(slot - 1)] = q.value(2).toDouble();
    }
    q.close();
    return s;
}

MatListRepositoryFactory FbMatListRepository::factory(fb::ConnectParams params) {
    // The parameters are held by value, so the factory can outlive its caller's copy. No
    // connection is made until the factory is called.
    return [params = std::move(params)]() -> std::unique_ptr<MatListRepository> {
        return std::make_unique<FbMatListRepository>(params);
    };
}

void UpgradeGoodsTable(fb::Database& database) {
    static const char* const kStatements[] = {
        "alter table goods add matgroup dname",  "alter table goods add articul dname",
        "alter table goods add minrec dfloat",   "alter table goods add price_1 dfloat",
        "alter table goods add price_2 dfloat",  "alter table goods add price_3 dfloat",
        "alter table goods add price_group did",
    };
    // A transaction per column lets a table that has some of the columns still receive the rest,
    // since one failed statement does not undo those committed before it.
    for (const char* sql : kStatements) {
        fb::Transaction tr(database);
        try {
            tr.start();
            database.executeImmediate(tr, QString::fromLatin1(sql));
            tr.commit();
        } catch (const fb::EDatabaseError&) {
            // The column exists already.
        }
    }
}
