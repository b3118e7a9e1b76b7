#pragma once
// The texts a prepared report prints, page after page, for tests that look at what came out.

#include "platform/report/preparedreport.h"

#include <QString>
#include <variant>
#include <vector>

inline std::vector<QString> allTexts(const report::PreparedReport& r) {
    std::vector<QString> out;
    for (const report::PreparedPage& p : r.pages)
        for (const report::PreparedItem& item : p.items)
            if (const auto* t = std::get_if<report::PreparedText>(&item))
                out.push_back(t->text);
    return out;
}
