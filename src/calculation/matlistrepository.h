#pragma once
// What the material-list service reads from the reference database: materials, the material tree,
// parameters with their values on tree links, and the price settings.

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

// A row of GOODS.
struct GoodsRow {
    int ID = 0;
    double GoodP_o5 = 0; // sale price
    QString Mat_expr;
    QString Mat_name;
    double Mat_type = 0; // divisor; 0 marks a material without a quantity formula
    double Mat_weight = 0;
    double Mat_recyclers = 0; // waste percentage
    double GoodP_o1 = 0;
    std::optional<double> GoodP_i;  // stored cost price; never trusted, derived afresh
    std::optional<double> GoodP_IN; // purchase price
    int ZGroup = 0;
    QString Mat_rule;
    int ART = 0;
    QString EDIZM;
    QString matgroup;
    QString articul;
    double minrec = 0;
    double price_1 = 0;
    double price_2 = 0;
    double price_3 = 0;
    int price_group = 0;
};

// A row of the material tree: a link from a parent material to a child material.
struct TreeRow {
    int G_ID = 0;  // child material
    int G_PID = 0; // parent material
    int ID = 0;    // link
    double QTY = 0;
    QString confexpr;
    QString mat_name;
    QString mat_rule;
    QString mat_expr;
};

// A parameter of a link's child material with its value on that link.
struct LinkParamRow {
    int paramId = 0;
    QString name;
    QString value;
    int linkId = 0;
};

// A parameter of a material with its expression.
struct GoodsParamRow {
    int paramId = 0;
    QString name;
    QString expr;
    int goodsId = 0;
};

// Settings of the sale price by currencies: the flag and the nine values in setting order
// (rates of price_1..price_3, then the coefficients A, C, E, B, D, F).
struct PriceSettings {
    bool viaCurrencies = false;
    std::array<double, 9> values{100, 100, 100, 100, 100, 100, 100, 100, 100};

    double rate(int currency) const { return values.at(std::size_t(currency - 1)); }
    // Coefficient of a price group: 1 A, 2 B, 3 C, 4 D, 5 E, 6 F, any other 1.0.
    double groupCoefficient(int priceGroup) const {
        static constexpr int kSlot[] = {-1, 3, 6, 4, 7, 5, 8};
        return priceGroup >= 1 && priceGroup <= 6 ? values.at(std::size_t(kSlot[priceGroup])) : 1.0;
    }
};

inline constexpr int kPriceViaCurrenciesSetting = 1600;
inline constexpr int kFirstPriceRateSetting = 1601;

// Each read streams its rows, in the stated order, until the sink returns false.
template <class Row> using RowSink = std::function<bool(const Row&)>;

class MatListRepository {
public:
    virtual ~MatListRepository() = default;
    // Ordered by link id, then parameter id.
    virtual void readLinkParams(const RowSink<LinkParamRow>& sink) = 0;
    // Ordered by material id, then parameter id.
    virtual void readGoodsParams(const RowSink<GoodsParamRow>& sink) = 0;
    // Ordered by ID, so that a duplicated name always resolves to the same material.
    virtual void readGoods(const RowSink<GoodsRow>& sink) = 0;
    // Ordered by parent material, then link id.
    virtual void readTree(const RowSink<TreeRow>& sink) = 0;
    virtual PriceSettings readPriceSettings() = 0;
};

// Opens a repository with its own connection; the cache loader calls it on its own thread.
using MatListRepositoryFactory = std::function<std::unique_ptr<MatListRepository>()>;
