// A firm's text export as its scripts write it: a text built row by row with
// "s := s + a + ';' + b + ... + #13#10", 100,000 rows, beside python3 building the same rows with a
// list and join (its fast way; its own "s = s + a" copies the text at every "+" as well). Both
// sides are timed three times and their medians count; python3 times itself, so its start-up is
// left out. The last line is the script over python3 (at most 5). bench_script ROWS builds another
// number of rows.
#include "common/timing.h"
#include "platform/script/pascalengine.h"

#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kRuns = 3;

// Integers only, so that both sides make the same characters and their lengths can be compared.
const char* const kScript = R"(var R: variant; s: string; i: integer;
begin
  s := '';
  for i := 1 to %1 do
    s := s + IntToStr(i) + ';' + 'Окно' + ';' + IntToStr(i * 7 mod 1000) + ';' + IntToStr(i div 4) + #13#10;
  R := Length(s);
end.)";

const char* const kPython = R"(import time
n = %1
best = []
for run in range(%2):
    t0 = time.perf_counter()
    parts = []
    for i in range(1, n + 1):
        parts.append(str(i) + ';' + 'Окно' + ';' + str(i * 7 % 1000) + ';' + str(i // 4) + '\r\n')
    s = ''.join(parts)
    best.append((time.perf_counter() - t0) * 1000)
best.sort()
print(best[len(best) // 2], len(s))
)";

} // namespace

int main(int argc, char** argv) {
    const int kRows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    long long length = 0;
    bool failed = false;
    const double script = bench::medianMs(kRuns, [&] {
        script::pascal::Engine e;
        if (const auto error = e.compile(QString::fromUtf8(kScript).arg(kRows))) {
            std::fprintf(stderr, "%s\n", qPrintable(*error));
            failed = true;
            return;
        }
        try {
            e.run();
        } catch (const script::pascal::EScriptFailure& f) {
            std::fprintf(stderr, "%s\n", qPrintable(f.message()));
            failed = true;
        }
        length = e.variable(QStringLiteral("R")).toInteger();
    });
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(kPython).arg(kRows).arg(kRuns)});
    python.waitForFinished(-1);
    const QStringList answer =
        QString::fromUtf8(python.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
    if (failed || python.exitCode() != 0 || answer.size() != 2) {
        std::fprintf(stderr, "the runs did not complete\n");
        return 1;
    }
    const double py = answer[0].toDouble();
    const long long pyLength = answer[1].trimmed().toLongLong();
    if (pyLength != length)
        std::fprintf(stderr, "the texts differ in length: %lld against %lld characters\n", length, pyLength);
    std::printf("script, %d rows appended to a text (%lld characters): %.1f ms\n", kRows, length, script);
    std::printf("python3, the same rows with a list and join: %.1f ms\n", py);
    std::printf("ratio: %.2f\n", py > 0 ? script / py : 0.0);
    return 0;
}
