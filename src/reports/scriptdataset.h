#pragma once
// The program's datasets as the stored scripts walk and edit them.

#include "platform/script/pascalvalue.h"

#include <memory>

namespace dataset {
class DataSet;
}

namespace reports {

// A client dataset as a script object; it must outlive the run that holds it: offers.First, offers.Eof,
// offers.Locate('NONAKL', 25, [loCaseInsensitive]), offers.Edit, offers.Tag := 1,
// offers.FieldByName('NOBILL').AsString := '7', offers.Post ...
std::shared_ptr<script::pascal::HostObject> makeDataSetHostObject(dataset::DataSet* ds);

} // namespace reports
