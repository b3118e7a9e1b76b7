// libFuzzer entry: a buffer file left in BUF by an earlier run must never crash the start-up reload.
#include "bufferfilecheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!fuzzcheck::CheckBufferFileInput(bytes))
        std::abort();
    return 0;
}
