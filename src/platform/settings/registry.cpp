/*
 * Keeps registry-style keys and values in an INI file through QSettings. Backslash paths are
 * turned into slash-separated groups, and each read or write builds its full key from path and
 * value name. Integers travel as texts, so they share the reading and writing of strings. Changes
 * reach the file at flush, which can be put off with holdFlush and made up for by the last
 * releaseFlush.
 */
#include "platform/settings/registry.h"

#include "platform/text/text.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <limits>

namespace settings {

namespace {

// The pieces of `keyPath` between backslashes, empty ones dropped, each followed by '/', appended
// to `out` in one pass: every value read or written makes its key so.
void appendGroup(QString& out, QStringView keyPath) {
    qsizetype start = 0;
    const qsizetype n = keyPath.size();
    while (start < n) {
        qsizetype end = keyPath.indexOf(u'\\', start);
        if (end < 0)
            end = n;
        // Skips the empty pieces that leading, trailing or doubled backslashes leave, so such
        // spellings of a path give the same group.
        if (end > start) {
            out += keyPath.sliced(start, end - start);
            out += u'/';
        }
        start = end + 1;
    }
}

QString valueKey(const QString& keyPath, const QString& valueName) {
    QString key;
    // The path needs at most one more character than it has, for the slash after its last piece,
    // so one allocation is enough.
    key.reserve(keyPath.size() + valueName.size() + 1);
    appendGroup(key, keyPath);
    // An empty path, or one of backslashes only, puts the value at the top level.
    if (key.isEmpty())
        return valueName;
    key += valueName;
    return key;
}

} // namespace

QString groupOf(const QString& keyPath) {
    QString group;
    group.reserve(keyPath.size());
    appendGroup(group, keyPath);
    if (group.isEmpty())
        return {};
    group.chop(1); // the last piece's '/'
    return group;
}

QString Registry::defaultPath() {
    // The environment variable wins over the standard place, and its text is used as the whole
    // file path.
    const QString fromEnv = qEnvironmentVariable("RAMOSET_REGISTRY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/ramoset/registry.ini");
}

Registry::Registry(const QString& filePath)
    : store_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

Registry::~Registry() = default;

QString Registry::filePath() const {
    return store_->fileName();
}

bool Registry::keyExists(const QString& keyPath) const {
    const QString group = groupOf(keyPath);
    // The root counts as present even when the file is empty.
    if (group.isEmpty())
        return true;
    // beginGroup changes the prefix for every later call on the store, so it has to be paired with
    // endGroup before returning; otherwise the full keys used elsewhere would be looked up inside
    // this group.
    store_->beginGroup(group);
    // A key exists only through what it holds: once its last value and subkey are gone, it is gone
    // too.
    const bool exists = !store_->childKeys().isEmpty() || !store_->childGroups().isEmpty();
    store_->endGroup();
    return exists;
}

QStringList Registry::valueNames(const QString& keyPath) const {
    store_->beginGroup(groupOf(keyPath));
    QStringList names = store_->childKeys();
    store_->endGroup();
    return names;
}

QStringList Registry::subkeyNames(const QString& keyPath) const {
    store_->beginGroup(groupOf(keyPath));
    QStringList names = store_->childGroups();
    store_->endGroup();
    return names;
}

std::optional<QString> Registry::readString(const QString& keyPath, const QString& valueName) const {
    const QVariant v = store_->value(valueKey(keyPath, valueName));
    if (!v.isValid())
        return std::nullopt;
    // QSettings hands back a list for a text with commas in an INI file.
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

std::optional<int> Registry::readInteger(const QString& keyPath, const QString& valueName) const {
    const auto s = readString(keyPath, valueName);
    if (!s)
        return std::nullopt;
    const auto n = text::parseInteger(*s);
    // A number outside the range of int counts as absent and is not clamped: "3000000000" gives
    // nothing.
    if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*n);
}

void Registry::writeString(const QString& keyPath, const QString& valueName, const QString& value) {
    const QString key = valueKey(keyPath, valueName);
    // An unchanged value leaves the file as it is: windows that save their values on every close
    // would otherwise rewrite it each time.
    if (store_->contains(key) && store_->value(key).toString() == value)
        return;
    store_->setValue(key, value);
}

void Registry::writeInteger(const QString& keyPath, const QString& valueName, int value) {
    // Going through the text form gives integers the same check for unchanged values.
    writeString(keyPath, valueName, text::formatNumber(value, 0));
}

void Registry::deleteValue(const QString& keyPath, const QString& valueName) {
    store_->remove(valueKey(keyPath, valueName));
}

void Registry::deleteKey(const QString& keyPath) {
    const QString group = groupOf(keyPath);
    // QSettings takes an empty name in remove as everything in the current group, so the root path
    // must not get there.
    if (!group.isEmpty())
        store_->remove(group);
}

// Finds a likely reason for a failed write from the present state of the disk, not from QSettings.
// The folder comes first, since without it the file tests tell nothing; the last text is for when
// none of the tests explains it.
QString Registry::writeFailure() const {
    const QFileInfo file(filePath());
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return QStringLiteral("не удаётся создать папку %1").arg(QDir::toNativeSeparators(folder.filePath()));
    if (file.exists() && (!file.isFile() || !file.isWritable()))
        return QStringLiteral("файл %1 закрыт для записи").arg(QDir::toNativeSeparators(file.filePath()));
    if (!folder.isWritable())
        return QStringLiteral("папка %1 закрыта для записи").arg(QDir::toNativeSeparators(folder.filePath()));
    return QStringLiteral("не удалось записать файл %1 (нет места на диске?)")
        .arg(QDir::toNativeSeparators(file.filePath()));
}

// While held, true means only that the request was noted; whether the write worked is told by the
// releaseFlush that carries it out.
bool Registry::flush() {
    if (held_ > 0) {
        due_ = true;
        return true;
    }
    store_->sync();
    return store_->status() == QSettings::NoError;
}

// Holds nest: after two of them, the first release writes nothing and the second does the flush
// that came due.
void Registry::holdFlush() {
    ++held_;
}

bool Registry::releaseFlush() {
    // A release without a hold does not take the count below zero, which would swallow a later
    // hold.
    if (held_ > 0)
        --held_;
    if (held_ > 0 || !due_)
        return true;
    // Cleared before flushing, so that a later hold and release with no request between them does
    // not write again.
    due_ = false;
    return flush();
}

} // namespace settings
