/*
 * Copies the stored settings into the plain structures a calculation run takes, and answers the
 * calculation's pricing hooks with the panel's rules. The two conversions read their argument and
 * return new values. The hooks forward to the pricing functions, and those that need rules go
 * through current(), which lays the run's two computed factors over the base rules at the moment
 * of the call.
 */
#include "panel/calcwiring.h"

#include "panel/panelhelpers.h"

namespace panel {

calc::CalcSettings calcSettingsFrom(const data::SettingsValues& s) {
    calc::CalcSettings c;
    c.CfgArcLengthAddition = s.CfgArcLengthAddition;
    c.CfgMaxArcLength = s.CfgMaxArcLength;
    c.CfgDrawingFontSize = s.CfgDrawingFontSize;
    c.CfgSeparateMontage = s.CfgSeparateMontage != 0;
    c.CfgPriceDebugMode = s.CfgPriceDebugMode != 0;
    c.CfgModelMarkup = s.CfgModelMarkup;
    // Stops at the shorter of the two lists: spare stored positions are dropped, and marks without
    // a stored one keep their defaults.
    for (std::size_t i = 0; i < c.SpecialPositionMarks.size() && i < s.CfgDrawingSpecPositions.size(); ++i) {
        c.SpecialPositionMarks[i].label = s.CfgDrawingSpecPositions[i].first;
        c.SpecialPositionMarks[i].pattern = s.CfgDrawingSpecPositions[i].second;
    }
    return c;
}

calc::GlazingSettings glazingSettingsFrom(const data::SettingsValues& s) {
    calc::GlazingSettings g;
    g.CfgShowSashRebateSizes = s.CfgShowSashRebateSizes != 0;
    g.CfgSmallGlassArea = s.CfgSmallGlassArea;
    g.CfgLargeGlassArea = s.CfgLargeGlassArea;
    g.CfgSmallGlassSides = {s.CfgSmallGlassSides.first, s.CfgSmallGlassSides.second};
    g.CfgLargeGlassSides = {s.CfgLargeGlassSides.first, s.CfgLargeGlassSides.second};
    // An empty stored text keeps the built-in prefix.
    if (!s.CfgSmallGlassPrefix.isEmpty())
        g.CfgSmallGlassPrefix = s.CfgSmallGlassPrefix;
    if (!s.CfgLargeGlassPrefix.isEmpty())
        g.CfgLargeGlassPrefix = s.CfgLargeGlassPrefix;
    g.CfgSandwichPrefix = s.CfgSandwichPrefix;
    g.CfgNonStdGlassMarkup = s.CfgNonStdGlassMarkup;
    if (!s.CfgMassProfilePrefix.isEmpty())
        g.CfgMassProfilePrefix = s.CfgMassProfilePrefix;
    g.CfgLaminationReplace = s.CfgLaminationReplace;
    return g;
}

pricing::PriceRules PanelMatListPricing::current() const {
    // Works on a copy, so the base rules keep their own values; a null pointer leaves the matching
    // rule as it was set.
    pricing::PriceRules r = rules;
    if (ruleCoefK)
        r.RuleCoefK = *ruleCoefK;
    if (slantedImpostFactor)
        r.SlantedImpostFactor = *slantedImpostFactor;
    return r;
}

double PanelMatListPricing::ApplyMarkup(int priceGroup, double sale, double cost) {
    return pricing::ApplyMarkup(current(), priceGroup, sale, cost);
}

double PanelMatListPricing::ApplyDiscount(int priceGroup, double sale, double cost) {
    return pricing::ApplyDiscount(current(), priceGroup, sale, cost);
}

void PanelMatListPricing::SortSp(MaterialList& pList, MaterialList& sashList) {
    // The namespace has to be written out, since a bare SortSp would find this member and call
    // itself.
    panel::SortSp(pList, sashList);
}

void PanelMatListPricing::TransfPr(MaterialList& total) {
    pricing::TransfPr(total, current());
}

} // namespace panel
