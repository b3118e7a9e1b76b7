#pragma once
// Stand-ins for the user and the database, so the login and access logic run without dialogs.

#include "app/logindatabase.h"
#include "base/prompt.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <vector>

// Readable failure output for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

class FakePrompt : public base::Prompt {
public:
    QStringList infos, warnings, errors, questions;
    std::deque<bool> questionAnswers;   // default: Yes
    std::deque<QString> typedPasswords; // tried in turn; when they run out the user presses Escape
    int passwordDialogs = 0;
    std::vector<base::PasswordRequest> requests;

    void info(const QString& m) override { infos << m; }
    void warning(const QString& m) override { warnings << m; }
    void error(const QString& m) override { errors << m; }
    bool question(const QString& m) override {
        questions << m;
        if (questionAnswers.empty())
            return true;
        const bool a = questionAnswers.front();
        questionAnswers.pop_front();
        return a;
    }
    bool password(const base::PasswordRequest& r) override {
        ++passwordDialogs;
        requests.push_back(r);
        while (!typedPasswords.empty()) {
            const QString t = typedPasswords.front();
            typedPasswords.pop_front();
            if (t == QStringLiteral("<esc>"))
                return false;
            if (r.accept(t))
                return true;
        }
        return false;
    }
};

class FakeDatabase : public app::LoginDatabase {
public:
    std::vector<app::ConnectionTarget> targets;
    QStringList users;
    // Decides each login; may throw std::runtime_error as the database would.
    std::function<bool(const app::ConnectionTarget&, const QString&, const QString&)> decide =
        [](const app::ConnectionTarget&, const QString&, const QString&) { return true; };

    void setTarget(const app::ConnectionTarget& t) override { targets.push_back(t); }
    bool login(const QString& user, const QString& password) override {
        users << user;
        return decide(targets.back(), user, password);
    }
};
