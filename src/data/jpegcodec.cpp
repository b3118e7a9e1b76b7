#include "data/jpegcodec.h"

#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace data {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return. The jump goes back to
// a frame that holds only plain C data; every C++ object lives in the caller's frame.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr) {} // warnings of a readable stream are not worth a message

struct DecodeTarget {
    QImage image;
    qint64 byteLimit = 0; // 0: none
    const unsigned char* data = nullptr;
    unsigned long size = 0;
};

// Returns false with the decoder's message in err->message.
bool decodeInto(DecodeTarget* target, ErrorManager* err) {
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&err->pub);
    err->pub.error_exit = onError;
    err->pub.output_message = onMessage;
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, target->data, target->size);
    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const int width = int(cinfo.output_width);
    const int height = int(cinfo.output_height);
    const int components = cinfo.output_components;
    // A few header bytes can announce a picture of gigabytes; pictures of that size are refused
    // under the same limit the other image formats keep.
    if (target->byteLimit > 0 && qint64(width) * height * 4 > target->byteLimit) {
        std::snprintf(err->message, sizeof err->message, "image %dx%d too large", width, height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    target->image = QImage(width, height, QImage::Format_RGB32);
    if (target->image.isNull()) {
        std::snprintf(err->message, sizeof err->message, "image %dx%d too large", width, height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // One row of samples, kept inside the image's own memory budget through libjpeg's pool.
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                JDIMENSION(width * components), 1);
    // Adobe writes CMYK inverted; every CMYK JPEG in practice carries that marker.
    const bool inverted = cmyk && cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, row, 1);
        auto* out = reinterpret_cast<QRgb*>(target->image.scanLine(y));
        const JSAMPLE* in = row[0];
        for (int x = 0; x < width; ++x, in += components) {
            if (components == 1) {
                out[x] = qRgb(in[0], in[0], in[0]);
            } else if (cmyk) {
                int c = in[0], m = in[1], ye = in[2], k = in[3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    ye = 255 - ye;
                    k = 255 - k;
                }
                out[x] = qRgb(c * k / 255, m * k / 255, ye * k / 255);
            } else {
                out[x] = qRgb(in[0], in[1], in[2]);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

struct EncodeSource {
    QImage rgb; // Format_RGB888
    int quality = 90;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
};

bool encodeFrom(EncodeSource* src, ErrorManager* err) {
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&err->pub);
    err->pub.error_exit = onError;
    err->pub.output_message = onMessage;
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &src->out, &src->outSize);
    cinfo.image_width = JDIMENSION(src->rgb.width());
    cinfo.image_height = JDIMENSION(src->rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, src->quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(src->rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

QImage decodeJpeg(const QByteArray& bytes, QString* error) {
    DecodeTarget target;
    target.data = reinterpret_cast<const unsigned char*>(bytes.constData());
    target.size = static_cast<unsigned long>(bytes.size());
    target.byteLimit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    ErrorManager err{};
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("empty stream");
        return {};
    }
    if (!decodeInto(&target, &err)) {
        if (error)
            *error = QString::fromLatin1(err.message);
        return {};
    }
    return target.image;
}

QByteArray encodeJpeg(const QImage& image, int quality) {
    if (image.isNull())
        return {};
    EncodeSource src;
    // Transparent parts become white, as they would show on a page.
    QImage flat(image.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    {
        QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            uchar* out = flat.scanLine(y);
            for (int x = 0; x < argb.width(); ++x) {
                const int a = qAlpha(in[x]);
                out[3 * x] = uchar((qRed(in[x]) * a + 255 * (255 - a)) / 255);
                out[3 * x + 1] = uchar((qGreen(in[x]) * a + 255 * (255 - a)) / 255);
                out[3 * x + 2] = uchar((qBlue(in[x]) * a + 255 * (255 - a)) / 255);
            }
        }
    }
    src.rgb = flat;
    src.quality = std::clamp(quality, 1, 100);
    ErrorManager err{};
    const bool ok = encodeFrom(&src, &err);
    QByteArray result;
    if (ok && src.out)
        result = QByteArray(reinterpret_cast<const char*>(src.out), qsizetype(src.outSize));
    std::free(src.out); // jpeg_mem_dest allocates with malloc
    return result;
}

} // namespace data
