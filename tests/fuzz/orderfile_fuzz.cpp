// libFuzzer entry: an order file from another installation must never crash the reader or make it
// allocate what the file does not hold.
#include "orderfilecheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!fuzzcheck::CheckOrderFileInput(bytes))
        std::abort();
    return 0;
}
