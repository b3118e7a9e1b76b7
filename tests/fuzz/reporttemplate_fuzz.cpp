// libFuzzer entry: bytes from anywhere must never crash the reader.
#include "reportcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzcheck::FuzzWithApplication(data, size, fuzzcheck::CheckReportTemplateInput);
}
