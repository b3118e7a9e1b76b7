// The workbook as scripts see it: objects with methods in place of the spreadsheet application.
#include "platform/workbook/workbook.h"
#include "scriptautomation.h"
#include "scriptlibrary.h"

namespace reports {

using script::argument;
using script::EScriptError;
using script::Value;
using script::Values;
using workbook::Border;
using workbook::CellFormat;
using workbook::HAlign;
using workbook::Range;
using workbook::VAlign;

namespace {

// The number goes on as the script gave it, so rows, columns and sheet positions follow the
// workbook's own counting.
int intArg(const Values& a, std::size_t n, const QString& method) {
    return int(argument(a, n, method.toUtf8().constData()).toInteger());
}

// Changes just the properties the spec names and leaves the others as the cell has them. A script
// can therefore set bold in one call and a fill in the next without losing the bold.
void applyFormat(CellFormat& f, const Value& spec) {
    if (const Value v = spec.field(QStringLiteral("font")); !v.isNil())
        f.font.name = v.toString();
    if (const Value v = spec.field(QStringLiteral("size")); !v.isNil())
        f.font.size = v.toDouble();
    if (const Value v = spec.field(QStringLiteral("bold")); !v.isNil())
        f.font.bold = v.toBool();
    if (const Value v = spec.field(QStringLiteral("italic")); !v.isNil())
        f.font.italic = v.toBool();
    if (const Value v = spec.field(QStringLiteral("wrap")); !v.isNil())
        f.wrap = v.toBool();
    if (const Value v = spec.field(QStringLiteral("numberFormat")); !v.isNil())
        f.numberFormat = v.toString();
    if (const Value v = spec.field(QStringLiteral("fill")); !v.isNil())
        f.fillColour = int(v.toInteger());
    // Read after "fill", so when a spec gives both, the palette colour is the one that stays.
    if (const Value v = spec.field(QStringLiteral("colourIndex")); !v.isNil())
        f.fillColour = paletteColour(int(v.toInteger()));
    // The words are compared in lower case, and "true" counts as thin. An unlisted word, such as
    // "double", removes the border rather than leaving it as it was.
    if (const Value v = spec.field(QStringLiteral("border")); !v.isNil()) {
        const QString b = v.toString().toLower();
        f.border = b == u"thin" || b == u"true" ? Border::Thin
                   : b == u"medium"             ? Border::Medium
                   : b == u"thick"              ? Border::Thick
                                                : Border::None;
    }
    // An unlisted word sets General, which drops an alignment given earlier.
    if (const Value v = spec.field(QStringLiteral("align")); !v.isNil()) {
        const QString a = v.toString().toLower();
        f.hAlign = a == u"left"     ? HAlign::Left
                   : a == u"center" ? HAlign::Center
                   : a == u"right"  ? HAlign::Right
                                    : HAlign::General;
    }
    // Unlike the horizontal case the fallback is a real position: a word other than "center" or
    // "top" puts the text at the bottom.
    if (const Value v = spec.field(QStringLiteral("valign")); !v.isNil()) {
        const QString a = v.toString().toLower();
        f.vAlign = a == u"center" ? VAlign::Center : a == u"top" ? VAlign::Top : VAlign::Bottom;
    }
}

class WorkbookObject;

// One sheet as a script object. Sharing the workbook keeps it in memory while a script still holds
// the sheet, but the sheet itself can be deleted meanwhile, so the raw pointer is checked against
// the book before each use.
class SheetObject : public script::Object {
public:
    SheetObject(std::shared_ptr<workbook::Workbook> wb, workbook::Sheet* sheet)
        : wb_(std::move(wb)), sheet_(sheet) {}
    QString typeName() const override { return QStringLiteral("Sheet"); }

