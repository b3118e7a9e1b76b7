// Evaluation of one node of a material-list request: parameters, link condition, manufacturability
// rule, quantity formula, and the item with its prices.
#include "calculation/calcexpression.h"
#include "calculation/calclog.h"
#include "calculation/matlistdata.h"
#include "platform/text/text.h"

#include <cmath>
#include <optional>

namespace {

// A value as the parameter lists keep it: 15 significant digits, "." as the separator, so that
// 0.1+0.2 reads back as 0.3 in a later condition.
QString valueText(double v) {
    // log10 of 0 is minus infinity, so zero is handled apart; this also writes negative zero as
    // "0".
    if (v == 0)
        return QStringLiteral("0");
    // Scales so that 15 digits stand before the point. For 0.30000000000000004 the exponent is -1
    // and the scale 1e15; rounding gives 300000000000000, and dividing back gives 0.3.
    const double scale = std::pow(10.0, 14 - int(std::floor(std::log10(std::fabs(v)))));
    double r = std::round(v * scale) / scale;
    // For very small values the scale overflows to infinity and the quotient is not a number; the
    // unrounded value is kept then.
    if (!std::isfinite(r))
        r = v;
    return text::formatNumber(r);
}

// Returns the first match. A node's own parameter therefore wins over a construction-wide one of
// the same name, which is appended after it.
int indexOfName(const QStringList& names, QStringView name) {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (QStringView(names[i]).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Replaces every "[NAME]" by what lookup gives for NAME. Stops at the first name it cannot resolve and
// returns false, leaving the text as it is at that point.
template <class Lookup> bool substituteRefs(QString& s, Lookup&& lookup) {
    for (;;) {
        const qsizetype open = s.indexOf(u'[');
        const qsizetype close = s.indexOf(u']');
        if (open < 0 || close < 0)
            return true;
        if (close < open)
            return false;
        // The view points into s, so lookup must not keep it: the replacement below changes that
        // text.
        const std::optional<QString> value = lookup(QStringView(s).mid(open + 1, close - open - 1));
        if (!value)
            return false;
        s.replace(open, close - open + 1, *value);
    }
}

} // namespace

double MatListData::evaluate(const QString& text) {
    ++stats_.evaluations;
    return CalcExpression(text);
}

// Remembers values of texts without references, failures included, so a bad text is evaluated once
// and then answers "Y". The reference returned points into the cache, which a later call may
// clear: copy it at once.
const QString& MatListData::plainValue(const QString& expression) {
    if (const auto known = plainValues_.constFind(expression); known != plainValues_.cend())
        return *known;
    // Texts of many constructions gather here; a session that has seen this many starts afresh.
    if (plainValues_.size() > 100000)
        plainValues_.clear();
    QString value = QStringLiteral("Y");
    try {
        value = valueText(evaluate(expression));
    } catch (const std::exception&) {
    }
    return *plainValues_.insert(expression, value);
}

// Works through one node in a fixed order: values, condition, rule, amount, item. The parent must
// already have its values, because references and inherited parameters read them. "Y" stands for a
// value that could not be computed; put into another formula it is an undeclared name, so that
// formula fails as well.
void MatListData::CalcNodeParams(int n, const Request& request) {
    MatNode& node = nodes_[std::size_t(n)];
    const MatNode& parent = nodes_[std::size_t(node.parent)];

    // 1. Names and expressions pair up index for index; the construction-wide parameters follow.
    while (node.paramNames.size() > node.paramExprs.size())
        node.paramNames.removeLast();
    while (node.paramExprs.size() > node.paramNames.size())
        node.paramExprs.removeLast();
    for (qsizetype i = 0; i < RuleParamNames.size(); ++i) {
        node.paramNames.append(RuleParamNames[i]);
        // value(i) gives an empty text when the lists differ in length, and an empty expression
        // then inherits from the parent in step 2.
        node.paramExprs.append(RuleParamValues.value(i));
    }

    // 2. Values; a reference names a value of the parent, an empty expression inherits it.
    auto parentValue = [&parent](QStringView name) -> std::optional<QString> {
        const int k = indexOfName(parent.paramNames, name);
        if (k < 0 || k >= parent.paramValues.size())
            return std::nullopt;
        return parent.paramValues[k];
    };
    node.paramValues.clear();
    node.paramValues.reserve(node.paramNames.size());
    for (qsizetype i = 0; i < node.paramNames.size(); ++i) {
        QString s = node.paramExprs[i];
        if (s.isEmpty())
            s = u'[' + node.paramNames[i] + u']';
        // Without a reference the result does not depend on the parent, so it can come from the
        // shared cache.
        if (!s.contains(u'[')) {
            node.paramValues.append(plainValue(s));
            continue;
        }
        QString value = QStringLiteral("Y");
        if (substituteRefs(s, parentValue)) {
            try {
                value = valueText(evaluate(s));
            } catch (const std::exception&) {
            }
        }
        // Appended on failure too: values are found by the index of their name, so the lists must
        // stay equally long.
        node.paramValues.append(value);
    }

    // 3. Link condition, over the parent's values.
    if (!node.condition.isEmpty()) {
        QString s = node.condition;
        bool unknownName = false;
        substituteRefs(s, [&](QStringView name) -> std::optional<QString> {
            std::optional<QString> v = parentValue(name);
            if (!v) {
                unknownName = true;
                return std::nullopt;
            }
            // A parent value that is not a number is evaluated before it goes in; if that fails,
            // its text goes in as it stands.
            if (text::parseNumber(*v))
                return v;
            try {
                return valueText(evaluate(*v));
            } catch (const std::exception&) {
                return v;
            }
        });
        bool failed = false;
        bool result = false;
        try {
            result = evaluate(s) != 0;
        } catch (const std::exception&) {
            failed = true;
        }
        // A condition that cannot be evaluated is only reported and leaves the node active. Just a
        // condition that evaluates to 0 switches the node off.
        if (failed || (!result && unknownName)) {
            const QString text = QStringLiteral("Ошибка в форумле: ") + node.name + QStringLiteral(" - ") +
                                 node.condition + u' ' + s;
            if (prompt_)
                prompt_->warning(text);
            else
                qCWarning(lcCalculation).noquote() << text;
        } else if (!result) {
            node.active = false;
        }
    }

    auto ownValue = [&node](QStringView name) -> std::optional<QString> {
        const int k = indexOfName(node.paramNames, name);
        if (k < 0 || k >= node.paramValues.size())
            return std::nullopt;
        return node.paramValues[k];
    };

    // 4. Manufacturability rule, over the node's own values; a failure to evaluate ends the request.
    if (request.checkRules && node.active && !node.rule.isEmpty()) {
        QString s = node.rule;
        // An unresolved name stays in brackets, which the parser refuses, so the exception leaves
        // this method.
        substituteRefs(s, ownValue);
        // 0 means that the piece cannot be made. The rule is evaluated before the option is looked
        // at, so a rule that cannot be evaluated ends the request even with warnings off. A node
        // that fails its rule uses its formula, if it has one, as the message.
        if (evaluate(s) == 0 && Options.ShowCalcWarnings) {
            const QString text =
                !node.formula.isEmpty()
                    ? node.formula
                    : node.name + QStringLiteral(" - невозможно изготовление в данной конструкции!");
            // Shows the progress again on both ways out, after the warning and when the exception
            // passes.
            struct ProgressHidden {
                CalcPrompt* prompt;
                explicit ProgressHidden(CalcPrompt* p) : prompt(p) {
                    if (prompt)
                        prompt->setProgressVisible(false);
                }
                ~ProgressHidden() {
                    if (prompt)
                        prompt->setProgressVisible(true);
                }
            } hidden(prompt_);
            if (!Options.WarningsOnly)
                throw EMathError(text);
            if (prompt_)
                prompt_->warning(text);
            else
                qCWarning(lcCalculation).noquote() << text;
        }
    }

    // Such a node gives no item, but its parameter values are already set for nodes that refer to
    // it as their parent.
    if (!node.active || !node.formulaFlag)
        return;

    // 5. Quantity formula over the node's own values.
    QString s = node.formula;
    const bool resolved = substituteRefs(s, ownValue);
    s.remove(u' ');
    node.substitutedFormula = s;
    double amount = 0;
    if (!resolved) {
        // "Y1" tells an unknown name from "Y", a formula that resolved but failed to evaluate.
        node.amountText = QStringLiteral("Y1");
    } else {
        try {
            node.amountText = valueText(evaluate(s));
            // Read back from the rounded text, so the amount and its text agree: 0.1+0.2 gives
            // "0.3" and 0.3.
            amount = text::parseNumber(node.amountText).value_or(0);
        } catch (const std::exception&) {
            node.amountText = QStringLiteral("Y");
        }
    }

    // 6. A formula without a value is a fault of the reference data.
    if (node.amountText == u"Y" || node.amountText == u"Y1") {
        const QString text = QStringLiteral("Ошибка базы данных!\r\n") + node.name + u' ' + node.formula +
                             u' ' + node.substitutedFormula;
        if (prompt_)
            prompt_->error(text);
        throw EMathError(text);
    }

    appendItem(node, amount, request);
}

// Needs dest and caches set. The full list and the unknown material are checked before append(),
// so these two failures leave the list as it was.
void MatListData::appendItem(const MatNode& node, double amount, const Request& request) {
    MaterialList& dest = *request.dest;
    if (dest.isFull())
        throw EMathError(QStringLiteral("Группа «%1»: в списке материалов больше %2 позиций")
                             .arg(groupOf(node, request))
                             .arg(dest.maxIndex() + 1));
    const GoodsRow* g = request.caches->findGoods(node.materialId);
    if (!g)
        throw EMathError(QStringLiteral("Группа «%1»: материал с кодом %2 не найден")
                             .arg(groupOf(node, request))
                             .arg(node.materialId));

    // 7. The item.
    matlist& item = dest.append();
    item.name = node.name;
    item.formula = node.substitutedFormula;
    item.amount = amount;
    item.quantity = node.quantity;
    item.angle1 = node.row.angle1;
    item.angle2 = node.row.angle2;
    item.mark = node.row.mark;
    item.ids = node.row.ids;
    item.positions = node.row.positions;
    item.flag = node.row.flag;
    item.materialId = node.materialId;
    item.weight = g->Mat_weight;
    item.wastePercentage = g->Mat_recyclers;

    // 8. Sale price, from the three currency prices when the settings ask for it.
    const PriceSettings& prices = request.caches->prices;
    item.salePrice = g->GoodP_o5;
    // Each currency price is multiplied by its rate, and the sum by the coefficient of the price
    // group: 10 at rate 2 with the others 0 and a coefficient of 1.1 gives 22.
    if (prices.viaCurrencies)
        item.salePrice =
            (g->price_1 * prices.rate(1) + g->price_2 * prices.rate(2) + g->price_3 * prices.rate(3)) *
            prices.groupCoefficient(g->price_group);
    item.costPrice = GetInPriceFromTparts(node.materialId);
    item.divisor = g->Mat_type;
    item.ZGroup = g->ZGroup;
    item.reserved2 = 0;
    item.ART = g->ART;
    item.unit = g->EDIZM;
    item.group = g->matgroup;
    item.article = g->articul;
    item.minimumRemainder = g->minrec;

    // 9. Price factors carried by the node's parameters.
    auto factor = [&](const char16_t* name) -> std::optional<double> {
        const int k = indexOfName(node.paramNames, name);
        if (k < 0)
            return std::nullopt;
        const QString& v = node.paramValues[k];
        const std::optional<double> f = text::parseNumber(v);
        if (!f)
            throw EMathError(QStringLiteral("«%1» не является числом (параметр %2 материала %3)")
                                 .arg(v, QString::fromUtf16(name), node.name));
        return f;
    };
    if (const auto k = factor(u"K_IN"))
        item.costPrice *= *k;
    if (const auto k = factor(u"K_OUT"))
        item.salePrice *= *k;
    // Applies on top of the two factors above: K_IN 1.2 with K_INOUT 1.5 multiplies the cost price
    // by 1.8.
    if (const auto k = factor(u"K_INOUT")) {
        item.costPrice *= *k;
        item.salePrice *= *k;
    }
}
