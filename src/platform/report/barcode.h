#pragma once
// Barcodes of templates, encoded by Zint: a symbol is a set of dark rectangles in module units,
// laid into the template's box by the report engine.

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <variant>
#include <vector>

namespace report {

struct BarcodeSymbol {
    QSizeF size;              // the whole symbol, in modules (the narrowest bar is 1 wide)
    std::vector<QRectF> bars; // dark rectangles, in modules from the symbol's top left corner
    int rows = 1;             // 1 for a linear symbol; matrix and stacked symbols have more
    QString text;             // what a reader gets, as the symbology writes it under the bars
};

// How the template asks for the symbol.
struct BarcodeOptions {
    bool checkSum = false;   // add the check character where the symbology's is optional (Code 39 mod 43)
    double wideBarRatio = 0; // wide to narrow of two-width symbologies (Code 39, 2 of 5, Codabar); 0: Zint's
    int quietZone = 0;       // blank modules on every side (on the left and right of a linear symbol)
};

// Why a value cannot be drawn as a barcode of that kind, in Russian.
struct BarcodeFailure {
    QString message;
};

// The barcode kinds of the installations' templates ("bcCode128", "bcCodeEAN13", "bcCodeQR" …)
// that the program draws; the check ignores case.
bool isDrawableBarcodeKind(const QString& kind);

// Encodes `data` as a barcode of `kind`. A value the symbology does not take (letters in an EAN,
// too long for the kind) is a failure, never a wrong symbol.
std::variant<BarcodeSymbol, BarcodeFailure> encodeBarcode(const QString& kind, const QString& data,
                                                          const BarcodeOptions& options = {});

} // namespace report
