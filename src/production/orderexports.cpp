#include "orderexports.h"

#include "base/prompt.h"
#include "base/appsettings.h"
#include "platform/settings/registry.h"
#include "data/tdm.h"
#include "data/trmsrv.h"
#include "pricing/currencysettings.h"
#include "platform/text/text.h"
#include "platform/workbook/workbook.h"
#include "productionrun.h"
#include "orders/waybillrun.h"
#include "reports/scripttable.h"
#include "reports/workbookviewer.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace orders {

using script::Value;

namespace {

Value newTable() {
    return Value(script::Table{});
}

const QStringList kHandled = {
    QStringLiteral("StpView"),       QStringLiteral("SPanelsExportA"), QStringLiteral("NOPanesExpA"),
    QStringLiteral("StvShowA"),      QStringLiteral("OptA"),           QStringLiteral("Of1A"),
    QStringLiteral("Of2A"),          QStringLiteral("Of3A"),           QStringLiteral("ChkSumOfOfficeA"),
    QStringLiteral("MakePriceXYA"),  QStringLiteral("EUROA"),          QStringLiteral("ModelSizesA"),
};

QString withoutLastSeparator(const QString& numbers) {
    return numbers.endsWith(QStringLiteral(", ")) ? numbers.chopped(2) : numbers;
}

ProductionOrder productionOrderOf(const OrderSnapshot& o) {
    ProductionOrder p;
    p.id = o.id;
    p.nonakl = o.value(QStringLiteral("NONAKL")).toInt();
    p.clientName = o.text(QStringLiteral("_CLIENTNAME"));
    p.constructName = o.text(QStringLiteral("CONSTRUCTNAME"));
    p.readyDate = o.text(QStringLiteral("ZREADYD"));
    return p;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pure rules

QStringList RequestPrefixes(const QString& setting) {
    QString s = setting + u',';
    while (s.contains(QStringLiteral(",,")))
        s.replace(QStringLiteral(",,"), QStringLiteral(","));
    QStringList out;
    while (s.contains(u',')) {
        const qsizetype at = s.indexOf(u',');
        out << s.left(at);
        s.remove(0, at + 1);
    }
    return out;
}

bool MatchesRequestPrefix(const QString& name, const QString& prefix) {
    return name.left(prefix.size()).toUpper() == prefix;
}

std::vector<RequestRow> RequestRows(const panel::WaybillLists& lists, const QStringList& orders2,
                                    const QStringList& orders3, const QStringList& prefixes) {
    std::vector<RequestRow> rows;
    const auto add = [&](int group, const QStringList& orders, bool withSize) {
        const auto& g = lists.groups[std::size_t(group)];
        for (qsizetype j = 0; j < g[0].size(); ++j)
            for (const QString& p : prefixes)
                if (MatchesRequestPrefix(g[0][j], p))
                    rows.push_back({g[0][j], withSize ? g[1].value(j) : QString(),
                                    text::parseNumber(g[2].value(j)).value_or(0), orders.value(j)});
    };
    add(2, orders2, true);
    add(3, orders3, false);
    return rows;
}

QString SashOpeningText(int openingCode) {
    switch (openingCode) {
    case 1:
        return QStringLiteral("поворотная левая");
    case 2:
        return QStringLiteral("поворотная правая");
    case 8:
        return QStringLiteral("откидная");
    case 9:
        return QStringLiteral("поворотно-откидная левая");
    case 10:
        return QStringLiteral("поворотно-откидная правая");
    default:
        return QString();
    }
}

void MergeSashEntries(std::vector<SashEntry>& entries) {
    const std::size_t n = entries.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            if (i == j)
                continue;
            SashEntry& a = entries[i];
            SashEntry& b = entries[j];
            if (a.hardware != b.hardware || a.opening != b.opening || !a.withHardware || !b.withHardware)
                continue;
            const long long aw = std::llround(a.width), ah = std::llround(a.height);
            const long long bw = std::llround(b.width), bh = std::llround(b.height);
            if ((aw == bw && ah == bh) || (aw == bh && ah == bw)) {
                a.quantity += b.quantity;
                b.quantity = 0;
            }
        }
}

std::optional<std::pair<int, int>> PriceMatrixSteps(const QString& remark) {
    const QString r = remark.left(255);
    const qsizetype star = r.indexOf(u'*');
    if (star < 0)
        return std::nullopt;
    bool okA = false, okB = false;
    const int a = r.left(star).trimmed().toInt(&okA);
    const int b = r.mid(star + 1).trimmed().toInt(&okB);
    if (!okA || !okB || a <= 1 || b <= 1)
        return std::nullopt;
    return std::make_pair(a, b);
}

int PriceMatrixSize(double first, double last, int n, int k) {
    return int(std::lround(first + (last - first) / (n - 1) * (k - 1)));
}

QStringList OfficeNames(const settings::Registry& registry, int clientNumber) {
    QStringList out;
    for (int i = 1; i <= 4; ++i)
        out << registry.readString(base::appSettingsKey(clientNumber), QStringLiteral("Office%1").arg(i))
                   .value_or(QString())
                   .trimmed();
    return out;
}

std::optional<int> OfficeOfClient(const QString& clientName, const QStringList& offices) {
    const QString upper = clientName.toUpper();
    for (int i = 0; i < offices.size() && i < 4; ++i)
        if (!offices[i].isEmpty() && upper.contains(offices[i].toUpper()))
            return i + 1;
    if (!clientName.contains(u'('))
        return 5;
    return std::nullopt;
}

std::optional<int> ModelSizeGroup(const QString& modelName) {
    static const std::array<QStringList, 10> groups = {
        QStringList{QStringLiteral("1F")},
        QStringList{QStringLiteral("1O")},
        QStringList{QStringLiteral("1PL"), QStringLiteral("1PP")},
        QStringList{QStringLiteral("1POL"), QStringLiteral("1POP")},
        QStringList{QStringLiteral("1FPOP"), QStringLiteral("1POLF")},
        QStringList{QStringLiteral("1FPP"), QStringLiteral("1PLF")},
        QStringList{QStringLiteral("1F2FPOP"), QStringLiteral("1F2POLF")},
        QStringList{QStringLiteral("1FPOLF"), QStringLiteral("1FPOPF")},
        QStringList{QStringLiteral("1POLFPP"), QStringLiteral("1PPFPOL")},
        QStringList{QStringLiteral("1F2PL"), QStringLiteral("1F2PP")},
    };
    for (std::size_t k = 0; k < groups.size(); ++k)
        if (groups[k].contains(modelName, Qt::CaseSensitive))
            return int(k) + 1;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Frame

bool DocumentActionList::handles(const QString& action) const {
    for (const OrderDocumentActions* p : parts_)
        if (p && p->handles(action))
            return true;
    return false;
}

void DocumentActionList::run(const QString& action) {
    for (OrderDocumentActions* p : parts_)
        if (p && p->handles(action)) {
            p->run(action);
            return;
        }
}

bool OrderExports::handles(const QString& action) const {
    if (action == QStringLiteral("EUROA"))
        return s_.currency && s_.priceMessage;
    if (action == QStringLiteral("ChkSumOfOfficeA"))
        return bool(s_.showWorkbook);
    if (action == QStringLiteral("ModelSizesA"))
        return s_.source && s_.showWorkbook;
    if (!s_.scripts)
        return false;
    if (action == QStringLiteral("Of1A") || action == QStringLiteral("Of2A") || action == QStringLiteral("Of3A"))
        return s_.engine != nullptr;
    return s_.source && kHandled.contains(action);
}

void OrderExports::run(const QString& action) {
    if (action == QStringLiteral("StpView"))
        ExportPanes(600, QStringLiteral("Показать стеклопакеты?"), QStringLiteral("PanesToExcel.txt"), false, false);
    else if (action == QStringLiteral("SPanelsExportA"))
        ExportPanes(616, QStringLiteral("Показать сендвичи?"), QStringLiteral("SPanelsToExcel.txt"), false, true);
    else if (action == QStringLiteral("NOPanesExpA"))
        ExportPanes(618, QStringLiteral("Показать размеры \"нет стеклопакетов\"?"),
                    QStringLiteral("NPanelsToExcel.txt"), true, false);
    else if (action == QStringLiteral("StvShowA"))
        StvShowA();
    else if (action == QStringLiteral("OptA"))
        OptA();
    else if (action == QStringLiteral("Of1A"))
        MakeExtOffer(1);
    else if (action == QStringLiteral("Of2A"))
        MakeExtOffer(2);
    else if (action == QStringLiteral("Of3A"))
        MakeExtOffer(3);
    else if (action == QStringLiteral("ChkSumOfOfficeA"))
        ChkSumOfOfficeA();
    else if (action == QStringLiteral("MakePriceXYA"))
        MakePriceXYA();
    else if (action == QStringLiteral("EUROA"))
        EUROA();
    else if (action == QStringLiteral("ModelSizesA"))
        ModelSizeSheets();
}

std::vector<OrderSnapshot> OrderExports::chosenOrders() const {
    std::vector<OrderSnapshot> orders = s_.selectedOrders ? s_.selectedOrders() : std::vector<OrderSnapshot>{};
    if (orders.empty())
        s_.prompt.error(kNoOrder);
    return orders;
}

bool OrderExports::ask(const QString& question) const {
    return s_.prompt.question(question);
}

PanelSwitch OrderExports::panels() const {
    if (auto* b = dynamic_cast<OfferBrowserState*>(s_.dm.offerBrowser()))
        return b->panels;
    return {};
}

void OrderExports::idle() const {
    if (s_.processEvents)
        s_.processEvents();
}

bool OrderExports::runScript(reports::ScriptRun& run) {
    lastScriptInput = run.in;
    if (!s_.scripts) {
        s_.prompt.error(QStringLiteral("Сценарии отчетов недоступны."));
        return false;
    }
    return s_.scripts->run(run).has_value();
}

ExportConstruction OrderExports::recalc(long long orderId, long long constructionId, const ExportRequest& request) {
    if (!s_.source)
        throw std::runtime_error("Пересчет конструкций заказа недоступен.");
    if (!s_.model)
        throw std::runtime_error("Сохраненные конструкции заказа недоступны.");
    return s_.source->recalculate(s_.model(constructionId), orderId, request);
}

// ---------------------------------------------------------------------------------------------
// Panes

std::optional<std::vector<OrderPane>> OrderExports::ExportPanes(int tag, const QString& question,
                                                                const QString& fileName, bool noGlass, bool panelsOnly,
                                                                bool currentOnly) {
    std::vector<OrderSnapshot> orders;
    if (currentOnly) {
        if (auto c = s_.currentOrder ? s_.currentOrder() : std::nullopt)
            orders.push_back(*c);
    } else if (s_.selectedOrders) {
        orders = s_.selectedOrders();
    }
    if (orders.empty()) {
        s_.prompt.error(kNoOrder);
        return std::nullopt;
    }
    if (!currentOnly) {
        const QVariant ready = s_.currentOrder ? s_.currentOrder().value_or(OrderSnapshot{}).value(QStringLiteral("ZREADYD"))
                                               : QVariant();
        if (!ready.toDate().isValid())
            s_.prompt.error(QStringLiteral("Внимание! Сомнительная дата готовности!"));
        if (!ask(question))
            return std::nullopt;
    }
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    std::vector<OrderPane> list;
    bool found = false;
    const std::vector<OrderPane> spare = ReadLeftoverPanes(LeftoverPanesFile(s_.extrepFolder), &found);
    ExportRequest request;
    request.noGlass = noGlass;
    request.panels = panelsOnly;
    for (const OrderSnapshot& o : orders) {
        int positionNo = 0;
        for (long long c : s_.store.constructionIds(o.id)) {
            ++positionNo;
            idle();
            const ExportConstruction k = recalc(o.id, c, request);
            for (OrderPane p : k.production.panes) {
                p.orderText = o.text(QStringLiteral("NONAKL"));
                p.orderNumber = o.value(QStringLiteral("NONAKL")).toInt();
                p.orderId = o.id;
                p.constructionId = c;
                p.position = k.production.position;
                p.positionNo = positionNo;
                list.push_back(std::move(p));
            }
        }
    }
    const data::SettingsValues& cfg = s_.dm.settings();
    GroupEqualPanes(list, {cfg.CfgNeverGroupGlassUnits != 0, cfg.CfgNoGroupGlassUnits != 0,
                           cfg.CfgNoSortGlassByFormula != 0});
    if (currentOnly)
        return list;
    const PaneVariables v = LoadPanesToVariants(list, spare);
    reports::ScriptRun run;
    run.tag = tag;
    run.fileName = fileName;
    run.registration = reports::RegisterLibrary | reports::RegisterMain;
    run.in = {{QStringLiteral("QP"), Value(v.QP)},  {QStringLiteral("QO"), Value(v.QO)},
              {QStringLiteral("RC"), v.RC},         {QStringLiteral("RCO"), v.RCO},
              {QStringLiteral("CURDIR"), Value(s_.workFolder)}};
    if (!runScript(run))
        return std::nullopt;
    return list;
}

// ---------------------------------------------------------------------------------------------
// Sashes

bool OrderExports::StvShowA() {
    const std::vector<OrderSnapshot> orders = chosenOrders();
    if (orders.empty())
        return false;
    if (!ask(QStringLiteral("Показать створки?")))
        return false;
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    Value rc = newTable();
    int qc = 0;
    QString numbers;
    for (const OrderSnapshot& o : orders) {
        const QString number = o.text(QStringLiteral("NONAKL"));
        numbers += number + QStringLiteral(", ");
        std::vector<SashEntry> entries;
        const std::vector<long long> constructions = s_.store.constructionIds(o.id);
        int row = 0;
        for (long long c : constructions) {
            ++row;
            idle();
            const ExportConstruction k = recalc(o.id, c);
            for (const ExportSash& s : k.sashes) {
                if (s.openingCode == 16)
                    continue;
                entries.push_back({s.width - 40, s.height - 40, SashOpeningText(s.openingCode),
                                   k.production.quantity, k.production.hardwareName, s.withHardware});
            }
        }
        MergeSashEntries(entries);
        for (const SashEntry& e : entries) {
            if (e.quantity <= 0)
                continue;
            const QString mark = e.withHardware ? QString() : QStringLiteral("ш");
            Value row = newTable();
            row.set(1, Value(++qc));
            row.set(2, Value(number));
            row.set(3, Value(e.opening));
            row.set(4, Value(QString::number(std::llround(e.width)) + mark));
            row.set(6, Value(QString::number(std::llround(e.height)) + mark));
            row.set(7, Value(e.quantity));
            row.set(8, Value(e.hardware));
            rc.set(qc, row);
        }
    }
    reports::ScriptRun run;
    run.tag = 602;
    run.fileName = QStringLiteral("SToExcel.txt");
    run.registration = reports::RegisterLibrary | reports::RegisterMain;
    run.in = {{QStringLiteral("QC"), Value(qc)},
              {QStringLiteral("RC"), rc},
              {QStringLiteral("NOOFFERS"), Value(withoutLastSeparator(numbers))}};
    return runScript(run);
}

// ---------------------------------------------------------------------------------------------
// Profiles

bool OrderExports::OptA() {
    const std::vector<OrderSnapshot> orders = chosenOrders();
    if (orders.empty())
        return false;
    if (!ask(QStringLiteral("Показать профиля?")))
        return false;
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    const std::vector<OptProfileRow> rows = LoadOptProfiles(s_.srv.transaction(data::DbGlobal));
    ProductionBatch batch;
    const QDate today = QDate::currentDate();
    for (const OrderSnapshot& o : orders) {
        const ProductionOrder order = productionOrderOf(o);
        const std::vector<long long> constructions = s_.store.constructionIds(o.id);
        int row = 0;
        for (long long c : constructions) {
            ++row;
            idle();
            ExportConstruction k = recalc(o.id, c);
            ExtractContext ctx{&order, &k.production, today};
            // Frame, mullion and sash profiles, each item taken by the first row that matches it.
            std::array<std::vector<bool>, 3> taken;
            for (const OptProfileRow& row : rows)
                for (std::size_t l = 0; l < taken.size(); ++l)
                    ExtractProfiles(k.production.lists[l], taken[l], batch, row, ctx);
        }
    }
    if (batch.profiles.empty()) {
        s_.prompt.error(QStringLiteral("Список профилей пуст!"));
        return false;
    }
    Value prrc = newTable(), qpr = newTable();
    const QString day = QLocale(QLocale::Russian).toString(today, QLocale::ShortFormat);
    for (std::size_t i = 0; i < batch.profiles.size(); ++i) {
        prrc.set(static_cast<long long>(i) + 1, ProfileSheet(batch.profiles[i], day));
        qpr.set(static_cast<long long>(i) + 1, int(batch.profiles[i].rows.size()));
    }
    reports::ScriptRun run;
    run.tag = 603;
    run.fileName = QStringLiteral("ProfilesToExcel.txt");
    run.registration = reports::RegisterLibrary | reports::RegisterMain;
    run.in = {{QStringLiteral("Q"), Value(int(batch.profiles.size()))},
              {QStringLiteral("PRRC"), prrc},
              {QStringLiteral("QPR"), qpr}};
    return runScript(run);
}

// ---------------------------------------------------------------------------------------------
// Request sheets

bool OrderExports::MakeExtOffer(int request) {
    if (request < 1 || request > 3)
        return false;
    const std::vector<OrderSnapshot> orders = chosenOrders();
    if (orders.empty())
        return false;
    const data::SettingsValues& cfg = s_.dm.settings();
    const QString setting = request == 1   ? cfg.CfgRequestSheetName1
                            : request == 2 ? cfg.CfgRequestSheetName2
                                           : cfg.CfgRequestSheetName3;
    const QStringList prefixes = RequestPrefixes(setting);
    const bool apart = cfg.CfgNoGroupByOrderInSheet[std::size_t(request - 1)] != 0;
    if (!ask(QStringLiteral("Показать заявку?")))
        return false;
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);

    panel::WaybillLists copy;
    QStringList orders2, orders3;
    for (const OrderSnapshot& o : orders) {
        const QString number = o.text(QStringLiteral("NONAKL"));
        panel::WaybillLists lines;
        // The request keeps every line of the order's lists; the lines of groups 2 and 3 remember
        // their order.
        const auto takeLines = [&] {
            for (std::size_t g = 0; g < lines.groups.size(); ++g)
                for (std::size_t l = 0; l < lines.groups[g].size(); ++l)
                    copy.groups[g][l] << lines.groups[g][l];
            for (qsizetype i = 0; i < lines.groups[2][0].size(); ++i)
                orders2 << number;
            for (qsizetype i = 0; i < lines.groups[3][0].size(); ++i)
                orders3 << number;
            lines = {};
        };
        const std::vector<long long> constructions = s_.store.constructionIds(o.id);
        int row = 0;
        for (long long c : constructions) {
            ++row;
            idle();
            if (!s_.engine || !s_.model)
                throw std::runtime_error("Пересчет конструкций заказа недоступен.");
            // The lines the offer run of the construction adds, as the combined waybill reads them.
            addWaybillLines(lines, readWaybillLines(*s_.engine, s_.model(c),
                                                    ClosingOrder{o.id, c, row, int(constructions.size()), {}})
                                       .lines);
            if (apart)
                takeLines();
        }
        takeLines();
    }
    const std::vector<RequestRow> rows = RequestRows(copy, orders2, orders3, prefixes);
    Value nd = newTable();
    int nc = 0;
    for (const RequestRow& r : rows) {
        Value row = newTable();
        row.set(0, Value(0));
        row.set(1, Value(r.name));
        row.set(2, Value(r.size));
        row.set(3, Value(r.quantity));
        row.set(4, Value(r.order));
        row.set(5, Value(QString()));
        nd.set(++nc, row);
    }
    reports::ScriptRun run;
    run.tag = 609 + request;
    run.fileName = QStringLiteral("req%1.txt").arg(request);
    run.registration = reports::RegisterLibrary | reports::RegisterMain;
    run.in = {{QStringLiteral("ND"), nd}, {QStringLiteral("NC"), Value(nc)}};
    return runScript(run);
}

// ---------------------------------------------------------------------------------------------
// Orders by office

std::optional<QString> OrderExports::ChkSumOfOfficeA() {
    const std::vector<OrderSnapshot> orders = chosenOrders();
    if (orders.empty())
        return std::nullopt;
    if (s_.checkAccess && !s_.checkAccess(0))
        return std::nullopt;
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    const QStringList offices = s_.officeNames ? s_.officeNames() : QStringList{};
    workbook::Workbook wb = workbook::Workbook::withDefaultSheets(1);
    workbook::Sheet& sheet = wb.sheet(1);
    for (int i = 0; i < 4; ++i)
        sheet.setValue(6 + i, 2, offices.value(i));
    const auto add = [&sheet](int row, int col, double v) {
        const double was = text::parseNumber(sheet.value(row, col).toString()).value_or(0);
        sheet.setValue(row, col, was + v);
    };
    for (const OrderSnapshot& o : orders) {
        const std::optional<int> office = OfficeOfClient(o.text(QStringLiteral("_CLIENTNAME")), offices);
        if (!office)
            continue;
        double sum = 0, quantity = 0;
        for (long long c : s_.store.constructionIds(o.id)) {
            const ConstructionLists lists = s_.store.LoadConstructionLists(c);
            sum += constructionAmount(lists);
            quantity += text::parseNumber(lists[3].value(5)).value_or(0);
        }
        const QDate act = o.value(QStringLiteral("ACTDATE")).toDate();
        if (!act.isValid())
            continue;
        const int month = act.month();
        add(5 + *office, 2 * month + 2, sum);
        add(5 + *office, 2 * month + 1, quantity);
    }
    const QString path = reports::saveForViewing(wb, s_.extrepFolder, QStringLiteral("offices"));
    if (s_.showWorkbook)
        s_.showWorkbook(wb, path);
    return path;
}

// ---------------------------------------------------------------------------------------------
// Sizes by model group

std::optional<QString> OrderExports::ModelSizeSheets() {
    const std::vector<OrderSnapshot> orders = chosenOrders();
    if (orders.empty())
        return std::nullopt;
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    workbook::Workbook wb = workbook::Workbook::withDefaultSheets(10);
    std::array<int, 10> nextRow;
    nextRow.fill(kModelSizeFirstRow);
    QStringList failed;
    for (const OrderSnapshot& o : orders) {
        const QString number = o.text(QStringLiteral("NONAKL"));
        int position = 0;
        for (long long c : s_.store.constructionIds(o.id)) {
            ++position;
            idle();
            // The number goes to the sheet the last construction of a group left active.
            wb.sheet(wb.activeSheet()).setValue(1, 1, number);
            ExportConstruction k;
            // One try: a construction that cannot be recalculated is named once and left out, so
            // that one damaged construction neither stops the sheets nor repeats its message.
            try {
                k = recalc(o.id, c);
            } catch (const std::exception& e) {
                const QString why = QString::fromUtf8(e.what());
                failed << QStringLiteral("заказ %1, конструкция %2").arg(number).arg(position) +
                              (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
                continue;
            }
            const std::optional<int> group = ModelSizeGroup(k.modelName);
            if (!group)
                continue;
            wb.setActiveSheet(*group);
            workbook::Sheet& sheet = wb.sheet(*group);
            int& row = nextRow[std::size_t(*group - 1)];
            sheet.setValue(row, 1, k.modelName);
            sheet.setValue(row, 2, k.height);
            sheet.setValue(row, 3, k.width);
            sheet.setValue(row, 4, k.production.quantity);
            ++row;
        }
    }
    if (!failed.isEmpty())
        s_.prompt.error(QStringLiteral("Не удалось пересчитать конструкции:\n") + failed.join(u'\n'));
    const QString path = reports::saveForViewing(wb, s_.extrepFolder, QStringLiteral("modelsizes"));
    if (s_.showWorkbook)
        s_.showWorkbook(wb, path);
    return path;
}

// ---------------------------------------------------------------------------------------------
// Price matrix

bool OrderExports::MakePriceXYA() {
    const std::vector<OrderSnapshot> orders = chosenOrders();
    if (orders.empty())
        return false;
    const QString refused = QStringLiteral("На основе данного заказа невозможно сформировать матрицу цен!");
    const PanelSwitch panelSwitch = panels();
    PanelsOff off(panelSwitch);
    Value o = newTable();
    int k = 0;
    // What the orders say of themselves is checked before any construction is recalculated.
    for (const OrderSnapshot& order : orders)
        if (s_.store.constructionIds(order.id).size() != 2 || !PriceMatrixSteps(order.text(QStringLiteral("ZREM")))) {
            s_.prompt.error(refused);
            return false;
        }
    for (const OrderSnapshot& order : orders) {
        const std::vector<long long> ids = s_.store.constructionIds(order.id);
        const std::optional<std::pair<int, int>> steps = PriceMatrixSteps(order.text(QStringLiteral("ZREM")));
        const ExportConstruction first = recalc(order.id, ids[0]);
        const ExportConstruction second = recalc(order.id, ids[1]);
        const double w1 = std::round(first.width), h1 = std::round(first.height);
        const double w2 = std::round(second.width), h2 = std::round(second.height);
        if (first.modelType != 0 || second.modelType != 0 || w2 < w1 || h2 < h1) {
            s_.prompt.error(refused);
            return false;
        }
        const auto [a, b] = *steps;
        Value m = newTable();
        for (int f = 1; f <= b; ++f)
            for (int i = 1; i <= a; ++i) {
                idle();
                ExportRequest r;
                r.priced = true;
                r.width = PriceMatrixSize(w1, w2, a, i);
                r.height = PriceMatrixSize(h1, h2, b, f);
                const ExportConstruction priced = recalc(order.id, ids[0], r);
                m.set(i, f, Value(priced.price));
                m.set(i, 0, Value(r.width));
                m.set(0, f, Value(r.height));
            }
        Value e = newTable();
        e.set(0, Value(order.id));
        e.set(1, Value(first.modelName));
        e.set(2, Value(a));
        e.set(3, Value(b));
        e.set(4, m);
        o.set(++k, e);
    }
    reports::ScriptRun run;
    run.tag = 624;
    run.fileName = QStringLiteral("makepmatr.txt");
    run.registration = reports::RegisterLibrary | reports::RegisterMain;
    run.in = {{QStringLiteral("O"), o}, {QStringLiteral("OQ"), Value(k)}};
    if (!runScript(run))
        return false;
    s_.prompt.info(QStringLiteral("Матрица подготовлена!"));
    return true;
}

// ---------------------------------------------------------------------------------------------
// "€"

void OrderExports::EUROA() {
    if (!s_.currency || !s_.priceMessage)
        return;
    // The extra currency's rate and sign come back however the price message ends.
    struct Restore {
        pricing::CurrencySettings& c;
        double kurs;
        QString sign;
        ~Restore() {
            c.Kurs = kurs;
            c.SVALStr = sign;
        }
    } restore{*s_.currency, s_.currency->Kurs, s_.currency->SVALStr};
    s_.currency->Kurs = 1.0;
    // At rate 1 the price is in the base currency, and the message names that one.
    const int base = s_.dm.settings().CfgBaseCurrency;
    s_.currency->SVALStr = base == 0   ? QStringLiteral("€")
                           : base == 1 ? QStringLiteral("$")
                           : base == 2 ? QStringLiteral("грн.")
                                       : QString();
    s_.priceMessage();
}

} // namespace orders
