#pragma once
// What every buffer file (BUF/*.tmp) must satisfy: the buffer's reading, which inflates the file or
// takes it as plain text, either refuses it with the program's own error or gives construction file
// bytes that the construction file check accepts.
#include "constructionfile/streamcompression.h"
#include "constructionfilecheck.h"

namespace fuzzcheck {

inline bool CheckBufferFileInput(const QByteArray& bytes) {
    QByteArray plain;
    try {
        plain = catalogue::InflateOrPlain(bytes);
    } catch (const catalogue::ECompressionError& e) {
        return !e.message().isEmpty();
    }
    return CheckConstructionFileInput(plain);
}

} // namespace fuzzcheck
