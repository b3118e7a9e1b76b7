#pragma once
// The readiness planning settings window without its widgets: the five switches and three limits
// are read from the program-wide values and, on OK, written back to them and to their settings
// rows. Holidays are edited in the data module's dataset and stored as they are posted.

#include <QtGlobal>

namespace data {
class TDM;
class TRMSRV;
} // namespace data

namespace orders {

class TAutoReadyState {
public:
    TAutoReadyState(data::TDM& dm, data::TRMSRV& srv);

    // FormCreate: the controls from the program-wide values.
    bool autoPlan = false; // "Включить атоматическое планирование"
    bool byArea = false;   // "Площадь"
    bool byCount = false;  // "Кол-во"
    bool byOE = false;     // "Единицы"
    bool saturday = false; // "Субота"
    int areaLimit = 0;
    int countLimit = 0;
    int oeLimit = 0;

    // OK: the values and all eight rows, also the unchanged ones.
    void BitBtn1Click();

private:
    data::TDM& dm_;
    data::TRMSRV& srv_;
};

} // namespace orders
