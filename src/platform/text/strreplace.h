#pragma once
// Replacing every occurrence of a text, as the formula evaluator and the stored scripts need it.

#include <QByteArray>
#include <QString>

// S with every occurrence of Old replaced by New. After each replacement the scan starts again
// where a new occurrence could have formed, which gives the same result as rescanning from the start.
// S comes back unchanged when Old is empty or equals New. When New itself contains Old, rescanning
// would never end, so each occurrence is then replaced once, left to right.
QString StrReplaceAll(const QString& Old, const QString& New, QString S);
QByteArray StrReplaceAll(const QByteArray& Old, const QByteArray& New, QByteArray S);
