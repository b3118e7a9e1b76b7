// libFuzzer entry: the value lists stored in a construction row must never crash their reader.
#include "storedlistcheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!fuzzcheck::CheckStoredListInput(bytes))
        std::abort();
    return 0;
}
