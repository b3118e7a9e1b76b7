#pragma once
// Runs small programs of the installations' Pascal dialect and shows values with their kind, so a
// table of cases can say "I:5" (integer), "R:2.5" (real), "S:abc" (text), "B:True", "E:" (empty).

#include "platform/script/pascalengine.h"
#include "platform/script/pascalvalue.h"

#include <QString>
#include <gtest/gtest.h>
#include <optional>

namespace pascaltest {

using namespace script::pascal;

inline QString shown(const Variant& v) {
    switch (v.kind()) {
    case Variant::Kind::Empty:
        return QStringLiteral("E:");
    case Variant::Kind::Null:
        return QStringLiteral("N:");
    case Variant::Kind::Boolean:
        return QStringLiteral("B:") + v.toString();
    case Variant::Kind::Integer:
        return QStringLiteral("I:") + v.toString();
    case Variant::Kind::Real:
        return QStringLiteral("R:") + v.toString(u'.');
    case Variant::Kind::String:
        return QStringLiteral("S:") + v.string();
    case Variant::Kind::Array: {
        QString s = QStringLiteral("A[");
        const ArrayData& a = *v.array();
        for (std::size_t i = 0; i < a.size(); ++i)
            s += (i ? QStringLiteral(",") : QString()) + shown(a.element(i));
        return s + u']';
    }
    case Variant::Kind::Object:
        return QStringLiteral("O:") + v.object()->className();
    }
    return {};
}

struct Outcome {
    QString compileError; // empty when it compiled
    QString runError;     // empty when it ran
    bool stopped = false;
    Variant r;
};

// Compiles and runs the program; R is the variable read back.
inline Outcome run(Engine& e, const QString& source) {
    Outcome o;
    if (const auto err = e.compile(source)) {
        o.compileError = *err;
        return o;
    }
    try {
        e.run();
    } catch (const EScriptFailure& f) {
        o.runError = f.message();
        o.stopped = f.stopped();
    }
    o.r = e.variable(QStringLiteral("R"));
    return o;
}

inline Outcome run(const QString& source, RunLimits limits = {}) {
    Engine e(limits);
    e.setDecimalSeparator(u'.');
    return run(e, source);
}

// Runs the program, which must compile and run, and compares R as shown with the expected text.
inline void expectResult(const QString& source, const char* expected) {
    const Outcome o = run(source);
    ASSERT_TRUE(o.compileError.isEmpty()) << o.compileError.toStdString();
    ASSERT_TRUE(o.runError.isEmpty()) << o.runError.toStdString();
    EXPECT_EQ(shown(o.r).toStdString(), expected);
}

} // namespace pascaltest