    // Picks the method by its exact name, letter case included. Methods without a result return an
    // empty list, and a workbook error is turned into the script's own error type.
    Values call(const QString& m, const Values& a) override {
        // Looked up before the method name is examined, so a deleted sheet is reported as such
        // whatever was called on it.
        workbook::Sheet& s = sheet();
        try {
            if (m == u"Name")
                return {s.name()};
            // The workbook renames by position, counted from 1, so the sheet's number is found
            // first by comparing addresses. The script receives what renameSheet returns.
            if (m == u"Rename") {
                for (int i = 1; i <= wb_->sheetCount(); ++i)
                    if (&wb_->sheet(i) == &s)
                        return {wb_->renameSheet(i, argument(a, 0, "Rename").toString())};
                return {false};
            }
            if (m == u"Set") {
                s.setValue(intArg(a, 0, m), intArg(a, 1, m), argument(a, 2, "Set").toVariant());
                return {};
            }
            if (m == u"SetText") { // kept as text even when it looks like a number or formula
                workbook::Cell& c = s.cellForEdit(intArg(a, 0, m), intArg(a, 1, m));
                // A formula left in the cell would stand beside the new text.
                c.formula.clear();
                c.value = argument(a, 2, "SetText").toString();
                return {};
            }
            if (m == u"Get")
                return {Value::fromVariant(s.value(intArg(a, 0, m), intArg(a, 1, m)))};
            if (m == u"Text")
                return {s.text(intArg(a, 0, m), intArg(a, 1, m))};
            if (m == u"Formula") {
                s.setFormula(intArg(a, 0, m), intArg(a, 1, m), argument(a, 2, "Formula").toString());
                return {};
            }
            if (m == u"FormulaR1C1") {
                s.setFormulaR1C1(intArg(a, 0, m), intArg(a, 1, m), argument(a, 2, "FormulaR1C1").toString());
                return {};
            }
            if (m == u"Merge") {
                s.merge(range(a, m));
                return {};
            }
            // The spec is the fifth argument, after the two corners: Format(1, 1, 3, 5, spec)
            // covers the cells from (1, 1) to (3, 5).
            if (m == u"Format") {
                const Value spec = argument(a, 4, "Format");
                s.formatRange(range(a, m), [&](CellFormat& f) { applyFormat(f, spec); });
                return {};
            }
            if (m == u"ColumnWidth") {
                s.setColumnWidth(intArg(a, 0, m), argument(a, 1, "ColumnWidth").toDouble());
                return {};
            }
            // With the column number alone the column is hidden; a false second argument shows it
            // again.
            if (m == u"HideColumn") {
                s.setColumnHidden(intArg(a, 0, m), a.size() < 2 || a[1].toBool());
                return {};
            }
            if (m == u"AutoFit") {
                s.autoFitColumns(intArg(a, 0, m), intArg(a, 1, m));
                return {};
            }
            if (m == u"LastRow")
                return {s.lastRow()};
            if (m == u"LastColumn")
                return {s.lastColumn()};
            // The setup is edited in place through a reference, so settings absent from the spec
            // keep their values.
            if (m == u"PageSetup") {
                const Value spec = argument(a, 0, "PageSetup");
                auto& p = s.pageSetup();
                if (const Value v = spec.field(QStringLiteral("landscape")); !v.isNil())
                    p.landscape = v.toBool();
                if (const Value v = spec.field(QStringLiteral("fitWidth")); !v.isNil())
                    p.fitWidth = int(v.toInteger());
                if (const Value v = spec.field(QStringLiteral("fitHeight")); !v.isNil())
                    p.fitHeight = int(v.toInteger());
                if (const Value v = spec.field(QStringLiteral("leftMargin")); !v.isNil())
                    p.leftMarginCm = v.toDouble();
                if (const Value v = spec.field(QStringLiteral("rightMargin")); !v.isNil())
                    p.rightMarginCm = v.toDouble();
                return {};
            }
        } catch (const workbook::EWorkbookError& e) {
            // Callers of a script expect EScriptError, so the workbook's message is carried over
            // into that type.
            throw EScriptError(e.message());
        }
        // Each branch above returns, so getting here means that no method name matched.
        throw EScriptError(QStringLiteral("У листа нет метода %1").arg(m));
    }

private:
    // Compares addresses and uses the pointer only after a match, so a sheet that has left the
    // book ends in a script error instead of a read through a dead pointer.
    workbook::Sheet& sheet() {
        for (int i = 1; i <= wb_->sheetCount(); ++i)
            if (&wb_->sheet(i) == sheet_)
                return *sheet_;
        throw EScriptError(QStringLiteral("Лист удалён из книги"));
    }
    // Takes the first four arguments as two corners, in the same order as the single-cell methods
    // take theirs.
    static Range range(const Values& a, const QString& m) {
        return Range{{intArg(a, 0, m), intArg(a, 1, m)}, {intArg(a, 2, m), intArg(a, 3, m)}};
    }
    std::shared_ptr<workbook::Workbook> wb_;
    workbook::Sheet* sheet_;
};

// The workbook as a script object. It shares ownership of the book with the sheet objects it hands
// out, sends save paths through the path policy, and leaves showing the book to the callback.
class WorkbookObject : public script::Object {
public:
    WorkbookObject(std::shared_ptr<workbook::Workbook> wb, const ScriptPathPolicy* paths, ShowWorkbook show)
        : wb_(std::move(wb)), paths_(paths), show_(std::move(show)) {}
    QString typeName() const override { return QStringLiteral("Workbook"); }

