#pragma once
// What the .xls reader program (ramoset-xlsread) sends back on its standard output: a record kind,
// then its fields, numbers in the machine's own order (both ends run on one machine). The program
// that started it checks every record as it turns them into sheets and cells.
//
//   Sheet:   kind, name (uint32 length, UTF-8 bytes)
//   Cell:    kind, row (uint32, from 0), column (uint16, from 0), FreeXL cell type (uint8), then an
//            int32 (integer), a double (double) or a text (dates and times as ISO text)
//   Failure: kind, Failure (1 byte), sheet (uint16), row (uint32), column (uint16)
//   End:     kind; the file has been read whole

#include <cstdint>

namespace workbook::xls {

enum class Record : char { Sheet = 'S', Cell = 'C', Failure = 'F', End = 'Z' };
enum class Failure : char { NotAWorkbook = 1, Password, Book, Sheet, Cell, TooManyCells };

// How the reader ends: Read after its End record or a Failure record; Crashed when the library fell
// over the file's contents (a damaged file); BadArguments when it was started wrongly.
enum ExitCode : int { Read = 0, BadArguments = 2, Crashed = 3, OutputClosed = 4 };

// Its time on the processor; the wall clock the caller gives it is set apart (ReadLimits).
constexpr int CpuSeconds = 20;

} // namespace workbook::xls
