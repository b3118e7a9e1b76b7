#pragma once
// The stored scripts by slot, their per-installation overrides and the runner every caller uses:
// load the slot's text, register what the script needs, compile, set the variables in, run, read
// the variables out. Each run gets a fresh engine.

#include "platform/script/value.h"
#include "platform/script/pascalengine.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace base {
class Prompt;
}
namespace dataset {
class DataSet;
}

namespace reports {

class ScriptLibrary;
class ScriptRunWatch;

struct BuiltInScript {
    int tag;
    const char* name;
    const char* fileName;
    const char* text; // empty when the program ships no text for the slot
};

class ScriptTable {
public:
    static constexpr int SlotCount = 101;
    static constexpr int FirstTag = 600;

    ScriptTable(); // copies the built-in texts into their slots
    static const std::vector<BuiltInScript>& builtIns();
    static const BuiltInScript* builtIn(int tag);

    QString& slot(int i); // 0..100; throws EScriptError outside
    const QString& slot(int i) const;

private:
    std::array<QString, SlotCount> slots_;
};

// The sources that may replace a slot's text; each one found replaces it and the last one wins.
struct ScriptOverrides {
    // The stored text of the USERPARAMS row with this ID, when the table has the ZRES field and the
    // row exists (an empty ZRES gives an empty text); nullopt otherwise.
    std::function<std::optional<QString>(int id)> userParam;
    QString workFolder;          // its SCRIPTS subfolder is searched
    QString clientScriptsFolder; // the firm's client folder of scripts; empty = none
};

// The client folder of scripts below a clients root: ROOT/NNN/scripts.
QString clientScriptsFolder(const QString& clientsRoot, int clientNumber);
// The same name with its last three characters replaced by "pas".
QString pasVariant(const QString& fileName);
// A stored script's bytes as text: UTF-8 when they are valid UTF-8 (a byte order mark dropped),
// otherwise cp1251, as earlier installations wrote their files and USERPARAMS rows.
QString decodeScriptText(QByteArray bytes);
// Reads a stored script file the same way.
std::optional<QString> readScriptFile(const QString& path);

// Applies the overrides to the slot. source, when given, receives where the text now comes from
// for messages ("файл SCRIPTS\MakeBeforeOptim.pas", "запись USERPARAMS 604"); it is left alone
// when the slot keeps its text.
void LoadScript(ScriptTable& table, const ScriptOverrides& overrides, int id, int slot,
                const QString& fileName, QString* source = nullptr);

enum ScriptRegistration { RegisterNone = 0, RegisterLibrary = 1, RegisterMain = 2, RegisterOffers = 4 };

// What the program lends the scripts that the main preparation registers.
struct MainScriptServices {
    std::function<dataset::DataSet*(const QString& name)> dataSet; // offers, mans, status, kompl, iwqo ...
    std::function<int(const QString&)> indexOfProfile;
    // The cut image of a key of the cut-image list (the picture field img), or a null image.
    std::function<QImage(const QString& key)> cutImage;
    std::function<void(const QString& key)> loadIDImageToIMG;
    std::function<std::optional<double>(const QString& material)> matRecyclers;
    std::function<void(const QString& sql)> execQueryO;
};

// 1-based position of a name among the names, ignoring case; 0 when absent.
int IndexOfProfile(const QStringList& names, const QString& name);

// Variables that many runs read as they are (the day's production store, handed to the script of
// every batch): converted into the dialect's arrays once rather than for every run. Each run holds
// them in turn, charged to its own memory; a script that changes one changes a copy of its own.
class SharedScriptValues {
public:
    explicit SharedScriptValues(const std::vector<std::pair<QString, script::Value>>& values);

private:
    friend class ScriptRunner;
    std::vector<std::pair<QString, script::pascal::Variant>> values_;
};

struct ScriptRun {
    int tag = 0;
    QString fileName;
    int registration = RegisterNone;
    std::vector<std::pair<QString, script::Value>> in;
    std::shared_ptr<SharedScriptValues> shared; // more variables in, set after `in`
    QStringList out;
    // The profile names IndexOfProfile looks in for this run (the production batch's entries);
    // empty: the program's own lookup.
    QStringList profileNames;
    // The workbooks the run saves are written in the background; the caller waits for them
    // (Workbook::waitForWrites) and tells their failures.
    bool writesInBackground = false;
};

class ScriptRunner {
public:
    ScriptRunner(ScriptTable& table, ScriptLibrary& library, base::Prompt* prompt);

