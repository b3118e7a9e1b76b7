// libFuzzer entry: bytes from anywhere must never crash the reader of the report engine's XML templates.
#include "reportcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzcheck::FuzzWithApplication(data, size, fuzzcheck::CheckFr3TemplateInput);
}
