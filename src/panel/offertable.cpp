#include "panel/offertable.h"

#include "platform/text/floatformat.h"
#include "pricing/money.h"
#include "platform/text/text.h"

#include <cmath>

namespace panel {

void OfferValueLists::setCell(int row, int column, const QString& text) {
    QStringList& l = lists[std::size_t(column)];
    while (l.size() <= row)
        l.append(QString());
    l[row] = text;
}

void OfferValueLists::clear() {
    for (auto& l : lists)
        l.clear();
}

int ResolveDiscountCode(int code, const DiscountSpins& spins) {
    switch (code) {
    case -1:
        return spins[1];
    case -2:
        return spins[3];
    case -4:
        return spins[2];
    case -5:
        return spins[4];
    case -6:
        return spins[5];
    case -7:
        return spins[6];
    default:
        return 0;
    }
}

ReportPositions DefaultReportPositions() {
    ReportPositions p;
    p[0] = {QStringLiteral("изделие"), {}, {}, {}, 0.7};
    p[1] = {QStringLiteral("доставка/упаковка"), {QStringLiteral("доставка/упаковка")}, {}, {}, 0};
    p[2] = {QStringLiteral("подоконник"), {QStringLiteral("ПОДОК")}, {}, {}, 0.5};
    p[3] = {QStringLiteral("отлив"), {QStringLiteral("ОТЛ")}, {}, {}, 0.5};
    p[4] = {QStringLiteral("козырек"), {QStringLiteral("КОЗ")}, {}, {}, 0.5};
    p[5] = {QStringLiteral("москитная сетка"), {QStringLiteral("МОС")}, {}, {}, 0};
    return p;
}

int ComponentReportPosition(const ReportPositions& positions, const QString& name) {
    for (int p = 2; p <= kReportPositions; ++p)
        for (const QString& t : positions[std::size_t(p - 1)].ident)
            if (!t.isEmpty() && name.startsWith(t, Qt::CaseInsensitive))
                return p;
    return 1;
}

int SpecialProfileReportPosition(const ReportPositions& positions, const QString& description) {
    for (int p = 2; p <= kReportPositions; ++p)
        for (const QString& t : positions[std::size_t(p - 1)].ident)
            if (t.size() > 1 && t.startsWith(u'_') && description.startsWith(t.mid(1), Qt::CaseInsensitive))
                return p;
    return 1;
}

void DedupBeadArticles(BeadArticles& b) {
    const QString dash = QStringLiteral("-");
    auto& a = b.fixedGlass;
    auto& s = b.sashGlass;
    auto& c = b.fixedPanel;
    auto& e = b.sashPanel;
    if (c != dash) {
        if (e == c)
            e = dash;
    } else if (s != dash) {
        if (e == s)
            e = dash;
    } else if (a != dash && e == a) {
        e = dash;
    }
    if (s != dash) {
        if (c == s)
            c = dash;
    } else if (a != dash && c == a) {
        c = dash;
    }
    if (a != dash && s == a)
        s = dash;
}

QString BeadRowText(BeadArticles beads) {
    DedupBeadArticles(beads);
    return beads.fixedGlass + " / " + beads.sashGlass + " / " + beads.fixedPanel + " / " + beads.sashPanel;
}

QString ColourDescription(const QString& comboText, int itemIndex, int sideIndex, const QString& massSuffix) {
    if (itemIndex <= 0)
        return comboText;
    QString t = comboText;
    const qsizetype blank = t.lastIndexOf(u' ');
    if (blank >= 0)
        t.truncate(blank);
    switch (sideIndex) {
    case 0:
        return t + QStringLiteral(" Н");
    case 1:
        return t + QStringLiteral(" В");
    case 2:
        return t + QStringLiteral(" Д");
    case 3:
        return t + massSuffix;
    default:
        return t;
    }
}

QString GlazingCountText(int units, int panels) {
    QString t = QString::number(units);
    if (panels > 0)
        t += u'+' + QString::number(panels) + u'p';
    return t;
}

std::pair<int, int> GlazingUnitCounts(const std::vector<OfferCell>& cells, int modelCellCount,
                                      double quantity) {
    int closed = 0, panels = 0, none = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const OfferCell& c = cells[i];
        if (!c.fixedAllowed)
            ++closed;
        if (c.fixedAllowed || int(i) + 1 > modelCellCount) {
            if (c.filling.contains(u'p'))
                ++panels;
            if (c.filling.contains(QStringLiteral("н")))
                ++none;
        }
    }
    const int n = int(quantity * (int(cells.size()) - closed - panels - none));
    return {n, int(quantity * panels)};
}

