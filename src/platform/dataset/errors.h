#pragma once
// Exceptions of the dataset layer.

#include <QString>
#include <stdexcept>

namespace dataset {

// A failure the caller shows to the user: the message is already in the program's language.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const QString& message, QString fieldName = {})
        : std::runtime_error(message.toStdString()), message_(message), fieldName_(std::move(fieldName)) {}
    const QString& message() const { return message_; }
    // The field the error is about, when there is one (for example a persistent field the table lacks).
    const QString& fieldName() const { return fieldName_; }

private:
    QString message_;
    QString fieldName_;
};

// Thrown by a before-event handler to abandon the operation without a message.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "operation aborted"; }
};

} // namespace dataset