    void setOverrides(ScriptOverrides o) { overrides_ = std::move(o); }
    void setMainServices(MainScriptServices s) { main_ = std::move(s); }
    void setLimits(script::pascal::RunLimits l) { limits_ = l; }
    // Shows the user that a script runs and lets him stop it; none for batch runs.
    void setWatch(std::shared_ptr<ScriptRunWatch> watch) { watch_ = std::move(watch); }
    const script::pascal::RunLimits& limits() const { return limits_; }
    ScriptRunWatch* watch() const { return watch_.get(); }

    // The result variables by name, or nullopt when the script did not compile (the error was shown).
    // A run-time error leaves as EScriptError for the calling action to report. The messages name
    // the script, its source and the line and column ("Сценарий 604 (файл
    // SCRIPTS\MakeBeforeOptim.pas), строка 12, позиция 5: ..."). Variant arrays go in for the
    // callers' tables (keys from their lowest to their highest, nested tables as nested arrays)
    // and come back as tables.
    std::optional<std::map<QString, script::Value>> run(const ScriptRun& run);

    // While the returned handle lives, each script's text is read from its sources (the settings
    // row, the firm's files) at its first run only, and later runs of the same script take the
    // same text: for an action that runs one script many times over (a job workbook per batch).
    // The texts go with the last handle, so the next action reads the sources again.
    std::shared_ptr<void> holdTexts();

    // Gives a report template's script what stored scripts get: the function library, the main
    // objects, the dialogs and the spreadsheet; what it returns lives as long as the report.
    std::shared_ptr<void> setUpTemplateEngine(script::pascal::Engine& engine);

private:
    // The run's profile names stand in for the program's lookup while it runs.
    class RunServices {
    public:
        RunServices(ScriptRunner& runner, const ScriptRun& r);
        ~RunServices();
        RunServices(const RunServices&) = delete;
        RunServices& operator=(const RunServices&) = delete;

    private:
        ScriptRunner& runner_;
        std::function<int(const QString&)> saved_;
    };
    void registerMain(script::pascal::Engine& engine, int registration);
    void saveIDImageToPCX(const QString& key, const QString& file);
    int recordCount(const QString& dataSetName) const;

    // The slot's text and where it came from, by slot and file name, while texts are held.
    struct HeldText {
        QString text;
        QString source;
    };
    std::map<std::pair<int, QString>, HeldText> heldTexts_;
    int textHolds_ = 0;
    // The main functions, made from their declarations at the first run.
    std::vector<std::shared_ptr<script::pascal::NativeFunction>> mainDeclared_;

    ScriptTable& table_;
    ScriptLibrary& library_;
    base::Prompt* prompt_;
    ScriptOverrides overrides_;
    MainScriptServices main_;
    script::pascal::RunLimits limits_ = defaultLimits();
    std::shared_ptr<ScriptRunWatch> watch_;

public:
    // A minute of wall clock: long enough for a batch's job workbook, short enough that a window
    // waiting for a runaway script comes back.
    static script::pascal::RunLimits defaultLimits();
};

// The callers' values as the dialect's variants and back; arrays nested deeper than the crossing
// allows throw script::pascal::ERunError.
script::pascal::Variant toDialect(const script::Value& v, const std::shared_ptr<script::pascal::MemoryBudget>& budget);
script::Value fromDialect(const script::pascal::Variant& v);

} // namespace reports