QString OfferTermsText(const QString& terms, bool throughCurrencies, const std::array<double, 9>& rates,
                       QChar separator) {
    QString t = terms;
    if (throughCurrencies) {
        QStringList groups;
        for (int c = 0; c < 3; ++c) {
            QStringList r;
            for (int k = 0; k < 3; ++k)
                r << text::formatNumber(rates[std::size_t(c + 3 * k)], -1, separator);
            groups << r.join(u'-');
        }
        t = u'(' + groups.join(QStringLiteral(" / ")) + QStringLiteral(") ") + t;
    }
    return t.isEmpty() ? QStringLiteral(" ") : t;
}

QString OfferTitleText(const QString& profName, const QString& sealText, const QString& furnName,
                       const QString& overlayText, const QString& kindText,
                       const std::array<bool, 3>& dummy) {
    QString t = profName + sealText + QStringLiteral(" | ") + furnName + overlayText + QStringLiteral(" | ") +
                kindText;
    if (dummy[0] || dummy[1] || dummy[2]) {
        t += QStringLiteral(" | Фиктивные элементы: ");
        for (bool d : dummy)
            t += d ? u'1' : u'0';
    }
    return t;
}

void WaybillLists::add(int group, const QString& key, const QString& value, double n) {
    auto& g = groups[std::size_t(group)];
    for (qsizetype i = 0; i < g[0].size(); ++i)
        if (g[0][i] == key && g[1][i] == value) {
            g[2][i] = text::formatNumber(text::parseNumber(g[2][i]).value_or(0) + n);
            return;
        }
    g[0].append(key);
    g[1].append(value);
    g[2].append(text::formatNumber(n));
}

double WaybillLists::count(int group, const QString& key, const QString& value) const {
    const auto& g = groups[std::size_t(group)];
    for (qsizetype i = 0; i < g[0].size(); ++i)
        if (g[0][i] == key && g[1][i] == value)
            return text::parseNumber(g[2][i]).value_or(0);
    return 0;
}

QString WaybillSuffix(int zvalue, const WaybillSuffixInputs& in, bool tensAndUnitsOnly, int* countMode) {
    QString s;
    const int units = zvalue % 10, tens = (zvalue / 10) % 10, hundreds = (zvalue / 100) % 10;
    if (tens == 1)
        s += u' ' + in.profsysDsc;
    if (units == 1 && in.laminated)
        s += u' ' + in.colourText + u' ' + in.sideText;
    if (!tensAndUnitsOnly) {
        if ((units == 2 && in.outerOverlay) || (units == 3 && in.innerOverlay))
            s += QStringLiteral(" (цветн.)");
    }
    if (countMode)
        *countMode = !tensAndUnitsOnly && hundreds == 1 ? 2 : 1;
    return s;
}

void AddStoreGoodsLines(WaybillLists& w, const MaterialList& materials, const QStringList& goodsPass1,
                        const QStringList& goodsPass2) {
    for (const QStringList* goods : {&goodsPass1, &goodsPass2}) {
        std::vector<bool> taken(materials.items().size(), false);
        for (const QString& g : *goods)
            for (std::size_t i = 0; i < materials.items().size(); ++i) {
                const matlist& m = materials.items()[i];
                if (taken[i] || m.divisor == 0)
                    continue;
                const double amount = m.amount * m.quantity / m.divisor;
                if (amount > 0 && m.name.contains(g, Qt::CaseInsensitive)) {
                    taken[i] = true;
                    w.add(3, m.name, QString(), amount);
                }
            }
    }
}

