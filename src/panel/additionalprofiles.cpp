#include "panel/additionalprofiles.h"

#include "geometry/tolerance.h"
#include "panel/constructionpanel.h"

#include <algorithm>
#include <cmath>

namespace panel {

using geometry::cmp;
using geometry::ModelGeometry;

namespace {

double value(const QStringList& texts, int i) {
    return i < texts.size() ? geometry::ContourValue(texts[i]).value_or(0) : 0;
}

// The straight edges of the frame and curve contours, in contour and edge order.
std::vector<ProfileLine> straightFrameEdges(const ModelGeometry& m) {
    std::vector<ProfileLine> out;
    for (int c = m.CurveLow; c <= 0; ++c) {
        const QStringList& xs = m.ContourX[c];
        const QStringList& ys = m.ContourY[c];
        const QStringList& rs = m.ContourArcs[c];
        const int n = int(std::min(xs.size(), ys.size()));
        for (int k = 0; k + 1 < n; ++k) {
            if (k >= rs.size() || rs[k].trimmed() != QStringLiteral("0"))
                continue;
            out.push_back({value(xs, k), value(ys, k), value(xs, k + 1), value(ys, k + 1)});
        }
    }
    return out;
}

// The row behind item `item` of list `slot` (0-based); nullptr for the empty item.
const AdditionalProfileRow* rowOf(const std::vector<AdditionalProfileRow>& rows, int slot, int item) {
    const int row = slot == 0 ? item : item - 1;
    if (row < 0 || row >= int(rows.size()))
        return nullptr;
    return &rows[std::size_t(row)];
}

void takeSlot(AddProfileRecord& r, std::size_t j, const AdditionalProfileRow* row, bool special) {
    r.Name[j] = row ? row->NAME : QString();
    r.Width[j] = row ? row->W : 0;
    r.Comment[j] = row ? row->ZDSC : QString();
    if (special) {
        r.Link[j] = row ? row->RASSH : 0;
        r.Extra[j] = row ? row->ZRES : 0;
        r.Description[j] = row ? row->OPISANIE : QString();
    } else {
        r.Link[j] = row ? row->Allign : 0;
    }
}

void setLine(AddProfileRecord& r, const ProfileLine& l, double scale) {
    r.X1 = l.X1;
    r.Y1 = l.Y1;
    r.X2 = l.X2;
    r.Y2 = l.Y2;
    const double length = std::hypot(l.X2 - l.X1, l.Y2 - l.Y1) * scale;
    for (double& s : r.SideLength)
        s = length;
}

void answer(AddProfileRecord& r, const ProfileLine& l, const ProfileDialogAnswer& a,
            const std::vector<AdditionalProfileRow>& rows, bool special, double scale) {
    switch (a.result) {
    case ProfileDialogResult::Set:
        setLine(r, l, scale);
        r.LengthSetting = a.length;
        r.Used = true;
        for (std::size_t j = 0; j < 3; ++j)
            takeSlot(r, j, rowOf(rows, int(j), a.items[j]), special);
        break;
    case ProfileDialogResult::Remove:
        r.Used = false;
        break;
    case ProfileDialogResult::Keep:
        break;
    }
}

} // namespace

std::vector<ProfileLine> AdditionalProfileLines(const ModelGeometry& m,
                                                const std::optional<geometry::BalconySizes>& balcony) {
    std::vector<ProfileLine> out = straightFrameEdges(m);
    const double scale = m.ModelScale > 0 ? m.ModelScale : 1.0;
    for (int i = 1; i <= std::min(m.ExtraLineCount, geometry::MaxRecords); ++i) {
        const geometry::ExtraLine& e = m.ExtraLines[i];
        if (e.Present != 0)
            out.push_back({e.X1 / scale, e.Y1 / scale, e.X2 / scale, e.Y2 / scale});
    }
    if (balcony && m.ModelType == 3) {
        double w = balcony->DoorWidth;
        if (balcony->hasLeft())
            w += balcony->LeftWidth;
        if (balcony->hasRight())
            w += balcony->RightWidth;
        out.push_back({0, 0, w / scale, 0});
    }
    return out;
}

std::optional<QString> PlaceAdditionalProfiles(ProfileArray array, const std::vector<ProfileLine>& lines,
                                               const std::vector<AdditionalProfileRow>& rows, bool special,
                                               double modelScale, bool replay, const ProfileDialog& dialog,
                                               const std::function<void(const ProfileLine&, bool)>& mark) {
    if (rows.empty())
        return std::nullopt;
    if (int(lines.size()) > kMaxProfileRecords)
        return QStringLiteral("Слишком много сторон для доп. профилей: не более %1.").arg(kMaxProfileRecords);
    AddProfileEntries& entries = *array.entries;
    const double scale = modelScale > 0 ? modelScale : 1.0;
    *array.count = 0;
    for (const ProfileLine& l : lines) {
        const int n = ++*array.count;
        AddProfileRecord& r = entries[std::size_t(n)];
        if (mark)
            mark(l, true);
        if (replay) {
            // A stored construction is only brought to its new sizes: the chosen profiles and the
            // typed length stay as the user left them.
            setLine(r, l, scale);
        } else if (dialog) {
            answer(r, l, dialog(n, l, -1), rows, special, scale);
        }
        if (mark)
            mark(l, false);
    }
    return std::nullopt;
}

void Setprics(ProfileArray array, const ModelGeometry& m, const std::vector<AdditionalProfileRow>& rows,
              int kind, double x1, double y1, double x2, double y2, const ProfileDialog& dialog,
              const std::function<void(const ProfileLine&, bool)>& mark) {
    if (rows.empty())
        return;
    AddProfileEntries& entries = *array.entries;
    const double scale = m.ModelScale > 0 ? m.ModelScale : 1.0;
    // The entries of the partition posts follow those of the frame edges; counting the frame edges
    // alone would drop the posts' profiles from the price and the drawing.
    const int placed = *array.count;
    *array.count = 0;
    for (const ProfileLine& l : straightFrameEdges(m)) {
        if (*array.count >= kMaxProfileRecords)
            break;
        const int n = ++*array.count;
        const bool forward = cmp(l.X1, x1) && cmp(l.Y1, y1) && cmp(l.X2, x2) && cmp(l.Y2, y2);
        const bool backward = cmp(l.X1, x2) && cmp(l.Y1, y2) && cmp(l.X2, x1) && cmp(l.Y2, y1);
        if (!forward && !backward)
            continue;
        const ProfileLine wanted{x1, y1, x2, y2};
        if (mark)
            mark(wanted, true);
        if (dialog)
            answer(entries[std::size_t(n)], l, dialog(n, l, kind), rows, true, scale);
        if (mark)
            mark(wanted, false);
    }
    *array.count = std::max(*array.count, placed);
}

std::vector<ProposedEdge> ProposedSpecialEdges(const ModelGeometry& m,
                                               const std::optional<geometry::BalconySizes>& balcony) {
    std::vector<ProposedEdge> out;
    if (m.ModelType != 3) {
        const geometry::ThresholdLineRecord& t = m.ThresholdLine;
        out.push_back({0, t.X1, t.Y1, t.X2, t.Y1});
        return out;
    }
    if (!balcony)
        return out;
    const double scale = m.ModelScale > 0 ? m.ModelScale : 1.0;
    const auto mm = [scale](double v) { return v / scale; };
    const geometry::BalconySizes& b = *balcony;
    const double L = (b.hasLeft() ? mm(b.LeftWidth) : 0) + mm(2) + mm(b.DoorWidth);
    if (b.hasLeft())
        out.push_back({0, 0, mm(b.LeftHeight), mm(b.LeftWidth), mm(b.LeftHeight)});
    if (b.hasRight())
        out.push_back({0, L, mm(b.RightHeight), L + mm(b.RightWidth), mm(b.RightHeight)});
    if (b.hasLeft())
        out.push_back({1, mm(b.LeftWidth), mm(b.LeftHeight), mm(b.LeftWidth), 0});
    if (b.hasRight())
        out.push_back({1, L, mm(b.RightHeight), L, 0});
    return out;
}

QString ProfileLabel(const AddProfileRecord& r) {
    QStringList parts;
    for (std::size_t j = 0; j < 3; ++j) {
        if (r.Name[j].isEmpty())
            continue;
        parts << (r.Comment[j].isEmpty() ? r.Name[j].section(QLatin1Char(' '), 0, 0) : r.Comment[j]);
    }
    return QLatin1Char(' ') + parts.join(QLatin1Char('+')) + QLatin1Char(' ');
}

std::vector<ProfileRecord> ToProfileRecords(const AddProfileEntries& entries, int count) {
    std::vector<ProfileRecord> out;
    for (int n = 1; n <= count && n < int(entries.size()); ++n) {
        const AddProfileRecord& a = entries[std::size_t(n)];
        ProfileRecord r;
        r.X1 = a.X1;
        r.Y1 = a.Y1;
        r.X2 = a.X2;
        r.Y2 = a.Y2;
        r.typedLength = a.LengthSetting;
        r.inUse = a.Used;
        for (std::size_t j = 0; j < 3; ++j) {
            ProfileLayer& l = r.layers[j];
            l.length = a.SideLength[j];
            l.width = a.Width[j];
            l.addition = a.Extra[j];
            l.cornerRule = a.Link[j];
            l.article = a.Name[j];
            l.description = a.Description[j];
            l.lastText = a.Comment[j];
        }
        out.push_back(r);
    }
    return out;
}

void FromProfileRecords(const std::vector<ProfileRecord>& records, AddProfileEntries& entries, int& count) {
    count = int(std::min<std::size_t>(records.size(), std::size_t(kMaxProfileRecords)));
    for (int n = 1; n <= count; ++n) {
        const ProfileRecord& r = records[std::size_t(n - 1)];
        AddProfileRecord& a = entries[std::size_t(n)];
        a.X1 = r.X1;
        a.Y1 = r.Y1;
        a.X2 = r.X2;
        a.Y2 = r.Y2;
        a.LengthSetting = r.typedLength;
        a.Used = r.inUse;
        for (std::size_t j = 0; j < 3; ++j) {
            const ProfileLayer& l = r.layers[j];
            a.SideLength[j] = l.length;
            a.Width[j] = l.width;
            a.Extra[j] = l.addition;
            a.Link[j] = l.cornerRule;
            a.Name[j] = l.article;
            a.Description[j] = l.description;
            a.Comment[j] = l.lastText;
        }
    }
}

} // namespace panel
