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

// The first text of the page that reads exactly `text`; null when none does.
inline const report::PreparedText* findText(const report::PreparedPage& p, const QString& text) {
    for (const report::PreparedItem& item : p.items)
        if (const auto* t = std::get_if<report::PreparedText>(&item); t && t->text == text)
            return t;
    return nullptr;
}