void AddComponentWaybillLines(WaybillLists& w, const std::vector<OfferComponent>& components, double quantity,
                              const QStringList& groupFourNames, const WaybillSuffixOf& suffixOf) {
    auto suffix = [&](const QString& name, bool tensAndUnits) {
        return suffixOf ? suffixOf(name, tensAndUnits, nullptr) : QString();
    };
    for (const OfferComponent& c : components) {
        const QString upper = c.name.toUpper();
        bool inFour = false;
        for (const QString& n : groupFourNames)
            inFour = inFour || (!n.isEmpty() && upper.startsWith(n.toUpper()));
        if (c.tip == 5) {
            const QString key = c.name + suffix(c.name, false);
            w.add(2, key, c.p2, quantity);
            if (inFour)
                w.add(4, key, c.p2, quantity);
        } else if (c.tip == 1 || c.tip == 8) {
            const int group = inFour ? 4 : 2;
            const QString sfx = suffix(c.name, true);
            if (c.tn == 1 && group == 2) {
                w.add(group, c.zdesc + sfx, c.p2, c.col * quantity);
            } else {
                QString key = c.zdesc + sfx + u' ' + text::formatNumber(c.par2);
                if (c.par3 != 0)
                    key += u'x' + text::formatNumber(c.par3);
                w.add(group, key, text::formatNumber(c.par1), c.col * quantity);
            }
        }
    }
}

void AddProfileWaybillLines(WaybillLists& w, const std::vector<OfferProfile>& expansion,
                            const std::vector<OfferProfile>& special,
                            const MaterialList& constructionMaterials, const QStringList& profileGoods,
                            double quantity, const WaybillSuffixOf& suffixOf) {
    auto line = [&](const OfferProfile& p, const QString& text) {
        int mode = 1;
        const QString sfx = suffixOf ? suffixOf(p.name, false, &mode) : QString();
        w.add(1, text + sfx, QString::number(std::llround(p.sideLength)), quantity * mode);
    };
    for (const OfferProfile& p : expansion)
        line(p, p.comment.isEmpty() ? QStringLiteral("расширитель %1мм").arg(p.width) : p.comment);
    for (const OfferProfile& p : special)
        line(p, p.comment.isEmpty() ? p.description : p.comment);
    for (const matlist& m : constructionMaterials.items())
        for (const QString& g : profileGoods)
            if (!g.isEmpty() && m.name.contains(g, Qt::CaseInsensitive)) {
                const QString sfx = suffixOf ? suffixOf(m.name, true, nullptr) : QString();
                w.add(1, m.name + sfx, QString::number(std::llround(m.amount)),
                      double(std::llround(m.quantity)));
            }
}

QString ProductSizeText(const QString& sizeText, double width, double height) {
    if (sizeText != u"непр." || !(width > 0) || !(height > 0))
        return sizeText;
    return sizeText + u' ' + text::formatNumber(width) + u'x' + text::formatNumber(height);
}

QString ModelTypeWaybillName(int modelType) {
    static const std::array<const char*, 7> names{"Окно (дверь)", "",         "Трапеция", "Окно (дверь)",
                                                   "Арочное (арка)", "Перегородка", "Круг"};
    return modelType >= 0 && modelType < int(names.size()) ? QString::fromUtf8(names[std::size_t(modelType)])
                                                          : QString();
}

