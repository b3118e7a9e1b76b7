#pragma once
// Every window of the program opens within the screen it is shown on: one that asks for more room
// than the screen has (a 1024×768 screen included) is made smaller and moved inside it.

class QApplication;

namespace app {

void installScreenFit(QApplication& application);

} // namespace app
