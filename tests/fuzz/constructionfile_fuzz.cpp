// libFuzzer entry: stored construction bytes from anywhere must never crash the reader.
#include "constructionfilecheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!fuzzcheck::CheckConstructionFileInput(bytes))
        std::abort();
    return 0;
}