    Values call(const QString& m, const Values& a) override {
        try {
            if (m == u"SheetCount")
                return {wb_->sheetCount()};
            if (m == u"Sheet") {
                // A number selects by position and anything else by name. The name lookup reports
                // a missing sheet with a null pointer, hence the check that follows.
                const Value& which = argument(a, 0, "Sheet");
                workbook::Sheet* s =
                    which.isNumber() ? &wb_->sheet(int(which.toInteger())) : wb_->findSheet(which.toString());
                if (!s)
                    throw EScriptError(QStringLiteral("В книге нет листа \"%1\"").arg(which.toString()));
                return {sheetObject(*s)};
            }
            // Without an argument an empty name is passed on, and the workbook decides what to do
            // with it.
            if (m == u"AddSheet")
                return {sheetObject(wb_->addSheet(a.empty() ? QString() : a[0].toString()))};
            if (m == u"DeleteSheet") {
                wb_->deleteSheet(intArg(a, 0, m));
                return {};
            }
            if (m == u"Activate") {
                wb_->setActiveSheet(intArg(a, 0, m));
                return {};
            }
            if (m == u"Recalculate") {
                wb_->recalculate();
                return {};
            }
            if (m == u"Save") {
                // The book is written to the path that the policy's check returns, not directly to
                // the script's text.
                wb_->save(paths_->check(argument(a, 0, "Save").toString()));
                return {};
            }
            if (m == u"Show") {
                // Recalculated first so that the window opens on current formula results. Without
                // a callback this is all that Show does.
                wb_->recalculate();
                if (show_)
                    show_(wb_);
                return {};
            }
        } catch (const workbook::EWorkbookError& e) {
            throw EScriptError(e.message());
        }
        throw EScriptError(QStringLiteral("У книги нет метода %1").arg(m));
    }

private:
    // Makes a new wrapper for each request. Two wrappers of one sheet are different script
    // objects, but both edit the same sheet.
    Value sheetObject(workbook::Sheet& s) {
        return Value(std::shared_ptr<script::Object>(std::make_shared<SheetObject>(wb_, &s)));
    }
    std::shared_ptr<workbook::Workbook> wb_;
    const ScriptPathPolicy* paths_;
    ShowWorkbook show_;
};

} // namespace

// Only the pointer to the path policy is kept, so the policy must outlive the returned object.
std::shared_ptr<script::Object> makeWorkbookObject(std::shared_ptr<workbook::Workbook> wb, ScriptLibrary*,
                                                   const ScriptPathPolicy* paths, ShowWorkbook show) {
    return std::make_shared<WorkbookObject>(std::move(wb), paths, std::move(show));
}

} // namespace reports
