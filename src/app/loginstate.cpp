// The login window's behaviour: the server text, the informer's answer, the user check and
// the start of the session.
#include "app/loginstate.h"

#include "base/log.h"
#include "app/loginsettings.h"

#include <algorithm>

namespace app {

QString databaseFailureMessage(const QString& databaseText) {
    QString msg = QStringLiteral("База данных недоступна! Продолжение невозможно!");
    if (!databaseText.isEmpty())
        msg += QStringLiteral("\n\n") + databaseText;
    return msg;
}

LoginState::LoginState(Environment env) : env_(std::move(env)) {}

// The number is padded with zeros to three digits: 7 shows as "007", 1234 stays whole.
QString LoginState::sbPanelCaption() const {
    return QStringLiteral("Сборка ") + QStringLiteral("%1").arg(env_.buildNo, 3, 10, QLatin1Char('0'));
}

// The leading backslash marks the text as a local folder; bitBtn2Click turns away a path that
// starts with "/".
QString LoginState::localBaseText() const {
    return QStringLiteral("\\") + withTrailingSeparator(env_.currentFolder) + QStringLiteral("data/");
}

// Pumping lets waiting window events run inside this call, so the state may have changed by the
// time it returns.
void LoginState::setGauge(int value) {
    gauge1_ = std::clamp(value, 0, 100);
    notify();
    pump();
}

void LoginState::notify() {
    if (changed)
        changed();
}

void LoginState::pump() {
    if (env_.processEvents)
        env_.processEvents();
}

void LoginState::formCreate() {
    usedServers_ = QStringList{QStringLiteral("localhost")};
    // The menu must be filled before the settings are loaded: insertUsedServerEntry places stored
    // servers by counting back over the last three entries here.
    menu_ = {{QStringLiteral("localhost"), ServerMenuEntry::Localhost},
             {QStringLiteral("Локальная база"), ServerMenuEntry::LocalBase},
             {QStringLiteral("-"), ServerMenuEntry::Separator},
             {QStringLiteral("Очистить список"), ServerMenuEntry::ClearList}};
    loadLoginSettings();
    notify();
}

void LoginState::insertUsedServerEntry(const QString& text, bool beforeFixedEntries) {
    // The tag is the index the text is about to get in usedServers_, so it is taken before the
    // append below.
    const ServerMenuEntry entry{text, int(usedServers_.size())};
    // Inserting before the fixed entries needs at least three entries in the menu, with the local
    // base, the separator and the clear command still last.
    if (beforeFixedEntries)
        menu_.insert(menu_.end() - 3, entry);
    else
        menu_.push_back(entry);
    usedServers_ << text;
}

void LoginState::loadLoginSettings() {
    // The local base is the default text; a stored server name replaces it.
    edit3_ = localBaseText();
    const StoredLogin stored = loadStoredLogin(env_.registry);
    if (stored.userName)
        setUserName(*stored.userName);
    if (stored.serverName)
        setServerText(*stored.serverName);
    if (stored.ignoreBuffer)
        checkBox1_ = *stored.ignoreBuffer;
    if (stored.usedServers) {
        // The list is emptied first so that the tags start at 0: stored A and B get tags 0 and 1,
        // and "localhost" then follows at index 2.
        usedServers_.clear();
        for (const QString& s : *stored.usedServers)
            insertUsedServerEntry(s, true);
    }
    // No menu entry is added here, as the menu already has a fixed one for localhost.
    if (!usedServers_.contains(QStringLiteral("localhost")))
        usedServers_ << QStringLiteral("localhost");
}

void LoginState::saveLoginSettings() {
    saveStoredLogin(env_.registry, edit1_, edit3_, checkBox1_, usedServers_);
}

void LoginState::formDestroy() {
    // Sorting moves the texts away from the indexes held as menu tags, so the menu must not be
    // used to pick a server after this.
    std::sort(usedServers_.begin(), usedServers_.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) < 0; });
    saveLoginSettings();
}

// All arguments are read before any login starts, so "/AUTOLOAD /SERVER=X" still logs in to X.
// Quit is returned whether or not that login succeeded; lastLoginSucceeded tells which.
LoginState::TimerAction LoginState::timer1Timer(const QStringList& arguments) {
    for (const QString& a : arguments) {
        if (a.left(8).toUpper() == QStringLiteral("/SERVER="))
            setServerText(a.mid(8));
        if ((a.startsWith(QLatin1Char('/')) || a.startsWith(QLatin1Char('-'))) &&
            a.mid(1).toUpper() == QStringLiteral("AUTOHIDE"))
            autoHide_ = true;
    }
    notify();
    for (const QString& a : arguments) {
        if (a.left(9).toUpper() == QStringLiteral("/AUTOLOAD")) {
            bitBtn2Click();
            return TimerAction::Quit;
        }
    }
    return TimerAction::Continue;
}

bool LoginState::isThisComputer(const QString& host) const {
    const QString h = host.toUpper();
    // An unknown computer name is skipped, or an empty host would match it.
    return h == QStringLiteral("LOCALHOST") || h == QStringLiteral("127.0.0.1") ||
           (!env_.computerName.isEmpty() && h == env_.computerName.toUpper());
}

