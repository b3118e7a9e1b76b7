#pragma once
// The login window's server text: a host with its database sets, or a local folder.

#include <QString>

namespace app {

// What the login window's server text asks for: a host with its database set numbers
// ("srv", "srv:3", "srv:3:5"), or "\" followed by a local folder.
struct ServerText {
    QString host;        // the text before the first ":"
    int serverSetNo = 1; // 0 for a local folder
    int offersSetNo = 1;
    bool local = false;
    QString localFolder; // with a trailing separator, local mode only
};

ServerText parseServerText(const QString& text);

// Folders are joined directly with file names, so they need their trailing separator.
QString withTrailingSeparator(const QString& folder);

} // namespace app
