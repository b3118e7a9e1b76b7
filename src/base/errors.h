#pragma once
// Exceptions of the calculation. Every one carries only its Russian message.

#include <QByteArray>
#include <QString>
#include <exception>

class ECalcError : public std::exception {
public:
    explicit ECalcError(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A formula that cannot be read.
class ESyntaxError : public ECalcError {
public:
    using ECalcError::ECalcError;
};

// A formula that reads but has no finite value (division by zero, logarithm of a non-positive
// number, overflow). Derived from ESyntaxError so that no caller lets inf or NaN flow on.
class EArithmeticError : public ESyntaxError {
public:
    using ESyntaxError::ESyntaxError;
};

// The calculation's math error: a user or data error that ends the calculation with its text.
class EMathError : public ECalcError {
public:
    using ECalcError::ECalcError;
};