void AddWaybillLines(WaybillLists& w, const WaybillInputs& in, const std::vector<OfferComponent>& components,
                     const MaterialList& totalMaterials, double quantity) {
    const WaybillSuffixOf suffixOf = [&in](const QString& name, bool tensAndUnitsOnly, int* mode) {
        int zvalue = 0;
        for (const auto& [rule, value] : in.suffixRules)
            if (rule == name) {
                zvalue = value;
                break;
            }
        return WaybillSuffix(zvalue, in.suffix, tensAndUnitsOnly, mode);
    };
    w.add(0, in.productKey, in.modelTypeName, quantity);
    const MaterialList none;
    AddProfileWaybillLines(w, in.expansionProfiles, in.specialProfiles,
                           in.constructionMaterials ? *in.constructionMaterials : none, in.profileGoods, quantity,
                           suffixOf);
    AddComponentWaybillLines(w, components, quantity, in.groupFourNames, suffixOf);
    AddStoreGoodsLines(w, totalMaterials, in.storeGoods, in.storeGoodsExtra);
}

int GlazingBarDiscount(std::optional<int> duplexCode, const DiscountSpins& spins) {
    if (duplexCode && *duplexCode < 0)
        return ResolveDiscountCode(*duplexCode, spins);
    return spins[1];
}

int FilmDiscount(double demont, const DiscountSpins& spins) {
    return demont < 0 ? ResolveDiscountCode(int(demont), spins) : 0;
}

QStringList OfferTrailingParameters(const OfferParameters& p, QChar sep) {
    QStringList out;
    // The area keeps fifteen significant digits: the contour's sum of triangles leaves noise behind
    // them (3.1499999999999995 for 3.15).
    out << text::formatFloatGeneral(p.area, sep) << text::formatNumber(p.width, -1, sep)
        << text::formatNumber(p.height, -1, sep)
        << (p.unitRectangle ? QStringLiteral("0")
                            : text::formatNumber((1 - p.curveLow) * p.quantity, -1, sep))
        << text::formatNumber(p.quantity, -1, sep) << QStringLiteral("0") << QStringLiteral("0")
        << p.position;
    for (const QString& a : p.articles)
        out << a;
    out << text::formatNumber(p.oeTotal, -1, sep);
    return out;
}

QString BalconyWaybillKey(const std::array<int, 6>& s, bool leftWindow, bool rightWindow) {
    auto hw = [](int h, int w) { return QString::number(h) + u'x' + QString::number(w); };
    QString key = hw(s[4], s[5]);
    if (leftWindow)
        key += u'x' + hw(s[0], s[1]);
    if (rightWindow)
        key += u'x' + hw(s[2], s[3]);
    return key;
}

std::pair<double, double> GroupSums(const MaterialList& list, int group) {
    double v = 0, w = 0;
    for (const matlist& m : list.items())
        if (m.ZGroup % 100 == group) {
            v += m.value(m.salePrice);
            w += m.value(m.costPrice);
        }
    return {v, w};
}

OfferTableBuilder::OfferTableBuilder(OfferValueLists& lists, RepTable& constrRep, RepTable& orderRep,
                                     QChar separator)
    : lists_(lists), constrRep_(constrRep), orderRep_(orderRep), sep_(separator) {}

QString OfferTableBuilder::money(double v) const {
    return pricing::formatMoneyValue(v, sep_);
}
QString OfferTableBuilder::metres(double v) const {
    return text::formatNumber(v, 3, sep_);
}

double OfferTableBuilder::readBack(const QString& t) const {
    QString s = t;
    s.replace(sep_, u'.');
    return text::parseNumber(s).value_or(0);
}

void OfferTableBuilder::addRow(const std::array<QString, kOfferListCount>& cells) {
    const int row = lists_.rowCount();
    for (int k = 0; k < kOfferListCount - 1; ++k)
        lists_.setCell(row, k, cells[std::size_t(k)]);
}

void OfferTableBuilder::addPrice(double amount) {
    ConstructionPrice += pricing::RoundTo2(amount);
}

void OfferTableBuilder::addRep(int position, int column, double value) {
    constrRep_[std::size_t(position - 1)][std::size_t(column)] += value;
    orderRep_[std::size_t(position - 1)][std::size_t(column)] += value;
}

QString OfferTableBuilder::quantitySuffix(double lengthM) const {
    QString t = metres(lengthM);
    if (quantity != 1)
        t += u'*' + text::formatNumber(quantity, -1, sep_);
    return t;
}

