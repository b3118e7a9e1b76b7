#pragma once
// A minimal writer of the drawing exchange format (ASCII DXF): one ENTITIES section of polylines
// with their vertices, for glass cutting tables. Lines end with CR LF.

#include <QSaveFile>
#include <QString>
#include <stdexcept>

namespace reports {

class EInOutError : public std::runtime_error {
public:
    explicit EInOutError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// 12.5 -> "12.5", 3 -> "3.0", 0.1 -> "0.1": four decimals with the trailing zeros dropped down to one.
QString DxfNumber(double value);

class DxfWriter {
public:
    DxfWriter() = default;
    ~DxfWriter();
    DxfWriter(const DxfWriter&) = delete;
    DxfWriter& operator=(const DxfWriter&) = delete;

    // Each throws EInOutError when the file cannot be created or written. The file is written
    // beside its place and takes its name at DxfEnd, so a failed export never leaves a cut-off
    // drawing for the cutting table; a writer dropped before DxfEnd leaves nothing.
    void DxfBegin(const QString& fileName);
    void DxfPolyline(bool closed, double width);
    void DxfVertex(double y, double x); // the vertical coordinate comes first
    void DxfSeqEnd();
    void DxfEnd();

    bool isOpen() const { return file_.isOpen(); }

private:
    void group(int code, const QString& value);
    QSaveFile file_;
    float offsetX_ = 0;
    float offsetY_ = 0;
};

} // namespace reports
