// libFuzzer entry: no script text may crash or hang the program that runs it.
#include "dialectcheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!fuzzcheck::CheckDialectInput(bytes))
        std::abort();
    return 0;
}
