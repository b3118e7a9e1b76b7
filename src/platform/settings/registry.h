#pragma once
// The current user's registry as the program knows it from Windows, kept in one INI file through
// QSettings. Key paths are written the Windows way ("\Software\K\Ramoset") and value names are
// kept as they are, so every caller reads and writes the same names it always did.

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace settings {

class Registry {
public:
    // The file that holds the registry: $RAMOSET_REGISTRY when set (batch runs, tests),
    // otherwise "registry.ini" in the user's configuration folder for the program.
    static QString defaultPath();

    explicit Registry(const QString& filePath = defaultPath());
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    QString filePath() const;

    // A key exists when it holds a value or a subkey.
    bool keyExists(const QString& keyPath) const;
    QStringList valueNames(const QString& keyPath) const;
    QStringList subkeyNames(const QString& keyPath) const;

    std::optional<QString> readString(const QString& keyPath, const QString& valueName) const;
    // Missing values and texts that are not integers give nullopt.
    std::optional<int> readInteger(const QString& keyPath, const QString& valueName) const;

    void writeString(const QString& keyPath, const QString& valueName, const QString& value);
    void writeInteger(const QString& keyPath, const QString& valueName, int value);
    void deleteValue(const QString& keyPath, const QString& valueName);
    void deleteKey(const QString& keyPath);

    // Writes pending changes to the file; false when the file cannot be written.
    bool flush();
    // Why the file could not be written, for a message: its folder is missing and cannot be made,
    // the file or its folder is closed for writing, or (none of these) the disk is full.
    QString writeFailure() const;
    // While held, flush() only notes that the file is due; ending the hold writes it once (a run
    // of many windows, each saving its values as it closes). Ending it returns flush()'s answer.
    void holdFlush();
    bool releaseFlush();

private:
    std::unique_ptr<QSettings> store_;
    int held_ = 0;
    bool due_ = false;
};

// "\Software\K\Ramoset" -> "Software/K/Ramoset"; empty pieces are dropped.
QString groupOf(const QString& keyPath);

} // namespace settings
