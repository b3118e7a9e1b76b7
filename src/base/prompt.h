#pragma once
// Every question and message to the user goes through this interface, so that batch runs and
// tests answer them without dialogs. The window implementation lives in ui/.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace base {

struct PasswordRequest {
    QString caption;
    QString prompt; // shown above the field when not empty
    int tag = 0;    // carried for whoever shows the request (the dialog keeps it on its field)
    // Called for each text the user confirms; the entry closes only when it returns true.
    std::function<bool(const QString&)> accept;
};

class Prompt {
public:
    virtual ~Prompt() = default;
    virtual void info(const QString& message) = 0;
    virtual void warning(const QString& message) = 0;
    virtual void error(const QString& message) = 0;
    // A done message shown with the confirmation icon and only OK; elsewhere it is a plain message.
    virtual void confirmation(const QString& message) { info(message); }
    // Yes/Cancel confirmation; true for Yes.
    virtual bool question(const QString& message) = 0;
    // True when the user confirmed an accepted text, false when he gave up.
    virtual bool password(const PasswordRequest& request) = 0;

    // A question asked once per item of a run: Yes, No, No to all, Yes to all.
    enum class Answer { Yes, No, NoToAll, YesToAll };
    virtual Answer questionForAll(const QString& message) { return question(message) ? Answer::Yes : Answer::No; }

    // A question answered with one of the given buttons: the index of the chosen one, or -1 when the
    // question is closed or nobody is there to answer. Without buttons of its own, Yes is the first.
    virtual int choice(const QString& message, const QStringList& buttons) {
        return !buttons.isEmpty() && question(message) ? 0 : -1;
    }

    // One line of text the user types, starting from `text`; nullopt when he cancels or nobody is
    // there to type (batch runs).
    virtual std::optional<QString> textInput(const QString& caption, const QString& label,
                                             const QString& text) {
        (void)caption, (void)label, (void)text;
        return std::nullopt;
    }
};

} // namespace base
