#pragma once
// A client dataset as a script object: ds:First(), ds:Next(), ds:Eof(), ds:FieldByName("ID"),
// ds:Locate("NONAKL", 25, true), ds:Edit(), ds:SetField("NOBILL", "7"), ds:Post(), ds:SetTag(1) ...

#include "platform/script/pascalvalue.h"
#include "platform/script/value.h"

#include <memory>

namespace dataset {
class DataSet;
}

namespace reports {

// The dataset must outlive the script run that holds the object.
std::shared_ptr<script::Object> makeDataSetObject(dataset::DataSet* ds);

// The same dataset for scripts in the installations' dialect: offers.First, offers.Eof,
// offers.Locate('NONAKL', 25, [loCaseInsensitive]), offers.Edit, offers.Tag := 1,
// offers.FieldByName('NOBILL').AsString := '7', offers.Post ...
std::shared_ptr<script::pascal::HostObject> makeDataSetHostObject(dataset::DataSet* ds);

} // namespace reports
