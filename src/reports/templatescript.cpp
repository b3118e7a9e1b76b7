/*
 * Runs a report template's Pascal script while the report is prepared and answers the expressions
 * in its texts. prepareWithScript builds a TemplateScriptSource, which compiles the script
 * together with a generated function for each distinct expression and then serves the report
 * engine as its data source. Field references, aggregates and names the script does not know are
 * rewritten into RmField, RmAgg and RmVar calls. The script's host objects share one State and
 * find bands and objects by name at each use, so changes reach the running report. A template that
 * needs its page count is prepared twice, with a separate source for each pass.
 */
#include "reports/templatescript.h"
#include "reports/scriptrunwatch.h"

#include "platform/report/fr3reader.h"
#include "platform/script/pascalengine.h"
#include "platform/text/text.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>

namespace reports {

namespace pas = script::pascal;

namespace {

// Scripts give positions and sizes in the template format's units while the report engine keeps
// millimetres; toUnits and toMm convert between them with this factor.
constexpr double kUnitMm = report::kFr3UnitMm;

// Letters are judged by Unicode, so Cyrillic names count as identifiers too.
bool isIdentStart(QChar c) {
    return c.isLetter() || c == u'_';
}
// The # sign is accepted after the first character so that engine names such as Page# are read as
// one word.
bool isIdentPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'#';
}

// An omitted argument reads as an empty variant instead of going past the end of the list.
pas::Variant argument(const pas::Variants& args, std::size_t i) {
    return i < args.size() ? args[i] : pas::Variant();
}

// Makes a literal of the dialect by doubling the apostrophes inside: it's becomes 'it''s'. Names
// placed in generated calls go through here so that an apostrophe cannot end the literal early.
QString quoted(const QString& s) {
    QString q = s;
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

// `<ds."FIELD">` or `<Name>` at i; the length matched and the call it stands for.
std::optional<std::pair<qsizetype, QString>> angleReference(const QString& s, qsizetype i) {
    // \G ties the match to position i; without it the search could find a reference further on and
    // replace the wrong characters. <Sales."Qty"> becomes RmField('Sales', 'Qty').
    static const QRegularExpression field(QStringLiteral(R"re(\G<\s*([\w]+)\s*\.\s*"([^"]*)"\s*>)re"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    // The closing bracket is required right after the name, so the comparison a < b is not taken
    // for a reference, while <Page#> is.
    static const QRegularExpression name(QStringLiteral(R"(\G<\s*([\w][\w#]*)\s*>)"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QRegularExpressionMatch m = field.match(s, i);
    if (m.hasMatch())
        return std::make_pair(
            m.capturedLength(),
            QStringLiteral("RmField(%1, %2)").arg(quoted(m.captured(1)), quoted(m.captured(2))));
    m = name.match(s, i);
    if (m.hasMatch())
        return std::make_pair(m.capturedLength(), QStringLiteral("RmVar(%1)").arg(quoted(m.captured(1))));
    // Tells the caller that this bracket is an ordinary character, as in a < b or a <> b.
    return std::nullopt;
}

// The script with <ds."F"> and <Name> turned into calls, outside texts and comments.
QString translateScript(const QString& script) {
    QString out;
    out.reserve(script.size());
    for (qsizetype i = 0; i < script.size();) {
        const QChar c = script[i];
        // Literals are copied untouched. A doubled apostrophe simply reads as the end of one
        // literal and the start of the next, which copies the same characters.
        if (c == u'\'') {
            const qsizetype end = script.indexOf(u'\'', i + 1);
            // An unclosed literal or comment takes the rest of the script along unchanged, so the
            // loop still ends.
            const qsizetype stop = end < 0 ? script.size() : end + 1;
            out += QStringView(script).mid(i, stop - i);
            i = stop;
        } else if (c == u'{') {
            const qsizetype end = script.indexOf(u'}', i + 1);
            const qsizetype stop = end < 0 ? script.size() : end + 1;
            out += QStringView(script).mid(i, stop - i);
            i = stop;
        } else if (c == u'/' && i + 1 < script.size() && script[i + 1] == u'/') {
            const qsizetype end = script.indexOf(u'\n', i);
            // Stops before the line break, which the last branch then copies, so the script's
            // lines keep their numbers.
            const qsizetype stop = end < 0 ? script.size() : end;
            out += QStringView(script).mid(i, stop - i);
            i = stop;
        } else if (c == u'(' && i + 1 < script.size() && script[i + 1] == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*)"), i + 2);
            const qsizetype stop = end < 0 ? script.size() : end + 2;
            out += QStringView(script).mid(i, stop - i);
            i = stop;
        } else if (c == u'<') {
            if (const auto ref = angleReference(script, i)) {
                out += ref->second;
                i += ref->first;
            } else {
                // Not a reference: the bracket stays as part of a comparison and scanning goes on
                // with the next character.
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Where the main block of a script starts (its "begin"), or -1 when it has none.
qsizetype mainBlockStart(const QString& script) {
    // Counts the openers that are closed by an "end". In "procedure P; begin end; begin P; end."
    // the first "end" brings the depth back to 0 but is followed by a semicolon, so the search
    // goes on. The second is followed by a dot, and the position of the second "begin" is
    // returned.
    int depth = 0;
    qsizetype blockStart = -1;
    for (qsizetype i = 0; i < script.size();) {
        const QChar c = script[i];
        // Literals and comments are skipped in the same way as in translateScript, so a "begin" or
        // "end" written inside them does not disturb the count.
        if (c == u'\'') {
            const qsizetype end = script.indexOf(u'\'', i + 1);
            i = end < 0 ? script.size() : end + 1;
        } else if (c == u'{') {
            const qsizetype end = script.indexOf(u'}', i + 1);
            i = end < 0 ? script.size() : end + 1;
        } else if (c == u'/' && i + 1 < script.size() && script[i + 1] == u'/') {
            const qsizetype end = script.indexOf(u'\n', i);
            i = end < 0 ? script.size() : end;
        } else if (c == u'(' && i + 1 < script.size() && script[i + 1] == u'*') {
            const qsizetype end = script.indexOf(QStringLiteral("*)"), i + 2);
            i = end < 0 ? script.size() : end + 2;
        } else if (isIdentStart(c)) {
            qsizetype j = i;
            // The whole word is read before comparing, so a name like BeginList does not count as
            // "begin".
            while (j < script.size() && isIdentPart(script[j]))
                ++j;
            const QString word = script.mid(i, j - i).toLower();
            if (word == u"begin" || word == u"case" || word == u"try" || word == u"record" ||
                word == u"asm") {
                // Only an outermost "begin" can open the main block; nested ones must not move the
                // remembered position.
                if (depth == 0 && word == u"begin")
                    blockStart = i;
                ++depth;
            } else if (word == u"end") {
                if (--depth == 0) {
                    // Spaces and line breaks are allowed between the last "end" and its dot.
                    qsizetype k = j;
                    while (k < script.size() && script[k].isSpace())
                        ++k;
                    if (k < script.size() && script[k] == u'.')
                        return blockStart;
                }
                // An "end" whose opener is not counted here would leave the depth at -1, and the
                // next outermost "begin" would then go unnoticed.
                depth = std::max(depth, 0);
            }
            i = j;
        } else {
            ++i;
        }
    }
    return -1;
}

// Words of the dialect that translateExpression must leave alone; otherwise "and" would turn into
// RmVar('and'). Kept in lower case because the caller compares lower-cased words.
const QSet<QString>& keywords() {
    static const QSet<QString> k{QStringLiteral("and"),  QStringLiteral("or"),  QStringLiteral("not"),
                                 QStringLiteral("div"),  QStringLiteral("mod"), QStringLiteral("xor"),
                                 QStringLiteral("shl"),  QStringLiteral("shr"), QStringLiteral("in"),
                                 QStringLiteral("is"),   QStringLiteral("nil"), QStringLiteral("true"),
                                 QStringLiteral("false")};
    return k;
}

// Functions over records that the report engine computes itself. translateExpression hands such
// calls over as text instead of letting the script evaluate them.
const QSet<QString>& aggregateNames() {
    static const QSet<QString> a{QStringLiteral("sum"), QStringLiteral("count"), QStringLiteral("min"),
                                 QStringLiteral("max"), QStringLiteral("avg")};
    return a;
}

// Turns a data set's field into a dialect value. A null field becomes an empty variant, and dates
// become text in day, month, year order, so a script receives them as strings and not as day
// numbers.
pas::Variant fromQVariant(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
        return static_cast<long long>(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    // Types not listed above, an unsigned 64-bit integer for instance, arrive as text.
    default:
        return v.toString();
    }
}

// The text a value prints as: nothing for empty, null and array values, a comma as the decimal
// sign for real numbers, and the plain value for an object.
QString displayText(const pas::Variant& v) {
    switch (v.kind()) {
    case pas::Variant::Kind::Empty:
    case pas::Variant::Kind::Null:
        return {};
    case pas::Variant::Kind::Boolean:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case pas::Variant::Kind::Integer:
        return QString::number(v.toInteger());
    case pas::Variant::Kind::Real:
        return pas::realToText(v.toReal(), u',');
    case pas::Variant::Kind::String:
        return v.string();
    case pas::Variant::Kind::Array:
        return {};
    case pas::Variant::Kind::Object: {
        // Recurses once on the object's plain value, so a text object prints its text. A plain
        // value that is still an object gives an empty text, which keeps the recursion from
        // running on.
        const pas::Variant plain = pas::plainValue(v);
        return plain.isObject() ? QString() : displayText(plain);
    }
    }
    return {};
}

// A number the engine gave (aggregates, page numbers) as a number of the dialect.
pas::Variant numberOrText(const QString& s) {
    // Whole numbers are tried first so that "12" becomes an integer and not a real. What parses as
    // neither stays text.
    if (const std::optional<long long> i = text::parseInteger(s))
        return *i;
    if (const std::optional<double> d = text::parseNumber(s))
        return *d;
    return s;
}

} // namespace

// Rewrites a template expression so that the dialect can compile it. The callback "known" tells
// which names the script or its engine already has; other free names become lookups. With Total a
// template variable, Total * 2 becomes RmVar('Total') * 2.
QString translateExpression(const QString& e, const std::function<bool(const QString&)>& known) {
    QString out;
    for (qsizetype i = 0; i < e.size();) {
        const QChar c = e[i];
        if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < e.size()) {
                if (e[j] == u'\'') {
                    // A doubled apostrophe is part of the literal, so both characters are passed
                    // over and the search for the end continues.
                    if (j + 1 < e.size() && e[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // For an unclosed literal j is already the length of the text, and the limit keeps the
            // cut inside it.
            const qsizetype stop = std::min(e.size(), j + 1);
            out += QStringView(e).mid(i, stop - i);
            i = stop;
            continue;
        }
        // When no reference starts here, control falls through to the end of the loop and the
        // bracket is copied as a comparison.
        if (c == u'<') {
            if (const auto ref = angleReference(e, i)) {
                out += ref->second;
                i += ref->first;
                continue;
            }
        }
        if (isIdentStart(c)) {
            qsizetype j = i;
            while (j < e.size() && isIdentPart(e[j]))
                ++j;
            const QString word = e.mid(i, j - i);
            const QString lower = word.toLower();
            qsizetype k = j;
            while (k < e.size() && e[k].isSpace())
                ++k;
            // Member of something before it: a property name.
            qsizetype b = i - 1;
            while (b >= 0 && e[b].isSpace())
                --b;
            // In Memo1.Text the word Text follows a dot, so it is a property and must not become a
            // lookup of its own.
            const bool member = b >= 0 && e[b] == u'.';
            // ds."FIELD"
            if (!member && k < e.size() && e[k] == u'.') {
                qsizetype q = k + 1;
                while (q < e.size() && e[q].isSpace())
                    ++q;
                if (q < e.size() && e[q] == u'"') {
                    const qsizetype end = e.indexOf(u'"', q + 1);
                    // Without a closing quote indexOf gives -1, and the word is handled below as a
                    // plain name.
                    if (end > q) {
                        // The field form without angle brackets gives the same call: Sales."Qty"
                        // becomes RmField('Sales', 'Qty').
                        out += QStringLiteral("RmField(%1, %2)")
                                   .arg(quoted(word), quoted(e.mid(q + 1, end - q - 1)));
                        i = end + 1;
                        continue;
                    }
                }
            }
            if (!member && k < e.size() && e[k] == u'(' && aggregateNames().contains(lower)) {
                // The whole call with its argument is passed as one text: SUM(<Sales."Qty">)
                // becomes RmAgg('SUM(<Sales."Qty">)'). If no closing parenthesis is found, the
                // word is treated below like any function name.
                const qsizetype close = report::closingParenthesis(e, k);
                if (close > 0) {
                    out += QStringLiteral("RmAgg(%1)").arg(quoted(e.mid(i, close - i + 1)));
                    i = close + 1;
                    continue;
                }
            }
            // Left as written are properties, the dialect's words, function calls and names the
            // engine knows. A name with # skips the "known" question and becomes a lookup, since
            // such names belong to the report engine.
            if (member || keywords().contains(lower) || (k < e.size() && e[k] == u'(') ||
                (!word.contains(u'#') && known(word)))
                out += word;
            else
                out += QStringLiteral("RmVar(%1)").arg(quoted(word));
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The report's objects as the script sees them.

struct TemplateScriptSource::State {
    report::ReportTemplate report; // for compiling: names and expressions
    // Called anew for each engine that compile makes, so it has to work when called several times.
    TemplateScriptSetup setup;
    TemplateScriptBounds bounds;
    bool finalPass = true;
    int totalPages = 0; // known in the second pass of a report prepared twice
    // Remembers a stop that came before the engine existed; compile passes it on once the engine
    // is made.
    bool stopAsked = false;
    // What the latest setup call returned. Members are destroyed in reverse order, so standing
    // before the engine it outlives the engine that relies on it.
    std::shared_ptr<void> kept;
    // Null until compile has made it, so the methods that can be reached earlier test it first.
    std::unique_ptr<pas::Engine> engine;
    // Set by startReport and cleared by stopReport. Host objects treat null as "no report is being
    // made".
    report::ReportRun* run = nullptr;
    QHash<QString, QString> functions;         // expression -> generated function
    QHash<QString, QString> variableFunctions; // lower-case variable name -> generated function
    std::map<QString, pas::Variant> variables; // set by the script, lower-case names
    QSet<QString> declared;                    // lower-case names of the script's own
    // Set when the script ends the report through Engine.StopReport or Report.Terminated;
    // Terminated reads it back.
    bool stopped = false;
    int depth = 0; // variables that refer to variables

    // During a run this is the engine's working copy, otherwise the state's own copy. The answer
    // changes over time, so host objects ask again at each access instead of keeping a pointer.
    report::ReportTemplate& live() { return run ? run->live() : report; }
    // Puts the template's name before the message and always leaves by exception, so callers need
    // no return after it.
    [[noreturn]] void fail(const QString& what) const {
        throw report::EReportError(QStringLiteral("Шаблон отчета «%1»: %2").arg(report.name, what));
    }
};

namespace {

using State = TemplateScriptSource::State;

// Finds a band or an object by name in the working copy of the template.
struct Found {
    // Set for each hit: the band itself, or the band that holds the object. Null therefore means
    // that the name was not found.
    report::Band* band = nullptr;
    report::ReportObject* object = nullptr;
};

// Goes through each band, its objects and then its nested bands before the next band. Letter case
// is ignored and the first hit wins.
Found findByName(std::vector<report::Band>& bands, const QString& name) {
    for (report::Band& b : bands) {
        if (b.name.compare(name, Qt::CaseInsensitive) == 0)
            return {&b, nullptr};
        for (report::ReportObject& o : b.objects) {
            // The object is one of several types, each with a name of its own, so the name is read
            // through visit.
            const QString n = std::visit([](const auto& x) { return x.name; }, o);
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return {&b, &o};
        }
        for (auto* list : {&b.bands, &b.headers, &b.footers, &b.groups}) {
            const Found f = findByName(*list, name);
            if (f.band)
                return f;
        }
    }
    return {};
}

// On every page of the template.
Found findByName(report::ReportTemplate& t, const QString& name) {
    // The first page's bands are searched before the later pages, and the search stops at the
    // first hit.
    Found f = findByName(t.bands, name);
    for (std::size_t i = 0; !f.band && i < t.laterPages.size(); ++i)
        f = findByName(t.laterPages[i].bands, name);
    return f;
}

// The inverse of toMm, so a script that reads Left and writes it back leaves the object in place,
// apart from rounding.
double toUnits(double mm) {
    return mm / kUnitMm;
}
double toMm(const pas::Variant& v) {
    return v.toReal() * kUnitMm;
}

// Red sits in the lowest byte, then green, then blue: red 255 with green 128 gives 255 + 128 * 256
// = 33023. An invalid colour, meaning none, becomes the value of clNone.
long long toDelphiColour(const QColor& c) {
    if (!c.isValid())
        return 0x1FFFFFFF;
    return c.red() | (c.green() << 8) | (static_cast<long long>(c.blue()) << 16);
}
// Takes the three bytes apart again: 33023 gives red 255, green 128 and blue 0. Bits above the
// lowest 24 are ignored, except in the clNone value, which is tested first.
QColor fromDelphiColour(long long n) {
    if (n == 0x1FFFFFFF)
        return QColor();
    return QColor(int(n & 0xFF), int((n >> 8) & 0xFF), int((n >> 16) & 0xFF));
}

class NamedObject;

// A text's lines (Memo1.Memo, Memo1.Lines).
class MemoLines : public pas::HostObject {
public:
    // Keeps the name and not a pointer to the text, so the object still finds its text when the
    // live template changes from one copy to another.
    MemoLines(State& s, QString name) : s_(s), name_(std::move(name)) {}
    QString className() const override { return QStringLiteral("TStrings"); }
    bool hasMember(const QString& n) const override {
        static const QSet<QString> m{QStringLiteral("text"), QStringLiteral("add"), QStringLiteral("clear"),
                                     QStringLiteral("count"), QStringLiteral("strings")};
        return m.contains(n.toLower());
    }
    // Null when the name is gone or belongs to something other than a text. Reads then give an
    // empty result and writes do nothing.
    report::TextObject* text() {
        Found f = findByName(s_.live(), name_);
        return f.object ? std::get_if<report::TextObject>(f.object) : nullptr;
    }
    pas::Variant get(const QString& n, const pas::Variants& args) override {
        report::TextObject* t = text();
        const QString key = n.toLower();
        // Splitting an empty text would give one empty line, so it is treated apart to make Count
        // 0.
        const QStringList lines = t && !t->text.isEmpty() ? t->text.split(u'\n') : QStringList();
        if (key == u"text" || (key.isEmpty() && args.empty()))
            return t ? t->text : QString();
        if (key == u"count")
            return static_cast<long long>(lines.size());
        // An empty member name with an argument is the indexed form, Lines[0]. Lines count from 0,
        // and an index outside the text gives an empty string.
        if (key == u"strings" || key.isEmpty()) {
            const long long i = args.empty() ? 0 : args[0].toInteger();
            return i >= 0 && i < lines.size() ? lines[i] : QString();
        }
        throw pas::ERunError(QStringLiteral("У строк текста нет свойства %1").arg(n));
    }
    void set(const QString& n, const pas::Variants& args, const pas::Variant& value) override {
        report::TextObject* t = text();
        if (!t)
            return;
        const QString key = n.toLower();
        if (key == u"text") {
            t->text = displayText(value);
            return;
        }
        if (key == u"strings" || key.isEmpty()) {
            QStringList lines = t->text.split(u'\n');
            const long long i = args.empty() ? 0 : args[0].toInteger();
            // Writing outside the existing lines changes nothing; new lines come from Add.
            if (i >= 0 && i < lines.size()) {
                lines[i] = displayText(value);
                t->text = lines.join(u'\n');
            }
            return;
        }
        throw pas::ERunError(QStringLiteral("У строк текста нет свойства %1").arg(n));
    }
    pas::Variant call(const QString& n, pas::Variants& args) override {
        report::TextObject* t = text();
        const QString key = n.toLower();
        if (key == u"add") {
            // The first line goes in without a line break before it, otherwise an empty text would
            // begin with a blank line.
            if (t)
                t->text = t->text.isEmpty() ? displayText(argument(args, 0))
                                            : t->text + u'\n' + displayText(argument(args, 0));
            return {};
        }
        if (key == u"clear") {
            if (t)
                t->text.clear();
            return {};
        }
        // A property called like a function, with or without arguments, is answered as a read.
        return get(n, args);
    }
    // Lets the script use the object itself where a plain value is wanted: it then stands for its
    // whole text.
    std::optional<pas::Variant> valueOf() override {
        report::TextObject* t = text();
        return pas::Variant(t ? t->text : QString());
    }

private:
    State& s_;
    QString name_;
};

// A text's font (Memo1.Font).
class FontObject : public pas::HostObject {
public:
    FontObject(State& s, QString name) : s_(s), name_(std::move(name)) {}
    QString className() const override { return QStringLiteral("TFont"); }
    bool hasMember(const QString& n) const override {
        static const QSet<QString> m{QStringLiteral("color"), QStringLiteral("size"), QStringLiteral("style"),
                                     QStringLiteral("name"), QStringLiteral("height")};
        return m.contains(n.toLower());
    }
    report::TextObject* text() {
        Found f = findByName(s_.live(), name_);
        return f.object ? std::get_if<report::TextObject>(f.object) : nullptr;
    }
    pas::Variant get(const QString& n, const pas::Variants&) override {
        report::TextObject* t = text();
        if (!t)
            return {};
        const QString key = n.toLower();
        if (key == u"color")
            return toDelphiColour(t->color);
        // Rounded to whole points, so a size of 9.5 does not read back exactly.
        if (key == u"size")
            return static_cast<long long>(std::lround(t->font.size));
        // The height is given in pixels at 96 per inch and negative, as Windows fonts write it: 12
        // points give 12 * 96 / 72 = 16, so -16.
        if (key == u"height")
            return -static_cast<long long>(std::lround(t->font.size * 96.0 / 72.0));
        if (key == u"name")
            return t->font.family;
        // One bit for each style, matching the constants registered in compile: fsBold 1, fsItalic
        // 2, fsUnderline 4. Bold and underlined together read as 5.
        if (key == u"style")
            return static_cast<long long>((t->font.bold ? 1 : 0) | (t->font.italic ? 2 : 0) |
                                          (t->font.underline ? 4 : 0));
        throw pas::ERunError(QStringLiteral("У шрифта нет свойства %1").arg(n));
    }
    void set(const QString& n, const pas::Variants&, const pas::Variant& value) override {
        report::TextObject* t = text();
        if (!t)
            return;
        const QString key = n.toLower();
        if (key == u"color") {
            t->color = fromDelphiColour(value.toInteger());
        } else if (key == u"size") {
            // Kept between 1 and 400 points, so a zero, negative or huge size from a script still
            // leaves a usable font.
            t->font.size = std::clamp(value.toReal(), 1.0, 400.0);
        } else if (key == u"height") {
            // The sign is dropped and the pixels are turned back into points: -16 gives 16 * 72 /
            // 96 = 12.
            t->font.size = std::clamp(std::abs(value.toReal()) * 72.0 / 96.0, 1.0, 400.0);
        } else if (key == u"name") {
            t->font.family = displayText(value);
        } else if (key == u"style") {
            long long style = 0;
            // A set such as [fsBold, fsUnderline] arrives as an array, and its members 1 and 4 are
            // joined into 5. A plain number is taken as the finished mask.
            if (value.isArray()) {
                for (std::size_t i = 0; i < value.array()->size(); ++i)
                    style |= value.array()->element(i).toInteger();
            } else {
                style = value.toInteger();
            }
            // The three flags are written together, so the new style replaces the old one and an
            // empty set clears them.
            t->font.bold = style & 1;
            t->font.italic = style & 2;
            t->font.underline = style & 4;
        } else {
            throw pas::ERunError(QStringLiteral("У шрифта нет свойства %1").arg(n));
        }
    }

private:
    State& s_;
    QString name_;
};

// A band or an object of the template, by its name.
class NamedObject : public pas::HostObject {
public:
    // The name is not checked here. Whether the object exists is decided by find at each access.
    NamedObject(State& s, QString name) : s_(s), name_(std::move(name)) {}
    QString className() const override { return QStringLiteral("TfrxComponent"); }
    bool hasMember(const QString& n) const override {
        static const QSet<QString> m{
            QStringLiteral("text"),    QStringLiteral("memo"),   QStringLiteral("lines"),
            QStringLiteral("visible"), QStringLiteral("height"), QStringLiteral("width"),
            QStringLiteral("left"),    QStringLiteral("top"),    QStringLiteral("name"),
            QStringLiteral("value"),   QStringLiteral("font"),   QStringLiteral("color"),
            QStringLiteral("show"),    QStringLiteral("hide"),   QStringLiteral("findobject")};
        return m.contains(n.toLower());
    }
    pas::Variant get(const QString& n, const pas::Variants& args) override {
        Found f = find();
        const QString key = n.toLower();
        if (key == u"name")
            return name_;
        // Gives back an object even for an unknown name; the script gets the error when it reads
        // or sets a property such as Visible.
        if (key == u"findobject")
            return pas::Variant(std::make_shared<NamedObject>(s_, displayText(argument(args, 0))));
        if (f.object) {
            if (auto* t = std::get_if<report::TextObject>(f.object)) {
                if (key == u"text")
                    return t->text;
                if (key == u"memo" || key == u"lines")
                    return pas::Variant(std::make_shared<MemoLines>(s_, name_));
                if (key == u"font")
                    return pas::Variant(std::make_shared<FontObject>(s_, name_));
                // The value of the expression printed last, whichever text it stands in, and empty
                // outside a run.
                if (key == u"value")
                    return s_.run ? numberOrText(s_.run->currentValue()) : pas::Variant();
                // Color on the object is its background; the colour of the letters is reached
                // through Font.Color.
                if (key == u"color")
                    return toDelphiColour(t->fill);
                if (key == u"visible")
                    return t->visible;
                if (key == u"left")
                    return toUnits(t->x);
                if (key == u"top")
                    return toUnits(t->y);
                if (key == u"width")
                    return toUnits(t->w);
                if (key == u"height")
                    return toUnits(t->h);
            } else if (auto* p = std::get_if<report::PictureObject>(f.object)) {
                if (key == u"visible")
                    return p->visible;
                if (key == u"left")
                    return toUnits(p->x);
                if (key == u"top")
                    return toUnits(p->y);
                if (key == u"width")
                    return toUnits(p->w);
                if (key == u"height")
                    return toUnits(p->h);
            } else if (auto* l = std::get_if<report::LineObject>(f.object)) {
                // A line offers only Visible; its other properties go on to the error at the end.
                if (key == u"visible")
                    return l->visible;
            }
        } else if (f.band) {
            // Bands answer just Visible and Height here; Text, Left and the like end in the error
            // below.
            if (key == u"visible")
                return f.band->visible;
            if (key == u"height")
                return toUnits(f.band->height);
        } else {
            throw pas::ERunError(QStringLiteral("В шаблоне нет объекта %1").arg(name_));
        }
        throw pas::ERunError(QStringLiteral("У объекта %1 нет свойства %2").arg(name_, n));
    }
    void set(const QString& n, const pas::Variants&, const pas::Variant& value) override {
        Found f = find();
        const QString key = n.toLower();
        if (f.object) {
            // Width and height are held at zero or above, while Left and Top may go negative.
            // Assigning Memo or Lines replaces the whole text, just as Text does.
            if (auto* t = std::get_if<report::TextObject>(f.object)) {
                if (key == u"text" || key == u"memo" || key == u"lines")
                    t->text = displayText(value);
                else if (key == u"color")
                    t->fill = fromDelphiColour(value.toInteger());
                else if (key == u"visible")
                    t->visible = value.toBool();
                else if (key == u"left")
                    t->x = toMm(value);
                else if (key == u"top")
                    t->y = toMm(value);
                else if (key == u"width")
                    t->w = std::max(0.0, toMm(value));
                else if (key == u"height")
                    t->h = std::max(0.0, toMm(value));
                else
                    throw pas::ERunError(QStringLiteral("У объекта %1 нет свойства %2").arg(name_, n));
                return;
            }
            if (auto* p = std::get_if<report::PictureObject>(f.object)) {
                if (key == u"visible")
                    p->visible = value.toBool();
                else if (key == u"left")
                    p->x = toMm(value);
                else if (key == u"top")
                    p->y = toMm(value);
                else if (key == u"width")
                    p->w = std::max(0.0, toMm(value));
                else if (key == u"height")
                    p->h = std::max(0.0, toMm(value));
                else
                    throw pas::ERunError(QStringLiteral("У объекта %1 нет свойства %2").arg(name_, n));
                return;
            }
            if (key == u"visible") {
                // A shape drawn with several lines: all of them.
                for (report::ReportObject& o : f.band->objects)
                    if (auto* l = std::get_if<report::LineObject>(&o);
                        l && l->name.compare(name_, Qt::CaseInsensitive) == 0)
                        l->visible = value.toBool();
                return;
            }
        } else if (f.band) {
            if (key == u"visible") {
                f.band->visible = value.toBool();
                return;
            }
            if (key == u"height") {
                // Limited to the range from 0 to 5000 millimetres.
                f.band->height = std::clamp(toMm(value), 0.0, 5000.0);
                return;
            }
        } else {
            throw pas::ERunError(QStringLiteral("В шаблоне нет объекта %1").arg(name_));
        }
        throw pas::ERunError(QStringLiteral("У объекта %1 нет свойства %2").arg(name_, n));
    }
    pas::Variant call(const QString& n, pas::Variants& args) override {
        const QString key = n.toLower();
        // Show and Hide are assignments to Visible, so they follow the same rules and give the
        // same error for a missing object.
        if (key == u"show" || key == u"hide") {
            set(QStringLiteral("Visible"), {}, key == u"show");
            return {};
        }
        return get(n, args);
    }
    // Only texts have a plain value. Bands, pictures, lines and missing objects give none.
    std::optional<pas::Variant> valueOf() override {
        Found f = find();
        if (f.object)
            if (auto* t = std::get_if<report::TextObject>(f.object))
                return pas::Variant(t->text);
        return std::nullopt;
    }

private:
    // Searched again at each access, because the live template differs before, during and after a
    // run.
    Found find() { return findByName(s_.live(), name_); }
    State& s_;
    QString name_;
};

// Report.Engine: the page, the report's end.
class EngineObject : public pas::HostObject {
public:
    explicit EngineObject(State& s) : s_(s) {}
    QString className() const override { return QStringLiteral("TfrxEngine"); }
    bool hasMember(const QString& n) const override {
        static const QSet<QString> m{QStringLiteral("stopreport"), QStringLiteral("pageno"),
                                     QStringLiteral("totalpages"), QStringLiteral("finalpass")};
        return m.contains(n.toLower());
    }
    pas::Variant get(const QString& n, const pas::Variants& args) override {
        const QString key = n.toLower();
        // Handled as a read, so naming StopReport is enough to act. The flag is set even without a
        // run, so that Report.Terminated agrees.
        if (key == u"stopreport") {
            s_.stopped = true;
            if (s_.run)
                s_.run->stopReport();
            return {};
        }
        // Falls back to page 1 when the engine has no page number to give. Outside a run the name
        // goes on to the error below.
        if (key == u"pageno" && s_.run)
            return numberOrText(s_.run->engineValue(QStringLiteral("Page#")).value_or(QStringLiteral("1")));
        if (key == u"finalpass")
            return s_.finalPass;
        if (key == u"totalpages")
            return static_cast<long long>(s_.totalPages); // 0 until a first pass has counted them
        Q_UNUSED(args);
        throw pas::ERunError(QStringLiteral("У Engine нет свойства %1").arg(n));
    }
    void set(const QString& n, const pas::Variants&, const pas::Variant&) override {
        throw pas::ERunError(QStringLiteral("Свойство Engine.%1 не меняется").arg(n));
    }

private:
    State& s_;
};

// evaluated: the value as an expression would give it (a text the script set in quotes, as the
// format asks for texts, prints without them); otherwise as the script set it.
pas::Variant variableValue(State& s, report::ReportDataSource& data, const QString& name, bool evaluated = true);

// Report: its variables, its objects, its engine.
class ReportObjectHost : public pas::HostObject {
public:
    ReportObjectHost(State& s, report::ReportDataSource& data) : s_(s), data_(data) {}
    QString className() const override { return QStringLiteral("TfrxReport"); }
    bool hasMember(const QString& n) const override {
        static const QSet<QString> m{QStringLiteral("variables"), QStringLiteral("findobject"),
                                     QStringLiteral("engine"), QStringLiteral("terminated")};
        return m.contains(n.toLower());
    }
    pas::Variant get(const QString& n, const pas::Variants& args) override {
        const QString key = n.toLower();
        // Read back as the script set it, quotes included; only expressions strip the quotes from
        // a text. Without a variable name the result is empty.
        if (key == u"variables")
            return args.empty() ? pas::Variant() : variableValue(s_, data_, displayText(args[0]), false);
        if (key == u"findobject")
            return pas::Variant(std::make_shared<NamedObject>(s_, displayText(argument(args, 0))));
        if (key == u"engine")
            return pas::Variant(std::make_shared<EngineObject>(s_));
        if (key == u"terminated")
            return s_.stopped;
        throw pas::ERunError(QStringLiteral("У Report нет свойства %1").arg(n));
    }
    void set(const QString& n, const pas::Variants& args, const pas::Variant& value) override {
        const QString key = n.toLower();
        if (key == u"variables" && !args.empty()) {
            // Stored under the lower-case name. variableValue looks here first, so a value set by
            // the script hides a template variable of the same name.
            s_.variables[displayText(args[0]).toLower()] = value;
            return;
        }
        // Only True has an effect: assigning False does not resume a report that was stopped.
        if (key == u"terminated") {
            if (value.toBool()) {
                s_.stopped = true;
                if (s_.run)
                    s_.run->stopReport();
            }
            return;
        }
        throw pas::ERunError(QStringLiteral("Свойство Report.%1 не меняется").arg(n));
    }

private:
    State& s_;
    report::ReportDataSource& data_;
};

// Runs one of the functions that compile generated, for an expression or a variable. A script
// failure becomes a report error that names the template, so the code preparing the report handles
// a single error type.
pas::Variant callGenerated(State& s, const QString& function) {
    try {
        return s.engine->call(function, {});
    } catch (const pas::EScriptFailure& e) {
        s.fail(QStringLiteral("ошибка сценария: %1").arg(e.message()));
    }
}

// The text of a string literal of the dialect that makes up the whole of `s` ('it''s' gives
// it's); nullopt for anything else.
std::optional<QString> stringLiteral(const QString& s) {
    const QString t = s.trimmed();
    if (t.size() < 2 || !t.startsWith(u'\'') || !t.endsWith(u'\''))
        return std::nullopt;
    QString out;
    for (qsizetype i = 1; i < t.size() - 1; ++i) {
        if (t[i] == u'\'') {
            // The upper limit leaves out the closing apostrophe, so that one cannot be taken for
            // the second half of a pair.
            if (i + 1 < t.size() - 1 && t[i + 1] == u'\'') {
                out += u'\'';
                ++i;
                continue;
            }
            return std::nullopt; // two literals joined: more than one literal
        }
        out += t[i];
    }
    return out;
}

// A report variable: set by the script, declared in the template, the engine's own, the program's.
pas::Variant variableValue(State& s, report::ReportDataSource& data, const QString& name, bool evaluated) {
    // Names are trimmed and lower-cased as they were when stored, so letter case does not matter.
    // The first source that knows the name answers.
    const QString key = name.trimmed().toLower();
    if (const auto it = s.variables.find(key); it != s.variables.end()) {
        // The script may store 'Total' with its quotes, as an expression. An evaluated read gives
        // the bare word, while text that is not one whole literal comes back unchanged.
        if (evaluated && it->second.isString())
            if (const std::optional<QString> text = stringLiteral(it->second.string()))
                return *text;
        return it->second;
    }
    if (const auto it = s.variableFunctions.constFind(key); it != s.variableFunctions.cend() && s.engine) {
        // A variable whose expression names itself would never end.
        if (s.depth > 32)
            s.fail(QStringLiteral("переменная %1 ссылается сама на себя").arg(name));
        // Calls enter at depths 0 to 32, so a variable referring to itself fails at the
        // thirty-fourth level instead of exhausting the stack.
        ++s.depth;
        // Lowers the depth on return and on an exception alike; a failed expression would
        // otherwise use up the allowance for good.
        struct Leave {
            int& d;
            ~Leave() { --d; }
        } leave{s.depth};
        return callGenerated(s, *it);
    }
    // The count a first pass made: a number the expression can compute with.
    if (key == u"totalpages#" && s.totalPages > 0)
        return static_cast<long long>(s.totalPages);
    // The engine is asked before the program's data, so its own names win. Its text is turned into
    // a number where it reads as one, so that expressions can compute with it.
    if (s.run)
        if (const std::optional<QString> v = s.run->engineValue(name))
            return numberOrText(*v);
    // The program's value stays text even when it looks like a number.
    if (const std::optional<QString> v = data.value(name.trimmed()))
        return *v;
    if (key == u"date")
        return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (key == u"time")
        return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    // An unknown name gives an empty text and not an error, so it prints as nothing.
    return QString();
}

} // namespace

// Copies the template but keeps only a reference to the data source, which must outlive this
// object. Nothing is compiled yet.
TemplateScriptSource::TemplateScriptSource(const report::ReportTemplate& report,
                                           report::ReportDataSource& data, TemplateScriptSetup setup,
                                           TemplateScriptBounds bounds)
    : state_(std::make_unique<State>()), data_(data) {
    state_->report = report;
    state_->setup = std::move(setup);
    state_->bounds = bounds;
}

// Sets what the script reads as Engine.FinalPass and Engine.TotalPages, so it belongs before the
// report starts.
void TemplateScriptSource::setPass(bool finalPass, int totalPages) {
    state_->finalPass = finalPass;
    state_->totalPages = totalPages;
}

// Can arrive before compile has made the engine, so the request is also remembered in a flag that
// compile looks at.
void TemplateScriptSource::requestStop() {
    state_->stopAsked = true;
    if (state_->engine)
        state_->engine->requestStop();
}

// Defined here because State is complete only in this source file, and destroying the pointer to
// it needs the full type.
TemplateScriptSource::~TemplateScriptSource() = default;

namespace {

// Every expression the engine may ask for: the brackets of the texts, their aggregates' arguments,
// the groups' conditions.
void collectExpressions(const std::vector<report::Band>& bands, QStringList& out) {
    for (const report::Band& b : bands) {
        // A group's condition is itself an expression and needs a generated function of its own.
        if (!b.condition.isEmpty())
            out << b.condition;
        for (const report::ReportObject& o : b.objects) {
            const auto* t = std::get_if<report::TextObject>(&o);
            // A text with expressions turned off prints its brackets as they stand, so there is
            // nothing to prepare for it.
            if (!t || !t->expressions)
                continue;
            qsizetype i = 0;
            while (true) {
                const qsizetype open = t->text.indexOf(u'[', i);
                if (open < 0)
                    break;
                const qsizetype close = t->text.indexOf(u']', open + 1);
                if (close < 0)
                    break;
                // Trimmed because value trims an expression before looking up its function; the
                // two texts have to be identical.
                const QString inner = t->text.mid(open + 1, close - open - 1).trimmed();
                // The bracket ends at the first closing one, so for [a[1]] the inner text is
                // "a[1", which still holds an opening bracket and is passed over.
                if (!inner.isEmpty() && !inner.contains(u'[') && !inner.contains(u'\n'))
                    out << inner;
                i = close + 1;
            }
            // Besides the whole call, the aggregate's first argument needs a function of its own:
            // for SUM(<Sales."Qty">) that is the field reference inside.
            for (const QString& call : report::aggregateCalls(t->text))
                out << report::callArguments(call).value(0);
            for (const report::Highlight& h : t->highlights)
                if (!h.condition.trimmed().isEmpty())
                    out << h.condition.trimmed();
        }
        // Nested bands, headers, footers and groups carry texts and conditions too.
        for (const auto* list : {&b.bands, &b.headers, &b.footers, &b.groups})
            collectExpressions(*list, out);
    }
}

// Gathers the names of bands and objects so that the script can write Memo1.Text directly; compile
// registers a host object for each.
void collectNames(const std::vector<report::Band>& bands, QStringList& out) {
    for (const report::Band& b : bands) {
        if (!b.name.isEmpty())
            out << b.name;
        for (const report::ReportObject& o : b.objects) {
            const QString n = std::visit([](const auto& x) { return x.name; }, o);
            if (!n.isEmpty())
                out << n;
        }
        for (const auto* list : {&b.bands, &b.headers, &b.footers, &b.groups})
            collectNames(*list, out);
    }
}

// Registered as bare type names so that a handler declared with a parameter like Sender:
// TfrxComponent compiles.
const char* const kTypeNames[] = {
    "TfrxComponent",    "TfrxReportComponent", "TfrxView",        "TfrxMemoView",    "TfrxSysMemoView",
    "TfrxRichView",     "TfrxPictureView",     "TfrxLineView",    "TfrxShapeView",   "TfrxBarCodeView",
    "TfrxBand",         "TfrxDataBand",        "TfrxMasterData",  "TfrxDetailData",  "TfrxSubdetailData",
    "TfrxHeader",       "TfrxFooter",          "TfrxGroupHeader", "TfrxGroupFooter", "TfrxChild",
    "TfrxReportTitle",  "TfrxReportSummary",   "TfrxPageHeader",  "TfrxPageFooter",  "TfrxColumnHeader",
    "TfrxColumnFooter", "TfrxReport",          "TfrxPage",        "TfrxReportPage",  "TfrxEngine",
};

} // namespace

// Works in two steps. The script is first compiled alone to learn which names it declares, since
// that decides how names in expressions are translated. Then it is compiled again on a new engine
// with the generated functions inserted, and that engine is kept for the run.
void TemplateScriptSource::compile() {
    State& s = *state_;
    // Everything the script may use, on a fresh engine each time the text is compiled.
    const auto makeEngine = [&s, this]() {
        auto engine = std::make_unique<pas::Engine>(s.bounds.limits.value_or(pas::RunLimits{}));
        engine->setSourceName(QStringLiteral("Сценарий шаблона %1").arg(s.report.name));
        // The window that shows the run answers its user (and its stop button) from the engine.
        if (ScriptRunWatch* watch = s.bounds.watch)
            engine->setPeriodicHook([watch] { watch->poll(); });
        // The returned handle is stored because what the setup lent must live as long as the
        // engine uses it.
        if (s.setup)
            s.kept = s.setup(*engine);
        for (const char* t : kTypeNames)
            engine->addType(QString::fromLatin1(t));
        // The colours have red in the lowest byte, as toDelphiColour produces them, so a script
        // can compare Color with clRed. The font style values are the bits that FontObject reads
        // and writes.
        const struct {
            const char* name;
            long long value;
        } constants[] = {
            {"clBlack", 0x000000},  {"clMaroon", 0x000080},  {"clGreen", 0x008000}, {"clOlive", 0x008080},
            {"clNavy", 0x800000},   {"clPurple", 0x800080},  {"clTeal", 0x808000},  {"clGray", 0x808080},
            {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},     {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
            {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
            {"clNone", 0x1FFFFFFF}, {"fsBold", 1},           {"fsItalic", 2},       {"fsUnderline", 4},
            {"fsStrikeOut", 8},
        };
        for (const auto& c : constants)
            engine->addConstant(QString::fromLatin1(c.name), c.value);
        engine->addObject(QStringLiteral("Report"), std::make_shared<ReportObjectHost>(s, data_));
        engine->addObject(QStringLiteral("Engine"), std::make_shared<EngineObject>(s));
        // Names from the first page and the later pages are registered together, so one script can
        // reach objects on each of them.
        QStringList names;
        collectNames(s.report.bands, names);
        for (const report::TemplatePage& later : s.report.laterPages)
            collectNames(later.bands, names);
        for (const QString& n : names)
            engine->addObject(n, std::make_shared<NamedObject>(s, n));
        // Plain pointers are captured by value because the functions are called long after this
        // lambda has returned.
        State* state = &s;
        report::ReportDataSource* data = &data_;
        const auto declare = [&engine](const char* declaration,
                                       std::function<pas::Variant(pas::CallContext&, pas::Variants&)> body) {
            // A declaration the engine rejects stops the compilation at once; otherwise the
            // failure would show up later as an unknown name in some expression.
            if (const auto error = engine->declare(QString::fromUtf8(declaration), std::move(body)))
                throw report::EReportError(*error);
        };
        declare("function RmVar(Name: string): Variant;", [state, data](pas::CallContext&, pas::Variants& a) {
            return variableValue(*state, *data, a[0].toString());
        });
        // A field or data set the program does not have gives an empty value and not an error.
        declare("function RmField(DataSet, Field: string): Variant;",
                [data](pas::CallContext&, pas::Variants& a) {
                    const std::optional<QVariant> v = data->fieldValue(a[0].toString(), a[1].toString());
                    return v ? fromQVariant(*v) : pas::Variant();
                });
        // The engine finds the aggregate by the text of its call. Outside a run, or when it has no
        // such aggregate, the result is 0, so sums can still be computed.
        declare("function RmAgg(Call: string): Variant;", [state](pas::CallContext&, pas::Variants& a) {
            const std::optional<QString> v =
                state->run ? state->run->engineValue(a[0].toString()) : std::nullopt;
            return v ? numberOrText(*v) : pas::Variant(0LL);
        });
        // An ordinary function, so both results are evaluated before the choice: IIF(n = 0, 0, a /
        // n) still divides when n is 0.
        declare("function IIF(Condition: Boolean; IfTrue, IfFalse: Variant): Variant;",
                [](pas::CallContext&, pas::Variants& a) { return a[0].toBool() ? a[1] : a[2]; });
        // The value of the last expression of the text being printed, for after-data handlers.
        declare("function Value: Variant;", [state](pas::CallContext&, pas::Variants&) {
            return state->run ? numberOrText(state->run->currentValue()) : pas::Variant();
        });
        // The lookup that RmVar does, under a name that scripts themselves can use.
        declare("function Get(Name: string): Variant;", [state, data](pas::CallContext&, pas::Variants& a) {
            return variableValue(*state, *data, a[0].toString());
        });
        return engine;
    };

    const QString script = translateScript(s.report.script.text);
    // First the script alone: its own names decide what the expressions' names mean.
    std::unique_ptr<pas::Engine> probe = makeEngine();
    // A script made only of declarations has no main block, so an empty one is added to make it
    // compile.
    const QString probeText = mainBlockStart(script) < 0 ? script + QStringLiteral("\nbegin\nend.") : script;
    // No generated function is present yet, so an error found here lies in the template's own
    // script.
    if (const auto error = probe->compile(probeText))
        s.fail(QStringLiteral("ошибка в сценарии: %1").arg(*error));
    // Kept after compiling as well: value uses the list to read the script's own variables when a
    // text was written during printing.
    for (const QString& n : probe->declaredNames())
        s.declared.insert(n.toLower());
    // Covers the script's own names and those registered on the engine, such as objects, constants
    // and library functions. Such names stay as they are in an expression.
    const auto known = [&s, &probe](const QString& word) {
        return s.declared.contains(word.toLower()) || probe->knows(word);
    };

    QStringList expressions;
    collectExpressions(s.report.bands, expressions);
    for (const report::TemplatePage& later : s.report.laterPages)
        collectExpressions(later.bands, expressions);
    // An expression used in several texts needs one function, and the text of the expression is
    // its key.
    expressions.removeDuplicates();
    // Generated functions on one line, so the script's own lines keep their numbers in messages.
    QString generated;
    std::vector<std::pair<QString, QString>> pieces; // expression or variable, its function text
    int n = 0;
    for (const QString& e : expressions) {
        // The counter runs on into the variables, so two expressions and one variable give
        // RmExpr1, RmExpr2 and RmVariable3.
        const QString function = QStringLiteral("RmExpr%1").arg(++n);
        s.functions.insert(e, function);
        pieces.emplace_back(e, QStringLiteral("function %1: Variant; begin Result := %2; end; ")
                                   .arg(function, translateExpression(e, known)));
    }
    for (const auto& [variable, expression] : s.report.script.variables) {
        // A variable without an expression gets no function; variableValue then goes on to the
        // engine and the program's data.
        if (expression.trimmed().isEmpty())
            continue;
        const QString function = QStringLiteral("RmVariable%1").arg(++n);
        s.variableFunctions.insert(variable.toLower(), function);
        // The first part is only the label that an error message shows for this piece.
        pieces.emplace_back(QStringLiteral("переменная %1 = %2").arg(variable, expression),
                            QStringLiteral("function %1: Variant; begin Result := %2; end; ")
                                .arg(function, translateExpression(expression, known)));
    }
    for (const auto& piece : pieces)
        generated += piece.second;
    // The functions go in directly before the main "begin". They come after the script's own
    // routines and may call them, and standing on the same line they do not shift the line
    // numbers. Without a main block they are appended with an empty one.
    const auto withGenerated = [&script](const QString& functions) {
        const qsizetype main = mainBlockStart(script);
        if (main < 0)
            return script + u'\n' + functions + QStringLiteral("\nbegin\nend.");
        return script.left(main) + functions + script.mid(main);
    };
    s.engine = makeEngine();
    // Passes on a stop that was asked for while the probe was being compiled, before this engine
    // existed.
    if (s.stopAsked)
        s.engine->requestStop();
    if (const auto error = s.engine->compile(withGenerated(generated))) {
        // Find the expression the dialect does not understand, to name it.
        for (const auto& [what, text] : pieces) {
            // Each piece is tried alone on a new engine, so the first one that fails can be named
            // with its own error.
            std::unique_ptr<pas::Engine> single = makeEngine();
            if (const auto e = single->compile(withGenerated(text)))
                s.fail(QStringLiteral("выражение [%1] не понятно программе: %2").arg(what, *e));
        }
        // Reached when each piece compiles alone but the whole does not.
        s.fail(QStringLiteral("ошибка в сценарии: %1").arg(*error));
    }
}

void TemplateScriptSource::startReport(report::ReportRun& run) {
    data_.startReport(run);
    State& s = *state_;
    // Set before the script runs, so that its main block already works on the engine's live copy
    // of the template.
    s.run = &run;
    // Compiles now if the caller has not done so beforehand.
    if (!s.engine)
        compile();
    try {
        // The main block runs first, so the variables it sets are ready for the start handler. A
        // start handler missing from the script is skipped without an error, unlike the handlers
        // of objects.
        s.engine->run();
        if (!s.report.script.onStartReport.isEmpty() && s.engine->hasRoutine(s.report.script.onStartReport))
            s.engine->call(s.report.script.onStartReport,
                           {pas::Variant(std::make_shared<ReportObjectHost>(s, data_))});
    } catch (const pas::EScriptFailure& e) {
        s.fail(QStringLiteral("ошибка сценария: %1").arg(e.message()));
    }
}

void TemplateScriptSource::stopReport() {
    State& s = *state_;
    // The handler runs while the report is still live, so it can read the engine's values; only
    // afterwards is the run let go.
    if (!s.report.script.onStopReport.isEmpty() && s.engine &&
        s.engine->hasRoutine(s.report.script.onStopReport)) {
        try {
            s.engine->call(s.report.script.onStopReport,
                           {pas::Variant(std::make_shared<ReportObjectHost>(s, data_))});
        } catch (const pas::EScriptFailure& e) {
            s.fail(QStringLiteral("ошибка сценария: %1").arg(e.message()));
        }
    }
    s.run = nullptr;
}

void TemplateScriptSource::startPage() {
    State& s = *state_;
    // The empty sender makes event pass the Report object to the handler, as no single object
    // raised it.
    if (!s.report.script.onStartPage.isEmpty())
        event(s.report.script.onStartPage, QString());
}

void TemplateScriptSource::event(const QString& handler, const QString& sender) {
    State& s = *state_;
    // Without a compiled script there is nothing to call, so the event passes quietly.
    if (!s.engine)
        return;
    // A handler named in the template but absent from the script is an error, and the message
    // names both the handler and the object.
    if (!s.engine->hasRoutine(handler))
        s.fail(QStringLiteral("в сценарии нет процедуры %1, названной в объекте %2").arg(handler, sender));
    try {
        // The sender is wrapped by name, so the handler's changes to it go to the live object.
        pas::Variant object = sender.isEmpty() ? pas::Variant(std::make_shared<ReportObjectHost>(s, data_))
                                               : pas::Variant(std::make_shared<NamedObject>(s, sender));
        s.engine->call(handler, {object});
    } catch (const pas::EScriptFailure& e) {
        s.fail(QStringLiteral("ошибка сценария: %1").arg(e.message()));
    }
}

// Answers an expression with its printed text, trying the engine first, then the date and time,
// the generated functions, and at last plain fields and names. An empty optional means that the
// expression cannot be resolved here.
std::optional<QString> TemplateScriptSource::value(const QString& expression) {
    State& s = *state_;
    const QString e = expression.trimmed();
    if (s.run)
        if (const std::optional<QString> v = s.run->engineValue(e))
            return v;
    // The system texts of a date: the print's own, else today as the installations write it (the
    // dialect's Date is a number of days).
    for (const char* name : {"Date", "Time"})
        if (e.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return displayText(variableValue(s, data_, e));
    // Found by the exact trimmed text under which compile stored it; letter case and inner spaces
    // count.
    if (const auto it = s.functions.constFind(e); it != s.functions.cend() && s.engine)
        return displayText(callGenerated(s, *it));
    // A text the script wrote while printing: plain names and fields still resolve.
    static const QRegularExpression field(QStringLiteral(R"re(^<?\s*(\w+)\s*\.\s*"([^"]*)"\s*>?$)re"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = field.match(e);
    if (m.hasMatch()) {
        const std::optional<QVariant> v = data_.fieldValue(m.captured(1), m.captured(2));
        // A field the data source does not know stays unresolved, while a null field prints as an
        // empty text.
        return v ? std::optional<QString>(displayText(fromQVariant(*v))) : std::nullopt;
    }
    QString name = e;
    // <Total> and Total are treated alike once the brackets are removed.
    if (name.startsWith(u'<') && name.endsWith(u'>'))
        name = name.mid(1, name.size() - 2).trimmed();
    static const QRegularExpression plain(QStringLiteral(R"(^[\w#]+$)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    // Only a single name is accepted. A text like a + b that was written during printing has no
    // generated function and remains unresolved.
    if (plain.match(name).hasMatch()) {
        // The script's own variable is read from the engine with its current value and comes
        // before a report variable of the same name.
        if (s.engine && s.declared.contains(name.toLower()))
            return displayText(s.engine->variable(name));
        return displayText(variableValue(s, data_, name));
    }
    return std::nullopt;
}

// Handed on unchanged: the script has no part in the plain reading of fields.
std::optional<QVariant> TemplateScriptSource::fieldValue(const QString& dataset, const QString& field) {
    return data_.fieldValue(dataset, field);
}

namespace {

// Engine.TotalPages read by the script: the page count is wanted while the pages are made.
bool asksForPageCount(const report::ReportScript& script) {
    // Looks for the whole word in any letter case. The script is not parsed, so a mention in a
    // comment also counts and costs an extra pass.
    static const QRegularExpression totalPages(QStringLiteral("\\bTotalPages\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    return script.doublePass || totalPages.match(script.text).hasMatch();
}

} // namespace

// Prepares the report, going directly to the engine when the template uses no script. Otherwise it
// reports the run to the watch, counts the pages in a first pass if they are wanted, and makes the
// real report in a second one.
report::PreparedReport prepareWithScript(const report::ReportTemplate& report, report::ReportDataSource& data,
                                         const TemplateScriptSetup& setup, const TemplateScriptBounds& bounds,
                                         QStringList* notes) {
    if (!report.script.used)
        return report::prepareReport(report, data, notes);
    // The source that a stop request should reach, null while none is at work. It is declared
    // before the watch guard, so the callback's reference to it holds until the watch has ended.
    TemplateScriptSource* current = nullptr;
    // Ends the watch on each way out, exceptions included. Its pointer is set only after begin has
    // returned, so a watch that failed to start is not ended.
    struct Watching {
        ScriptRunWatch* watch = nullptr;
        ~Watching() {
            if (watch)
                watch->end();
        }
    } watching;
    if (bounds.watch) {
        bounds.watch->begin(QStringLiteral("Выполняется сценарий шаблона «%1»…").arg(report.name),
                            [&current] {
                                if (current)
                                    current->requestStop();
                            });
        watching.watch = bounds.watch;
    }
    int totalPages = 0;
    if (asksForPageCount(report.script)) {
        // A first pass counts the pages; its script state goes with it.
        TemplateScriptSource first(report, data, setup, bounds);
        first.setPass(false, 0);
        // Set before compiling, so a stop asked for during compilation is already noted.
        current = &first;
        first.compile();
        // The notes list is left out here, because the second pass would add the same notes again.
        totalPages = report::prepareReport(report, first).pageCount();
        // Cleared before the first source is destroyed at the end of this block.
        current = nullptr;
    }
    // A new source starts with an empty set of script variables, so nothing the script stored in
    // the counting pass carries over into the real report.
    TemplateScriptSource source(report, data, setup, bounds);
    // If no first pass was made, totalPages is 0 and this single pass is still the final one.
    source.setPass(true, totalPages);
    current = &source;
    source.compile();
    report::PreparedReport prepared = report::prepareReport(report, source, notes);
    current = nullptr;
    return prepared;
}

} // namespace reports
