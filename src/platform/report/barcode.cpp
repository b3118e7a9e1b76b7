#include "platform/report/barcode.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <zint.h>

namespace report {

namespace {

struct Kind {
    int symbology = 0;
    int withCheckDigit = 0; // the symbology that takes the value with its check digit written
    int lengthWithout = 0;  // ... when the value has one digit more than this
    int inputMode = UNICODE_MODE;
};

// The kinds by their name without the "bc"/"bcCode" prefix and underscores, in lower case.
const QHash<QString, Kind>& kinds() {
    static const QHash<QString, Kind> k{
        {QStringLiteral("25interleaved"), {BARCODE_C25INTER}},
        {QStringLiteral("25industrial"), {BARCODE_C25IND}},
        {QStringLiteral("25matrix"), {BARCODE_C25STANDARD}},
        {QStringLiteral("39"), {BARCODE_CODE39}},
        {QStringLiteral("39extended"), {BARCODE_EXCODE39}},
        {QStringLiteral("128"), {BARCODE_CODE128}},
        {QStringLiteral("128a"), {BARCODE_CODE128}},
        {QStringLiteral("128b"), {BARCODE_CODE128B}},
        {QStringLiteral("128c"), {BARCODE_CODE128}},
        {QStringLiteral("93"), {BARCODE_CODE93}},
        {QStringLiteral("93extended"), {BARCODE_CODE93}},
        {QStringLiteral("msi"), {BARCODE_MSI_PLESSEY}},
        {QStringLiteral("plessey"), {BARCODE_PLESSEY}},
        {QStringLiteral("postnet"), {BARCODE_POSTNET}},
        {QStringLiteral("codabar"), {BARCODE_CODABAR}},
        {QStringLiteral("ean8"), {BARCODE_EANX, BARCODE_EANX_CHK, 7}},
        {QStringLiteral("ean13"), {BARCODE_EANX, BARCODE_EANX_CHK, 12}},
        {QStringLiteral("upca"), {BARCODE_UPCA, BARCODE_UPCA_CHK, 11}},
        {QStringLiteral("upce0"), {BARCODE_UPCE, BARCODE_UPCE_CHK, 6}},
        {QStringLiteral("upce1"), {BARCODE_UPCE, BARCODE_UPCE_CHK, 7}},
        {QStringLiteral("upcsupp2"), {BARCODE_EANX}},
        {QStringLiteral("upcsupp5"), {BARCODE_EANX}},
        {QStringLiteral("ean128"), {BARCODE_GS1_128, 0, 0, GS1_MODE}},
        {QStringLiteral("ean128a"), {BARCODE_GS1_128, 0, 0, GS1_MODE}},
        {QStringLiteral("ean128b"), {BARCODE_GS1_128, 0, 0, GS1_MODE}},
        {QStringLiteral("ean128c"), {BARCODE_GS1_128, 0, 0, GS1_MODE}},
        {QStringLiteral("gs1128"), {BARCODE_GS1_128, 0, 0, GS1_MODE}},
        {QStringLiteral("uspsintelligentmail"), {BARCODE_USPS_IMAIL}},
        {QStringLiteral("pharmacode"), {BARCODE_PHARMA}},
        {QStringLiteral("pdf417"), {BARCODE_PDF417}},
        {QStringLiteral("datamatrix"), {BARCODE_DATAMATRIX}},
        {QStringLiteral("qr"), {BARCODE_QRCODE}},
        {QStringLiteral("aztec"), {BARCODE_AZTEC}},
        {QStringLiteral("maxicode"), {BARCODE_MAXICODE}},
    };
    return k;
}

QString normalised(const QString& kind) {
    QString k = kind.trimmed().toLower();
    k.remove(u'_');
    k.remove(u'-');
    k.remove(u' ');
    for (const char* prefix : {"bccode", "bc", "code"})
        if (k.startsWith(QLatin1String(prefix)) && k.size() > qsizetype(qstrlen(prefix))) {
            k = k.mid(qsizetype(qstrlen(prefix)));
            break;
        }
    if (k.startsWith(u"code") && k.size() > 4)
        k = k.mid(4);
    return k;
}

const Kind* findKind(const QString& kind) {
    const auto& all = kinds();
    const auto it = all.constFind(normalised(kind));
    return it == all.cend() ? nullptr : &*it;
}

// Symbologies made of narrow and wide elements only, whose wide:narrow ratio a printer may choose.
constexpr int kTwoWidth[] = {BARCODE_CODE39, BARCODE_EXCODE39,    BARCODE_C25INTER,
                             BARCODE_C25IND, BARCODE_C25STANDARD, BARCODE_CODABAR};

bool isTwoWidth(int symbology) {
    return std::find(std::begin(kTwoWidth), std::end(kTwoWidth), symbology) != std::end(kTwoWidth);
}

// Symbologies whose check character the value may go without (zint's option_2 = 1 adds it).
bool hasOptionalCheck(int symbology) {
    return symbology == BARCODE_MSI_PLESSEY || isTwoWidth(symbology);
}

// Redraws a linear symbol with its wide bars and spaces `ratio` narrow ones wide. Zint writes every
// element 1 or W modules wide; the spaces are the gaps between the bars.
void widenTo(BarcodeSymbol& symbol, double ratio) {
    std::sort(symbol.bars.begin(), symbol.bars.end(),
              [](const QRectF& a, const QRectF& b) { return a.x() < b.x(); });
    double wide = 0;
    double end = 0;
    for (const QRectF& bar : symbol.bars) {
        wide = std::max({wide, bar.width(), bar.x() - end});
        end = bar.right();
    }
    if (wide < 1.5)
        return;
    const auto scaled = [&](double w) { return std::abs(w - wide) < 0.01 ? ratio : w; };
    double from = 0, to = 0;
    for (QRectF& bar : symbol.bars) {
        to += scaled(bar.x() - from);
        from = bar.right();
        const double w = scaled(bar.width());
        bar = QRectF(to, bar.y(), w, bar.height());
        to += w;
    }
    symbol.size.setWidth(to + scaled(symbol.size.width() - from));
}

// The encoder's refusal in the user's words, its own text (English) after it for the log and support.
QString refusal(int code, const char* errtxt) {
    QString why;
    switch (code) {
    case ZINT_ERROR_TOO_LONG:
        why = QStringLiteral("значение не той длины, что берет этот вид");
        break;
    case ZINT_ERROR_INVALID_DATA:
        why = QStringLiteral("в значении знаки, которых этот вид не кодирует");
        break;
    case ZINT_ERROR_INVALID_CHECK:
        why = QStringLiteral("неверная контрольная цифра");
        break;
    default:
        why = QStringLiteral("значение не кодируется этим видом");
        break;
    }
    const QString own = QString::fromUtf8(errtxt).trimmed();
    return own.isEmpty() ? why : QStringLiteral("%1 (%2)").arg(why, own);
}

struct SymbolDeleter {
    void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};

} // namespace

bool isDrawableBarcodeKind(const QString& kind) {
    return findKind(kind) != nullptr;
}

std::variant<BarcodeSymbol, BarcodeFailure> encodeBarcode(const QString& kind, const QString& data,
                                                          const BarcodeOptions& options) {
    const Kind* k = findKind(kind);
    if (!k)
        return BarcodeFailure{QStringLiteral("вид штрихкода %1 программа не рисует").arg(kind)};
    if (data.isEmpty())
        return BarcodeFailure{QStringLiteral("нет значения")};
    QString value = data;
    int symbology = k->symbology;
    if (k->withCheckDigit && value.size() == k->lengthWithout + 1)
        symbology = k->withCheckDigit;
    int inputMode = k->inputMode;
    if (inputMode == GS1_MODE && value.startsWith(u'('))
        inputMode |= GS1PARENS_MODE;
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        throw std::bad_alloc();
    symbol->symbology = symbology;
    symbol->input_mode = inputMode;
    symbol->show_hrt = 0;
    if (symbology == BARCODE_DATAMATRIX)
        symbol->option_3 = DM_SQUARE;
    if (options.checkSum && hasOptionalCheck(symbology))
        symbol->option_2 = 1;
    // The template's box holds the symbol; its margins are the designer's.
    symbol->output_options |= BARCODE_NO_QUIET_ZONES;
    const QByteArray bytes = value.toUtf8();
    const int encoded = ZBarcode_Encode(
        symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
    if (encoded >= ZINT_ERROR)
        return BarcodeFailure{refusal(encoded, symbol->errtxt)};
    const int drawn = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (drawn >= ZINT_ERROR || !symbol->vector || symbol->width <= 0 || symbol->vector->width <= 0)
        return BarcodeFailure{refusal(drawn, symbol->errtxt)};
    // Vector units to modules: the symbol is `width` modules wide.
    const double k2 = double(symbol->width) / double(symbol->vector->width);
    BarcodeSymbol out;
    out.size = QSizeF(symbol->width, double(symbol->vector->height) * k2);
    out.rows = symbol->rows;
    for (const zint_vector_rect* r = symbol->vector->rectangles; r; r = r->next)
        if (r->colour == -1 || r->colour == 7) // the foreground, or black
            out.bars.emplace_back(r->x * k2, r->y * k2, r->width * k2, r->height * k2);
    // MaxiCode is drawn with hexagons: each becomes the square it sits in.
    for (const zint_vector_hexagon* h = symbol->vector->hexagons; h; h = h->next) {
        const double d = h->diameter * k2;
        out.bars.emplace_back(h->x * k2 - d / 2, h->y * k2 - d / 2, d, d);
    }
    out.text = QString::fromUtf8(reinterpret_cast<const char*>(symbol->text));
    // Code 39 writes its start and stop characters too; under the bars the value reads as given.
    if (out.text.size() > 2 && out.text.startsWith(u'*') && out.text.endsWith(u'*') &&
        !value.startsWith(u'*'))
        out.text = out.text.mid(1, out.text.size() - 2);
    if (out.text.isEmpty())
        out.text = value;
    if (out.rows <= 1 && options.wideBarRatio > 0 && isTwoWidth(symbology))
        widenTo(out, options.wideBarRatio);
    if (options.quietZone > 0) {
        const double q = options.quietZone;
        const bool matrix = out.rows > 1;
        for (QRectF& bar : out.bars)
            bar.translate(q, matrix ? q : 0);
        out.size += QSizeF(2 * q, matrix ? 2 * q : 0);
    }
    return out;
}

} // namespace report