void OfferTableBuilder::addConstructionValues(double curveLow, double area, double openingSashArea,
                                              int openingSashCount, std::optional<double> currencyFactor,
                                              const std::vector<OfferCell>& cells) {
    const double q = quantity;
    addRep(1, 0, (1 - curveLow) * q);
    addRep(1, 5, q * area);
    addRep(1, 9, q * openingSashArea);
    addRep(1, 16, openingSashCount * q);
    if (currencyFactor)
        addRep(1, 17, *currencyFactor);
    for (const OfferCell& c : cells) {
        if (!c.fixedAllowed || c.filling.contains(QStringLiteral("н")))
            continue;
        const double a = q * c.width * c.height / 1000000.0;
        const bool panel = c.filling.contains(u'p');
        addRep(1, panel ? 13 : 10, q);
        addRep(1, panel ? 14 : 11, a);
    }
}

void OfferTableBuilder::addTitleRow(const QString& description) {
    addRow({QStringLiteral("Конструкция"), description});
}

void OfferTableBuilder::addHeadingRow(const QString& mountHeading, double mountPercent,
                                      double dismountPercent) {
    addRow({QStringLiteral("комплект"), QStringLiteral("измерение"), QStringLiteral("материал"),
            QStringLiteral("кол-во"), QStringLiteral("Цена"), QStringLiteral("скидка"),
            QStringLiteral("цена"), mountHeading, QStringLiteral("итого")});
    MountFactor = mountPercent * MountOn + dismountPercent * DismountOn;
}

void OfferTableBuilder::addGlazingRow(const QString& name, const QString& countText) {
    const QString d = QStringLiteral("-");
    addRow({QStringLiteral("стеклопакет"), name, d, countText, d, d, d, d, d});
}

void OfferTableBuilder::addColourRow(const QString& description, double v, double w,
                                     double montageForLamination) {
    const int d = spins[4];
    const QString c6 = money((1 - d / 100.0) * v);
    const QString c7 = money(montageForLamination * v * MountFactor);
    addRow({QStringLiteral("цвет"), description, QString(), QString(), money(v), QString::number(d), c6, c7,
            money(readBack(c6) + readBack(c7))});
    const double a6 = (1 - d / 100.0) * v, a7 = montageForLamination * v * MountFactor;
    addPrice(a6);
    addPrice(a7);
    ProductPrice -= v;
    ProductCost -= w;
    addRep(1, 1, a6);
    addRep(1, 2, w);
    addRep(1, 3, a7);
}

void OfferTableBuilder::addBeadRow(const BeadArticles& beads) {
    addRow({QStringLiteral("штапик"), BeadRowText(beads), QString(), QString(), QString(), QString(),
            QString(), QString(), QStringLiteral("-")});
}

void OfferTableBuilder::addProductRow(const QString& sizeText) {
    addRow({QStringLiteral("изделие"), sizeText, QStringLiteral("ПВХ/сталь"),
            text::formatNumber(quantity, -1, sep_), QString(), QString::number(productDiscount())});
}

void OfferTableBuilder::addExtraServicesRow(double v, double w) {
    // The row applies no discount; its discount column says so.
    addRow({QStringLiteral("доп. услуги"), QStringLiteral("*"), QString(), QString(), money(v),
            QStringLiteral("0"), money(v), money(0), money(v)});
    addPrice(v);
    ProductPrice -= v;
    ProductCost -= w;
    addRep(1, 1, v);
    addRep(1, 2, w);
}

void OfferTableBuilder::addGlazingBarRow(const QString& barTypeName, double lengthMm, double v, double w,
                                         int discount, bool barsInProduct) {
    if (barsInProduct)
        v = 0;
    const double a = (1 - discount / 100.0) * v;
    addRow({QStringLiteral("шпросс"), barTypeName.mid(7), QStringLiteral("AL"),
            quantitySuffix(lengthMm / 1000), money(v), QString::number(discount), money(a), money(0),
            money(a)});
    addPrice(a);
    ProductPrice -= v;
    ProductCost -= w;
    addRep(1, 1, a);
    addRep(1, 2, w);
}

