#pragma once
// The program's title and its build number as the installation gives it.

#include <QString>

namespace app {

inline constexpr int DefaultBuildNo = 424;
inline const char* const ApplicationTitle = "Ramoset 3.0";

// The first integer of "ver.txt" in the folder, or 424 when the file is missing or holds none.
int readBuildNo(const QString& folder);

} // namespace app
