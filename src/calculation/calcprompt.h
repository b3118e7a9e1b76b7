#pragma once
// How the calculation speaks to the user: dialogs in the program, recorded answers in tests and batches.

#include <QString>

class CalcPrompt {
public:
    virtual ~CalcPrompt() = default;
    virtual void warning(const QString& text) = 0; // warning dialog with an OK button
    virtual void error(const QString& text) = 0;   // error dialog with an OK button
    virtual void setProgressVisible(bool) {}
};
