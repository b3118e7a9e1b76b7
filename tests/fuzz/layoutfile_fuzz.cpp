// libFuzzer entry: a grid layout file beside the program must never crash the window that reads it.
#include "layoutfilecheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!fuzzcheck::CheckLayoutFileInput(bytes))
        std::abort();
    return 0;
}