// Fills the target either from the local folder, without asking the informer, or from the
// informer's reply. On false the user has already been told why.
bool LoginState::fetchTarget(const ServerText& st, ConnectionTarget& target) {
    if (st.local) {
        // A local folder opens its files directly through the embedded engine; going through a
        // server on "localhost" first only fails where none is installed.
        target.hostPrefix.clear();
        target.folderGlobal = st.localFolder;
        target.folderOffers = st.localFolder;
        target.user = QStringLiteral("SYSDBA");
        target.password = localAdminPassword(env_.registry);
        target.closedUserList = 0;
        return true;
    }
    InformerReply reply;
    // The informer is asked at most twice: only a first connection failure on this computer,
    // followed by a successful start of the service, leads to another try.
    for (int attempt = 0;; ++attempt) {
        try {
            reply = env_.informer(st.host, st.serverSetNo, st.offersSetNo);
            break;
        } catch (const EInformerError& e) {
            // The start comes last in the condition, so no service is launched for a remote host
            // or for another kind of error.
            if (e.kind() == EInformerError::Kind::Connect && attempt == 0 && isThisComputer(st.host) &&
                env_.startLocalInformer && env_.startLocalInformer())
                continue;
            env_.prompt.error(e.message());
            return false;
        }
    }
    target.hostPrefix = st.host;
    target.folderGlobal = withTrailingSeparator(reply.folderGlobal);
    target.folderOffers = withTrailingSeparator(reply.folderOffers);
    target.user = reply.user;
    target.password = reply.password;
    target.closedUserList = reply.closedUserList;
    return true;
}

// Runs one login attempt: find the target, check the user, save the settings, then run the
// session. Except for Busy, each outcome short of Finished has already shown its message.
LoginState::LoginResult LoginState::bitBtn2Click() {
    lastLoginSucceeded_ = false;
    if (busy_)
        return LoginResult::Busy;
    // The window stays disabled until the attempt is over, whatever happens, so that no second
    // attempt starts while this one lets pending window messages run.
    struct BusyGuard {
        LoginState& s;
        explicit BusyGuard(LoginState& state) : s(state) {
            s.busy_ = true;
            s.notify();
        }
        ~BusyGuard() {
            s.busy_ = false;
            s.notify();
        }
    } guard(*this);
    // This already runs window events, so the guard above must be in place first.
    setGauge(0);
    // The copy keeps one server text for the whole attempt, even if the field changes while events
    // run.
    const QString serverText = edit3_;
    if (serverText.startsWith(QLatin1Char('/'))) {
        // A path is a folder on this computer, never a host the informer could name: asking it would
        // only end in a connection error that does not say what to change.
        env_.prompt.error(
            QStringLiteral("Локальная папка с базами указывается с обратной косой чертой в начале, "
                           "например: \\") +
            serverText);
        return LoginResult::DatabaseFailed;
    }
    const ServerText st = parseServerText(serverText);
    ConnectionTarget target;
    if (!fetchTarget(st, target)) {
        notify();
        return LoginResult::InformerFailed;
    }

    setGauge(1);

    bool accepted = false;
    try {
        env_.database.setTarget(target);
        accepted = env_.database.login(edit1_, edit2_);
    } catch (const EUserNameError& e) {
        // This handler has to stand before the general one, which would otherwise take the
        // exception and report a database failure.
        env_.prompt.error(QString::fromStdString(e.what()));
        return LoginResult::Refused;
    } catch (const std::exception& first) {
        const QString firstText = QString::fromUtf8(first.what());
        qCWarning(lcApp) << "login failed:" << firstText;
        // A retry without the host makes sense only if a host was used, and only for this computer
        // or server set 0. Otherwise the first failure is final.
        if (target.hostPrefix.isEmpty() || !(isThisComputer(st.host) || st.serverSetNo == 0)) {
            env_.prompt.error(databaseFailureMessage(firstText));
            return LoginResult::DatabaseFailed;
        }
        // On this computer the files may be opened directly, without the server.
        target.hostPrefix.clear();
        try {
            env_.database.setTarget(target);
            accepted = env_.database.login(edit1_, edit2_);
        } catch (const std::exception& second) {
            qCWarning(lcApp) << "login without host failed:" << second.what();
            env_.prompt.error(databaseFailureMessage(QString::fromUtf8(second.what())));
            return LoginResult::DatabaseFailed;
        }
    }
    if (!accepted) {
        env_.prompt.error(QStringLiteral("Неизвестный пользователь или пароль!"));
        return LoginResult::Refused;
    }

    // The new entry goes to the end of the menu, after the fixed ones.
    if (!usedServers_.contains(serverText))
        insertUsedServerEntry(serverText, false);
    // Saved before the session starts, because startMainSession returns only when the session
    // ends.
    saveLoginSettings();
    lastLoginSucceeded_ = true;
    notify();

    // The target is the one that worked: after a retry its host prefix is empty.
    LoginContext ctx{edit1_, serverText, st.serverSetNo, st.offersSetNo, target, autoHide_};
    setGauge(5);
    // The guard is still alive here, so the window stays busy for the whole session.
    if (env_.startMainSession)
        env_.startMainSession(ctx);
    return LoginResult::Finished;
}

// A tag of 0 or more picks a used server; the separator, the clear command and an index past the
// end leave the text as it is.
void LoginState::localhost1Click(int tag) {
    if (tag == ServerMenuEntry::Localhost)
        setServerText(QStringLiteral("localhost"));
    else if (tag == ServerMenuEntry::LocalBase)
        setServerText(localBaseText());
    else if (tag >= 0 && tag < usedServers_.size())
        setServerText(usedServers_[tag]);
    notify();
}

void LoginState::n3Click() {
    if (!env_.prompt.question(QStringLiteral("Очистить список ранее используемых серверов?")))
        return;
    // The fixed entries have negative tags and stay. The list restarts with "localhost" at index
    // 0, so the next server added gets tag 1.
    std::erase_if(menu_, [](const ServerMenuEntry& e) { return e.tag >= 0; });
    usedServers_ = QStringList{QStringLiteral("localhost")};
    notify();
}

} // namespace app
