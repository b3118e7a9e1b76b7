#pragma once
// The login window's state and behaviour; ui/loginwindow shows it and forwards the user's actions.

#include "app/logindatabase.h"
#include "app/servertext.h"
#include "base/prompt.h"
#include "platform/informer/informerclient.h"
#include "platform/settings/registry.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace app {

using informer::EInformerError;
using informer::InformerClient;
using informer::InformerPort;
using informer::InformerReply;

struct ServerMenuEntry {
    enum : int { Localhost = -1, LocalBase = -2, Separator = -3, ClearList = -4 };
    QString caption;
    int tag = 0; // index into the used-servers list, or one of the fixed tags above
};

// Everything known after an accepted login.
struct LoginContext {
    QString userName;
    QString serverText;
    int serverSetNo = 1;
    int offersSetNo = 1;
    ConnectionTarget target;
    bool autoHide = false;
};

class LoginState {
public:
    using InformerLookup =
        std::function<InformerReply(const QString& host, int serverSetNo, int offersSetNo)>;

    struct Environment {
        settings::Registry& registry;
        base::Prompt& prompt;
        LoginDatabase& database;
        InformerLookup informer;
        QString currentFolder;
        QString computerName;
        int buildNo = 424;
        // Tries to start a local informer service; true when one was started (the caller waits
        // for it to listen). Empty: never tried.
        std::function<bool()> startLocalInformer;
        // Runs the logged-in session; returns when it ends.
        std::function<void(const LoginContext&)> startMainSession;
        // Lets the window repaint while long steps run.
        std::function<void()> processEvents;
    };

    enum class LoginResult { Busy, InformerFailed, Refused, DatabaseFailed, Finished };
    enum class TimerAction { Continue, Quit };

    explicit LoginState(Environment env);

    void formCreate();
    void formDestroy();
    TimerAction timer1Timer(const QStringList& arguments);
    LoginResult bitBtn2Click();
    void localhost1Click(int tag);
    void n3Click();

    QString pnPanelCaption() const { return QStringLiteral("Korvane Ramoset 3.0"); }
    QString sbPanelCaption() const;

    QString userName() const { return edit1_; }
    void setUserName(const QString& s) { edit1_ = s.toUpper(); }
    QString password() const { return edit2_; }
    void setPassword(const QString& s) { edit2_ = s; }
    QString serverText() const { return edit3_; }
    void setServerText(const QString& s) { edit3_ = s.left(255); }
    bool ignoreBuffer() const { return checkBox1_; }
    void setIgnoreBuffer(bool b) { checkBox1_ = b; }
    int gauge() const { return gauge1_; }
    void setGauge(int value);
    bool busy() const { return busy_; }

    const QStringList& usedServers() const { return usedServers_; }
    const std::vector<ServerMenuEntry>& serverMenu() const { return menu_; }
    QString localBaseText() const;

    // The last outcome of /AUTOLOAD, for the program's exit code.
    bool lastLoginSucceeded() const { return lastLoginSucceeded_; }

    // Called after every change the window should show.
    std::function<void()> changed;

private:
    void loadLoginSettings();
    void saveLoginSettings();
    bool fetchTarget(const ServerText& st, ConnectionTarget& target);
    bool isThisComputer(const QString& host) const;
    void insertUsedServerEntry(const QString& text, bool beforeFixedEntries);
    void notify();
    void pump();

    Environment env_;
    // Empty until a user has logged in on this computer: the last one's name comes from the settings.
    QString edit1_;
    QString edit2_;
    QString edit3_;
    bool checkBox1_ = false;
    int gauge1_ = 0;
    bool busy_ = false;
    bool lastLoginSucceeded_ = false;
    bool autoHide_ = false;
    QStringList usedServers_;
    std::vector<ServerMenuEntry> menu_;
};

// "База данных недоступна! ..." followed by the database's own text.
QString databaseFailureMessage(const QString& databaseText);

} // namespace app
