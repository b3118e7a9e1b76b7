// Reading the login window's server text.
#include "app/servertext.h"

#include "platform/text/text.h"

#include <QStringList>

#include <limits>

namespace app {

namespace {

std::optional<int> toInt(const QString& s) {
    const auto n = text::parseInteger(s);
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*n);
}

} // namespace

QString withTrailingSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

ServerText parseServerText(const QString& text) {
    ServerText st;
    const QStringList parts = text.split(QLatin1Char(':'));
    st.host = parts.value(0);
    st.serverSetNo = parts.size() > 1 ? toInt(parts[1]).value_or(1) : 1;
    st.offersSetNo = parts.size() > 2 ? toInt(parts[2]).value_or(st.serverSetNo) : st.serverSetNo;
    if (text.startsWith(QLatin1Char('\\'))) {
        st.local = true;
        st.serverSetNo = 0;
        st.localFolder = withTrailingSeparator(text.mid(1, 255));
    }
    return st;
}

} // namespace app