void OfferTableBuilder::addFilmRow(const QString& mat, double v, double w, double length, int discount) {
    if (v == 0 && w == 0)
        return;
    const double a = (1 - discount / 100.0) * v;
    addRow({QStringLiteral("пленка"), mat, QStringLiteral(" - "), metres(length), money(v),
            QString::number(discount), money(a), money(0), money(a)});
    addPrice(a);
    ProductPrice -= v;
    ProductCost -= w;
    addRep(1, 1, a);
    addRep(1, 2, w);
}

void OfferTableBuilder::addComponentRow(const OfferComponent& c, int position) {
    const double q = quantity;
    double v = q != 0 ? c.pprice / q : 0;
    const double w = q != 0 ? c.pinprice / q : 0;
    int d = 0;
    if (c.tip == 1)
        d = spins[3];
    else if (c.tip == 2 || c.tip == 3)
        d = spins[1];
    if (c.name.left(6).compare(QStringLiteral("ШПРОСС"), Qt::CaseInsensitive) == 0)
        d = spins[1];
    if (c.demont < 0)
        d = ResolveDiscountCode(int(c.demont), spins);
    double r = c.demont < 0 ? 0 : c.demont * c.col;
    double t = c.mont * c.col;
    if (c.mont > 0 && c.mont < 1)
        t = c.mont * v;
    else if (c.mont < 0)
        t = c.col * c.par1 * (-c.mont) / 1000;
    if (c.skp == 1) {
        v = 0;
        HiddenMounting += pricing::RoundTo2(q * r * DismountOn) + pricing::RoundTo2(q * t * MountOn);
        r = t = 0;
    }
    const double a = q * v * (1 - d / 100.0);
    const double mount = q * (r * DismountOn + t * MountOn);
    const QString c6 = money(a), c7 = money(mount);
    // A component cut to size (a sill, a drip) is bought in pieces: the calculation's text gives
    // its length, which the customer would read as the quantity. The size goes to the description
    // when it has none, and the quantity column counts the pieces.
    QString description = c.p2, amount = c.p1;
    if ((c.tip == 1 || c.tip == 8) && c.tn != 1 && !c.p1.isEmpty()) {
        if (description.isEmpty() && c.par1 > 0) {
            description = text::formatNumber(c.par1, -1, sep_);
            for (const double side : {c.par2, c.par3})
                if (side > 0)
                    description += u'x' + text::formatNumber(side, -1, sep_);
        }
        amount = text::formatNumber(c.col * q, -1, sep_);
    }
    addRow({c.zdesc, description, c.mat, amount, money(q * v), QString::number(d), c6, c7,
            money(readBack(c6) + readBack(c7))});
    ProductPrice -= q * v;
    ProductCost -= q * w;
    addPrice(a);
    addPrice(q * r * DismountOn);
    addPrice(q * t * MountOn);

    if (position != 1) {
        const double c0 = rep(position, 0), c10 = rep(position, 10);
        const double denom = c.col * q + c0;
        if (denom != 0) {
            const double mean = (c.par1 * c.col * q + c10 * c0) / denom;
            addRep(position, 10, mean - c10);
        }
        addRep(position, 0, c.col * q);
        if (rep(position, 11) == 0)
            addRep(position, 11, c.par2);
    }
    addRep(position, 1, a);
    addRep(position, 2, c.pinprice);
    addRep(position, 3, mount);
    if (c.p1Value)
        addRep(position, 4, *c.p1Value);
}

