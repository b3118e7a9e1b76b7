// libFuzzer entry: an old binary .xls from anywhere must never crash the program that opens it
// (the library that reads it runs in a reader program of its own; its crash must come back as a
// message).
#include "reportcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzcheck::FuzzWithApplication(data, size, fuzzcheck::CheckXlsxInput);
}
