#pragma once
// The state of one run: frames of variables, the bounds being counted, the error being handled.

#include "pascalengine.h"
#include "pascalnodes.h"
#include "pascalsyntax.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace script::pascal {

class Interpreter {
public:
    struct Frame {
        std::vector<Variant> values;
        Frame* link = nullptr; // the frame of the routine this one is declared in
        int level = 0;
    };

    // For constant expressions of the compiler: no variables, no bounds.
    Interpreter();
    Interpreter(const Program& program, const RunLimits& limits, std::shared_ptr<MemoryBudget> budget,
                Dialogs* dialogs, std::atomic<bool>* stopRequested);

    void run();

    // Vectors for the arguments of calls and the slots of routines' frames, one per level of
    // calls under way, kept with their room between calls: a script makes one per call of a
    // member, a routine or an array element. Taken and given back in turn (last taken, first
    // given back).
    Variants& takeArgs(std::size_t count) {
        if (argsInUse_ == spareArgs_.size())
            spareArgs_.push_back(std::make_unique<Variants>());
        Variants& v = *spareArgs_[argsInUse_++];
        if (v.capacity() < count)
            v.reserve(count);
        return v;
    }
    // Its values go now; the vector's room is kept for the next call.
    void giveBackArgs() noexcept {
        Variants& v = *spareArgs_[--argsInUse_];
        v.clear();
        if (v.capacity() > 64)
            Variants().swap(v);
    }
    // The frame's vector is swapped with one kept: no allocation once a level has been reached.
    void takeFrame(Variants& values) {
        if (framesInUse_ == spareFrames_.size())
            spareFrames_.push_back(std::make_unique<Variants>());
        values.swap(*spareFrames_[framesInUse_++]);
    }
    void giveBackFrame(Variants& values) noexcept {
        values.clear();
        if (values.capacity() > 256)
            Variants().swap(values);
        values.swap(*spareFrames_[--framesInUse_]);
    }

    Frame& globals() { return globals_; }
    // A variable of the routine running or of the program, found without walking the frames.
    Variant& slot(int level, int index) {
        if (current_->level == level)
            return current_->values[static_cast<std::size_t>(index)];
        if (level == 0)
            return globals_.values[static_cast<std::size_t>(index)];
        return outerSlot(level, index);
    }
    Variant& outerSlot(int level, int index);

    // One step of the script: counts it and, now and then, checks the clock and the stop request.
    void tick(Position where) {
        checkStack(where);
        if (++steps_ > limits_.steps)
            stepsExceeded(where);
        if ((steps_ & 255) == 0)
            checkLimits(where);
    }
    // Ends the run with a message before deep calls and expressions together use up the thread's
    // stack (the call depth and the source's nesting bound each alone, not their product).
    void checkStack(Position where) {
        if (static_cast<const char*>(__builtin_frame_address(0)) < stackFloor_)
            stackExceeded(where);
    }
    // The clock, the hook and a stop asked for. A stop is looked at every time; the clock is read
    // at every ClockEvery-th check while they come quickly (ClockEvery of them within QuickStretch)
    // and at every check once a stretch between two readings took longer, until one is quick
    // again. So a run ends past its time by at most the time of ClockEvery checks, within about
    // QuickStretch when they are quick, and the hook is as late at most; with a hook of interval
    // zero every check reads the clock.
    void checkLimits(Position where) {
        if (--clockCredit_ > 0 && !(hook_ && hookEvery_.count() <= 0)) {
            if (stopRequested_ && stopRequested_->load(std::memory_order_relaxed))
                stoppedByUser(where);
            return;
        }
        checkClock(where);
    }
    static constexpr int ClockEvery = 32;
    static constexpr std::chrono::milliseconds QuickStretch{1};
    // What a run, or a compile, says when the script nests deeper than the stack allows.
    static QString stackMessage();

    Variant callRoutine(const Routine& r, Variants& args, Position where);
    // A handler the host calls after the run: the clock goes on where the run's time left it.
    Variant callFromHost(const Routine& r, Variants& args, Position where);

    // A value converted to a declared type; in is used for the memory charge and may be null.
    static Variant coerce(const TypeSpec& type, const Variant& v, Interpreter* in);
    Variant defaultValue(const TypeSpec& type);

    QChar decimalSeparator();
    const std::shared_ptr<MemoryBudget>& budget() const { return budget_; }
    void checkText(std::size_t characters, Position where = {});
    Dialogs* dialogs() const { return dialogs_; }
    const SpreadsheetServer& spreadsheetServer() const { return spreadsheetServer_; }
    void setSpreadsheetServer(SpreadsheetServer s) { spreadsheetServer_ = std::move(s); }
    void setPeriodicHook(std::function<void()> hook, std::chrono::milliseconds every) {
        hook_ = std::move(hook);
        hookEvery_ = every;
    }

    // Errors being handled by except blocks, innermost last, for a bare "raise".
    std::vector<ERunError> handling;

    // Operators, shared with the library (Max, Min, comparisons of sort).
    Variant binary(Op op, const Variant& a, const Variant& b, Position where);
    int compare(const Variant& a, const Variant& b, Position where);
    bool equals(const Variant& a, const Variant& b);

private:
    [[noreturn]] void stepsExceeded(Position where);
    [[noreturn]] void stoppedByUser(Position where);
    void checkClock(Position where);
    [[noreturn]] void stackExceeded(Position where);

    const Program* program_ = nullptr;
    RunLimits limits_;
    std::shared_ptr<MemoryBudget> budget_;
    Dialogs* dialogs_ = nullptr;
    SpreadsheetServer spreadsheetServer_;
    std::atomic<bool>* stopRequested_ = nullptr;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
    // The clock counts the script's own time, from each entry of the host into it to its return
    // (the program's functions it calls included), never the host's own work between the calls.
    std::chrono::steady_clock::duration used_{};
    std::chrono::steady_clock::time_point enteredAt_;
    int hostEntries_ = 0;
    struct HostEntry {
        explicit HostEntry(Interpreter& in);
        ~HostEntry();
        Interpreter& in;
    };
    std::function<void()> hook_;
    std::chrono::milliseconds hookEvery_{100};
    std::chrono::steady_clock::time_point nextHook_;
    bool inHook_ = false;
    int clockCredit_ = 1; // checks until the clock is read again
    std::chrono::steady_clock::time_point lastReading_;
    const char* stackFloor_ = nullptr; // the lowest frame address a run may reach
    long long steps_ = 0;
    int depth_ = 0;
    Frame globals_;
    Frame* current_ = &globals_;
    // Each vector on its own: one handed out stays where it is while deeper calls take more.
    std::vector<std::unique_ptr<Variants>> spareArgs_;
    std::size_t argsInUse_ = 0;
    std::vector<std::unique_ptr<Variants>> spareFrames_;
    std::size_t framesInUse_ = 0;

    friend struct RoutineCallExpr;
};

} // namespace script::pascal