void OfferTableBuilder::addProfileRow(const QString& kind, const QString& description,
                                      const QString& material, const OfferProfile& p, int position,
                                      bool hidePrice, double montageForSpecial) {
    const double q = quantity;
    double v = p.value;
    if (hidePrice) {
        HiddenMounting += v * MountFactor * montageForSpecial * q;
        v = 0;
    }
    ProductPrice -= q * v;
    ProductCost -= q * p.cost;
    v *= q;
    const double w = q * p.cost;
    const int d = productDiscount();
    const double a = (1 - d / 100.0) * v;
    const double mount = v * MountFactor * montageForSpecial;
    const QString c6 = money(a), c7 = money(mount);
    addRow({kind, description, material, quantitySuffix(p.sideLength / 1000), money(v), QString::number(d),
            c6, c7, money(readBack(c6) + readBack(c7))});
    addPrice(a);
    addPrice(mount);
    addRep(position, 1, a);
    addRep(position, 2, w);
    addRep(position, 3, mount);
}

void OfferTableBuilder::addExpansionProfileRow(const OfferProfile& p, bool hidePrice,
                                               double montageForSpecial) {
    addProfileRow(QStringLiteral("расширитель"), p.comment.isEmpty() ? QString::number(p.width) : p.comment,
                  QStringLiteral("ПВХ/сталь"), p, 1, hidePrice, montageForSpecial);
}

void OfferTableBuilder::addSpecialProfileRow(const OfferProfile& p, int position, bool hidePrice,
                                             double montageForSpecial) {
    addProfileRow(QStringLiteral("спец. профиль"), p.comment.isEmpty() ? p.description : p.comment,
                  QStringLiteral(" "), p, position, hidePrice, montageForSpecial);
    if (position != 1)
        addRep(position, 0, quantity * p.sideLength / 1000);
}

void OfferTableBuilder::addPositionCostSums(const MaterialList& materials, const ReportPositions& positions) {
    auto sum = [&](const QStringList& tokens) {
        const QString whole = tokens.join(u',');
        double s = 0;
        for (const matlist& m : materials.items()) {
            if (m.divisor == 0 || m.amount * m.quantity / m.divisor <= 0)
                continue;
            if (tokens.contains(m.name) || m.name.contains(whole))
                s += m.value(m.costPrice);
        }
        return s;
    };
    for (int p = 1; p <= kReportPositions; ++p) {
        const ReportPosition& rp = positions[std::size_t(p - 1)];
        if (!rp.zatr.isEmpty())
            addRep(p, 17, sum(rp.zatr));
        if (!rp.zatr1.isEmpty())
            addRep(p, 18, sum(rp.zatr1));
    }
}

void OfferTableBuilder::addClosingRows(const QString& terms, double weight) {
    addRow({QStringLiteral("прочие условия"), terms.isEmpty() ? QStringLiteral(" ") : terms, QString(),
            QString(), QString(), QString(), QString(), QString(), money(0)});
    addRow({QStringLiteral("вес"), metres(weight) + QStringLiteral(" кг."), QString(), QString(), QString(),
            QString(), QString(), QString(), money(0)});
    totalRow_ = lists_.rowCount();
    addRow({QStringLiteral("всего"), QStringLiteral(" ")});
    // Column 8 of the last row is the construction's price, written once the product is priced.
    lists_.lists[8].removeLast();
}

void OfferTableBuilder::priceProductRow(double mountFactor) {
    const int row = productRow();
    if (ProductPrice < 0)
        ProductPrice = 0;
    lists_.setCell(row, 4, money(ProductPrice));
    const double a = (1 - productDiscount() / 100.0) * ProductPrice;
    MountFactor = mountFactor;
    const double mount = ProductPrice * MountFactor + HiddenMounting;
    const QString c6 = money(a), c7 = money(mount);
    lists_.setCell(row, 6, c6);
    lists_.setCell(row, 7, c7);
    lists_.setCell(row, 8, money(readBack(c6) + readBack(c7)));
    addPrice(mount);
    addPrice(a);
    addRep(1, 1, a);
    addRep(1, 3, mount);
    addRep(1, 2, ProductCost);
    if (totalRow_ >= 0)
        lists_.lists[8].append(money(ConstructionPrice));
}

void OfferTableBuilder::addTrailingParameters(const QStringList& values) {
    lists_.lists[7].append(values);
}

} // namespace panel
