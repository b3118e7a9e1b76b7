/*
 * Runs a script by walking its tree: statements execute through exec and return a Flow that tells
 * the enclosing blocks and loops how to go on, while expressions yield values through eval and
 * take them through assign or ref. Variables live in frames that callRoutine builds for a call and
 * links to the frame of the enclosing level. Arrays and records are shared by handle and made a
 * variable's own before a write in place. Script handlers catch ERunError alone, so EStop, used
 * for limits and stop requests, passes through them to the host. run resets the step and time
 * counts, which later callFromHost calls carry on.
 */
#include "pascalinterpreter.h"

#include "pascalnodes.h"
#include "pascalrecord.h"

#include <pthread.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace script::pascal {

namespace {

// Calls f and stamps the position on a fault that leaves it. Catching by reference and rethrowing
// with a bare throw keeps the fault's real type, which the handlers further up select on.
template <typename F>
auto placed(Position where, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (ERunFault& e) {
        e.place(where);
        throw;
    }
}

// The values of a call's arguments, in one of the run's spare vectors that goes back to it after
// the call.
struct HeldArgs {
    // giveBackArgs names no vector, so takes and returns have to pair up in nested order. Tying
    // them to a scope gives that order even when an argument is itself a call that takes a vector
    // of its own.
    Interpreter& in;
    Variants& v;
    HeldArgs(Interpreter& run, const std::vector<ExprPtr>& exprs) : in(run), v(run.takeArgs(exprs.size())) {
        // A constructor that throws never gets its destructor run, so a failing argument has to
        // return the vector here.
        try {
            for (const auto& e : exprs)
                v.push_back(e->eval(in));
        } catch (...) {
            in.giveBackArgs();
            throw;
        }
    }
    ~HeldArgs() { in.giveBackArgs(); }
    HeldArgs(const HeldArgs&) = delete;
    HeldArgs& operator=(const HeldArgs&) = delete;
};

Variants evalAll(Interpreter& in, const std::vector<ExprPtr>& args) {
    Variants out;
    out.reserve(args.size());
    for (const auto& a : args)
        out.push_back(a->eval(in));
    return out;
}

[[noreturn]] void notAnObject(const QString& name) {
    throw ERunError(QStringLiteral("Значение не является объектом (обращение к %1)").arg(name));
}

// The arguments of a call that names some of them ("SaveAs(FileName := …)") in the places of the
// method's parameters; a place no argument fills stays empty, as an omitted argument.
Variants placeNamed(const HostObject& o, const QString& method, Variants values,
                    const std::vector<QString>& names) {
    if (names.empty())
        return values;
    // With parameters (FileName, Format) and one value named Format, at becomes 1 and the result
    // is an empty value followed by the given one. A value without a name keeps its own position,
    // so a first positional value together with FileName := … hits place 0 twice and is refused.
    const std::vector<QString> params = o.parameterNames(method);
    Variants out;
    std::vector<bool> given;
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::size_t at = i;
        if (i < names.size() && !names[i].isEmpty()) {
            const auto it = std::find_if(params.begin(), params.end(), [&](const QString& p) {
                return p.compare(names[i], Qt::CaseInsensitive) == 0;
            });
            if (it == params.end())
                throw ERunError(QStringLiteral("У метода %1 объекта %2 нет параметра %3")
                                    .arg(method, o.className(), names[i]));
            at = static_cast<std::size_t>(it - params.begin());
        }
        // The list grows only as far as the highest place filled, so parameters omitted after it
        // are not passed at all.
        if (out.size() <= at) {
            out.resize(at + 1);
            given.resize(at + 1, false);
        }
        if (given[at])
            throw ERunError(QStringLiteral("Параметр %1 метода %2 задан дважды")
                                .arg(at < params.size() ? params[at] : QString::number(at + 1), method));
        given[at] = true;
        out[at] = std::move(values[i]);
    }
    return out;
}

// The indices of idx from `from` on that the array takes, one per dimension.
std::span<const Variant> arrayIndices(const ArrayData& a, const Variants& idx, std::size_t from) {
    // from must not exceed idx.size(), since the subtraction is unsigned. The span points into
    // idx, which therefore has to outlive it; surplus indices are left for the caller to apply to
    // the element found.
    const auto dims = static_cast<std::size_t>(a.dimensions());
    if (idx.size() - from < dims)
        throw ERunError(QStringLiteral("Неверное число индексов массива: %1 вместо %2")
                            .arg(idx.size() - from)
                            .arg(dims));
    return std::span<const Variant>(idx).subspan(from, dims);
}

const Variant& element(Interpreter& in, const Variant& base, const Variants& idx, std::size_t from,
                       Variant& holder);

// base[idx[from..]] for reading; holder keeps values made on the way (characters, object results).
const Variant& element(Interpreter& in, const Variant& base, const Variants& idx, std::size_t from,
                       Variant& holder) {
    // No indices left ends the recursion: the value reached so far is the answer.
    if (from >= idx.size())
        return base;
    switch (base.kind()) {
    case Variant::Kind::Array: {
        const ArrayData& a = *base.array();
        const std::span<const Variant> mine = arrayIndices(a, idx, from);
        const std::size_t dims = mine.size();
        const Variant& e = a.at(mine);
        if (from + dims == idx.size())
            return e;
        Variant copy = e; // the element may go away with holder below
        holder = std::move(copy);
        // The recursion needs a holder of its own because this one now holds the base it reads
        // from. For A[2][3] on an array of arrays, holder keeps the inner array A[2] while index 3
        // is looked up in it; the result is then copied out before holder is overwritten, as it
        // may lie inside either of the two.
        Variant inner;
        const Variant& r = element(in, holder, idx, from + dims, inner);
        Variant keep = r;
        holder = std::move(keep);
        return holder;
    }
    case Variant::Kind::String: {
        const QString& s = base.string();
        // String indices count from 1: 'abc'[2] reads s[1] and gives 'b', while 0 and 4 raise
        // ERangeError. The character comes back as a string of length one.
        const long long i = idx[from].toInteger();
        if (i < 1 || i > s.size())
            throw ERunError(QStringLiteral("Индекс строки вне границ: %1 (длина %2)").arg(i).arg(s.size()),
                            {}, QStringLiteral("ERangeError"));
        holder = QString(s[static_cast<int>(i - 1)]);
        if (from + 1 != idx.size())
            throw ERunError(QStringLiteral("У символа нет индексов"));
        return holder;
    }
    case Variant::Kind::Object: {
        // An object takes all the remaining indices at once through its unnamed property, so
        // nothing is left to index afterwards.
        const Variants rest(idx.begin() + static_cast<long>(from), idx.end());
        holder = base.object()->get(QString(), rest);
        return holder;
    }
    default:
        throw ERunError(QStringLiteral("Значение не является массивом"));
    }
}

// Writes v at target[idx[from..]], copying shared arrays first.
void store(Interpreter& in, Variant& target, const Variants& idx, std::size_t from, Variant v) {
    switch (target.kind()) {
    case Variant::Kind::Array: {
        // Taken before the indices are checked, so a shared array is already split off when a
        // wrong number of indices raises an error.
        ArrayData& a = target.arrayForWrite();
        const std::span<const Variant> mine = arrayIndices(a, idx, from);
        const std::size_t dims = mine.size();
        if (from + dims == idx.size()) {
            a.setAt(mine, std::move(v));
            return;
        }
        // Going down through atForWrite rather than a copy of the element makes the write land in
        // target's own nested array: for A[2][3] := v the inner array is changed where it stands.
        store(in, a.atForWrite(mine), idx, from + dims, std::move(v));
        return;
    }
    case Variant::Kind::String: {
        // The text is edited in a copy and put back last, so a failed check leaves target as it
        // was. With 'abc' and index 2, assigning 'x' gives 'axc'; a value whose text is not
        // exactly one character is refused.
        QString s = target.string();
        const long long i = idx[from].toInteger();
        if (from + 1 != idx.size())
            throw ERunError(QStringLiteral("У символа нет индексов"));
        if (i < 1 || i > s.size())
            throw ERunError(QStringLiteral("Индекс строки вне границ: %1 (длина %2)").arg(i).arg(s.size()),
                            {}, QStringLiteral("ERangeError"));
        const QString c = v.toString();
        if (c.size() != 1)
            throw ERunError(QStringLiteral("Элементу строки можно присвоить только один символ"));
        s[static_cast<int>(i - 1)] = c[0];
        target = std::move(s);
        return;
    }
    case Variant::Kind::Object: {
        const Variants rest(idx.begin() + static_cast<long>(from), idx.end());
        target.object()->set(QString(), rest, v);
        return;
    }
    default:
        throw ERunError(QStringLiteral("Переменная не является массивом"));
    }
}

// The element at idx of the arrays target holds, each array on the way made target's own first
// (a record's field array or an element shared with another value); null when something on the
// way is not an array.
Variant* elementForWrite(Variant& target, const Variants& idx) {
    Variant* at = &target;
    std::size_t from = 0;
    // Each round uses up as many indices as the array has dimensions; with no indices the target
    // itself is returned. A character of a string has no Variant of its own to point at, so an
    // index into a string ends in null as well.
    while (from < idx.size()) {
        if (!at->isArray())
            return nullptr;
        ArrayData& a = at->arrayForWrite();
        const std::span<const Variant> mine = arrayIndices(a, idx, from);
        at = &a.atForWrite(mine);
        from += mine.size();
    }
    return at;
}

// A method call of an object; its var arguments (TStringList.Find's index) go back to the
// variables given for them.
template <typename Args>
Variant callMethod(Interpreter& in, Position pos, HostObject& o, const QString& name, Variants& a,
                   const Args& given, bool named) {
    // Arguments are written back by position, which only works while a[i] still belongs to
    // given[i]. placeNamed may have moved the values, hence nothing is written back for a call
    // with names. Arguments that are not assignable are skipped without an error.
    CallContext run{in, pos};
    Variant r = o.callIn(run, name, a);
    if (!named)
        for (std::size_t i = 0; i < given.size() && i < a.size(); ++i)
            if (o.writesBack(name, i) && given[i]->assignable())
                given[i]->assign(in, a[i]);
    return r;
}

bool isTrueBoolean(const Variant& v) {
    return v.isBool();
}

} // namespace

// ---------------------------------------------------------------- interpreter

Interpreter::Interpreter() {
    // An interpreter without a program, which RecordObject::get and set use to satisfy element and
    // store. The largest step limit keeps it from stopping on the count.
    limits_.steps = std::numeric_limits<long long>::max();
}

Interpreter::Interpreter(const Program& program, const RunLimits& limits, std::shared_ptr<MemoryBudget> budget,
                         Dialogs* dialogs, std::atomic<bool>* stopRequested)
    : program_(&program), limits_(limits), budget_(std::move(budget)), dialogs_(dialogs),
      stopRequested_(stopRequested) {
    globals_.level = 0;
    globals_.values.reserve(program.globalTypes.size());
    // All slots get their type's default before the initial values go in by slot number, because
    // globalInitial lists only some slots. Passing this to coerce lets an empty initial value of
    // an array or record turn into a proper default.
    for (const TypeRef& t : program.globalTypes)
        globals_.values.push_back(defaultValue(*t));
    for (const auto& [slot, value] : program.globalInitial)
        globals_.values[static_cast<std::size_t>(slot)] = coerce(*program.globalTypes[static_cast<std::size_t>(slot)], value, this);
}

namespace {

// The thread's stack as the system reports it; asked once per thread, since for the main thread
// the answer is read from the process's memory map, which costs as much as a short run.
struct ThreadStack {
    void* low = nullptr;
    std::size_t size = 0;
};

ThreadStack threadStack() {
    thread_local const ThreadStack stack = [] {
        ThreadStack s;
        pthread_attr_t attr;
        // On failure the null address and zero size stay, which stackFloor takes as an unknown
        // stack and sets no bound.
        if (pthread_getattr_np(pthread_self(), &attr) != 0)
            return s;
        if (pthread_attr_getstack(&attr, &s.low, &s.size) != 0)
            s = {};
        pthread_attr_destroy(&attr);
        return s;
    }();
    return stack;
}

// The lowest frame address a run on this thread may use: the thread's stack less a reserve for the
// program's functions the script calls and for unwinding. Null (no bound) where the stack is unknown.
const char* stackFloor(const RunLimits& limits) {
    const ThreadStack stack = threadStack();
    void* const low = stack.low;
    const bool known = low && stack.size > 0;
    if (!known)
        return nullptr;
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    const char* bottom = static_cast<const char*>(low);
    if (here <= bottom)
        return nullptr;
    // The stack is taken to grow downwards, so the distance to its lowest address is what is left.
    // With 8 MiB left the reserve is a quarter, 2 MiB, and 6 MiB are usable; with 512 KiB left the
    // 256 KiB minimum applies and 256 KiB remain. A positive stackBytes can lower the usable part
    // but not raise it.
    const std::size_t left = static_cast<std::size_t>(here - bottom);
    const std::size_t reserve = std::max<std::size_t>(left / 4, 256 * 1024);
    if (left <= reserve)
        return here; // already too deep to run anything
    std::size_t usable = left - reserve;
    if (limits.stackBytes > 0)
        usable = std::min(usable, limits.stackBytes);
    return here - usable;
}

} // namespace

QString Interpreter::stackMessage() {
    return QStringLiteral("Слишком глубокая вложенность вызовов и выражений: сценарию не хватает стека");
}

void Interpreter::stackExceeded(Position where) {
    throw EStop(stackMessage(), where);
}

Interpreter::HostEntry::HostEntry(Interpreter& i) : in(i) {
    // Only the outermost entry sets the clock. A script function called again from a hook or a
    // host function therefore shares the running deadline instead of getting a fresh one.
    if (in.hostEntries_++ > 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    in.enteredAt_ = now;
    // Time used by earlier entries is taken off: with a limit of 10 s and 4 s used, this entry may
    // run 6 s. The time the host spends between its calls is not counted.
    in.deadline_ =
        now +
        (std::chrono::duration_cast<std::chrono::steady_clock::duration>(in.limits_.wallClock) - in.used_);
    in.nextHook_ = now + in.hookEvery_;
    in.lastReading_ = now;
    in.clockCredit_ = 1;
}

Interpreter::HostEntry::~HostEntry() {
    // Runs on exceptions too, so an entry that failed still pays for its time.
    if (--in.hostEntries_ == 0)
        in.used_ += std::chrono::steady_clock::now() - in.enteredAt_;
}

// used_ has to be zero before HostEntry is made, since its constructor works out the deadline from
// it. The stack floor is measured here, at the depth from which the script starts.
void Interpreter::run() {
    stackFloor_ = stackFloor(limits_);
    used_ = {};
    steps_ = 0;
    const HostEntry entry(*this);
    program_->main->exec(*this);
}

// Neither the steps nor the time used are reset here, so handlers called after run draw on the
// same limits as the main program.
Variant Interpreter::callFromHost(const Routine& r, Variants& args, Position where) {
    const HostEntry entry(*this);
    return callRoutine(r, args, where);
}

Variant& Interpreter::outerSlot(int level, int index) {
    // Follows the links set by callRoutine rather than the order of calls. A routine of level 2
    // that reads a level 1 variable thus finds it in the activation that encloses it, even when
    // the level 1 routine is active several times.
    Frame* f = current_;
    while (f && f->level > level)
        f = f->link;
    if (!f || f->level != level) // cannot happen for a resolved name; keep it an error, not a crash
        throw ERunError(QStringLiteral("Внутренняя ошибка: переменная вне области видимости"));
    return f->values[static_cast<std::size_t>(index)];
}

void Interpreter::stepsExceeded(Position where) {
    throw EStop(QStringLiteral("Сценарий выполнил больше допустимого числа шагов (%1) и остановлен").arg(limits_.steps),
                where);
}

void Interpreter::stoppedByUser(Position where) {
    throw EStop(QStringLiteral("Сценарий остановлен пользователем"), where);
}

void Interpreter::checkClock(Position where) {
    // The hook may show a window and let it answer its events; never again from inside itself.
    // One reading of the clock serves both checks.
    auto now = std::chrono::steady_clock::now();
    // Readings less than QuickStretch apart earn the credit ClockEvery; after a longer gap the
    // credit is 1.
    clockCredit_ = now - lastReading_ < QuickStretch ? ClockEvery : 1;
    lastReading_ = now;
    if (hook_ && !inHook_) {
        if (now >= nextHook_) {
            inHook_ = true;
            // The flag must drop on both ways out, otherwise one failing hook would keep the hook
            // from being called again.
            try {
                hook_();
            } catch (...) {
                inHook_ = false;
                throw;
            }
            inHook_ = false;
            now = std::chrono::steady_clock::now(); // the hook may have taken a while
            nextHook_ = now + hookEvery_;
            lastReading_ = now;
        }
    }
    // Tested after the hook, so a stop requested while its window answered events takes effect in
    // this same check. The deadline below likewise sees the clock as read after the hook, which
    // makes the hook's time count against the run.
    if (stopRequested_ && stopRequested_->load())
        stoppedByUser(where);
    if (now > deadline_)
        throw EStop(QStringLiteral("Сценарий выполнялся дольше допустимого времени (%1 с) и остановлен")
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(limits_.wallClock).count()),
                    where);
}

QChar Interpreter::decimalSeparator() {
    if (!program_ || globals_.values.empty())
        return u',';
    // Global slot 0 is read as the separator, so the layout of the globals has to keep that slot
    // for it. It is read anew on each call, which lets a change take effect at once; only its
    // first character counts, and a value that is empty or not text gives a comma.
    const Variant& v = globals_.values[0];
    if (v.isString() && !v.string().isEmpty())
        return v.string()[0];
    return u',';
}

void Interpreter::checkText(std::size_t characters, Position where) {
    if (!budget_)
        return;
    try {
        // Called before a long text is built, so that the budget can refuse it before the memory
        // is taken. A QChar is two bytes: 1000 characters are checked as 2000 bytes.
        budget_->checkFits(characters * sizeof(QChar));
    } catch (EStop& e) {
        e.place(where);
        throw;
    }
}

Variant Interpreter::defaultValue(const TypeSpec& type) {
    switch (type.kind) {
    case TypeSpec::Kind::Variant:
        return {};
    case TypeSpec::Kind::Integer:
        return 0LL;
    case TypeSpec::Kind::Real:
        return 0.0;
    case TypeSpec::Kind::String:
    case TypeSpec::Kind::Char:
        return QString();
    case TypeSpec::Kind::Boolean:
        return false;
    case TypeSpec::Kind::StaticArray:
        return std::make_shared<ArrayData>(type.bounds, budget_, defaultValue(*type.element));
    case TypeSpec::Kind::DynamicArray:
        // Bounds 0 to -1 describe an array of no elements, the length being high - low + 1.
        return std::make_shared<ArrayData>(std::vector<ArrayData::Bound>{{0, -1}}, budget_);
    case TypeSpec::Kind::Record: {
        Variants values;
        // The values follow the order of type.fields; RecordObject finds a field's value by its
        // position there. shared_from_this lets the record keep its type alive and requires the
        // TypeSpec to be owned by a shared_ptr.
        values.reserve(type.fields.size());
        for (const auto& f : type.fields)
            values.push_back(defaultValue(*f.second));
        return Variant(std::make_shared<RecordObject>(type.shared_from_this(), std::move(values), budget_));
    }
    }
    return {};
}

Variant Interpreter::coerce(const TypeSpec& type, const Variant& v, Interpreter* in) {
    // A value already of the right kind comes back unchanged. Without an interpreter, numbers turn
    // into text with a comma, and an empty value for an array or record raises an error instead of
    // becoming a default. For arrays and records only the kind is checked, not the bounds, element
    // type or record type.
    switch (type.kind) {
    case TypeSpec::Kind::Variant:
        return v;
    case TypeSpec::Kind::Integer:
        return v.isInteger() ? v : Variant(v.toInteger());
    case TypeSpec::Kind::Real:
        return v.isReal() ? v : Variant(v.toReal());
    case TypeSpec::Kind::String:
    case TypeSpec::Kind::Char:
        return v.isString() ? v : Variant(v.toString(in ? in->decimalSeparator() : QChar(u',')));
    case TypeSpec::Kind::Boolean:
        return v.isBool() ? v : Variant(v.toBool());
    case TypeSpec::Kind::StaticArray:
    case TypeSpec::Kind::DynamicArray:
        if (v.isArray())
            return v;
        if (v.isEmpty() && in)
            return in->defaultValue(type);
        throw ERunError(QStringLiteral("Несовместимые типы: ожидается массив"));
    case TypeSpec::Kind::Record:
        if (v.isObject() && dynamic_cast<const RecordObject*>(v.object().get()))
            return v;
        if (v.isEmpty() && in)
            return in->defaultValue(type);
        throw ERunError(QStringLiteral("Несовместимые типы: ожидается запись %1").arg(type.name));
    }
    return v;
}

namespace {

// Whether the value is already of the type, so that coerce would give it back unchanged.
// Types whose starting value holds nothing and is charged to no memory.
bool plainKind(TypeSpec::Kind k) {
    switch (k) {
    case TypeSpec::Kind::Variant:
    case TypeSpec::Kind::Integer:
    case TypeSpec::Kind::Real:
    case TypeSpec::Kind::String:
    case TypeSpec::Kind::Char:
    case TypeSpec::Kind::Boolean:
        return true;
    default:
        return false;
    }
}

// Callers move v instead of calling coerce when this is true, so the two must stay in step: a kind
// accepted here has to be one that coerce returns as it is. Records always answer false, which
// sends them to the check in coerce.
bool keepsItsKind(const TypeSpec& type, const Variant& v) {
    switch (type.kind) {
    case TypeSpec::Kind::Variant:
        return true;
    case TypeSpec::Kind::Integer:
        return v.isInteger();
    case TypeSpec::Kind::Real:
        return v.isReal();
    case TypeSpec::Kind::String:
    case TypeSpec::Kind::Char:
        return v.isString();
    case TypeSpec::Kind::Boolean:
        return v.isBool();
    case TypeSpec::Kind::StaticArray:
    case TypeSpec::Kind::DynamicArray:
        return v.isArray();
    default:
        return false;
    }
}

} // namespace

Variant Interpreter::callRoutine(const Routine& r, Variants& args, Position where) {
    tick(where);
    // A count of its own beside the stack check, raised as EStop so that the script cannot catch
    // it and carry on calling.
    if (depth_ >= limits_.callDepth)
        throw EStop(QStringLiteral("Слишком глубокая вложенность вызовов (больше %1)").arg(limits_.callDepth), where);
    Frame f;
    f.level = r.level;
    // The link leads to the nearest active frame of a lower level, not simply to the caller. When
    // a level 2 routine calls itself, its own frame is skipped and both activations link to the
    // same level 1 frame; when it calls a level 1 routine, the link goes down to level 0.
    Frame* link = current_;
    while (link && link->level >= r.level)
        link = link->link;
    f.link = link;
    // The frame's slots in a vector of an earlier call: its values go when the call ends, its room
    // stays for the next one.
    takeFrame(f.values);
    // Returns the slot vector on exceptions as well. Declared before Enter, it is destroyed after
    // it, so current_ no longer points at this frame when the slots go.
    struct HeldSlots {
        Interpreter& in;
        Frame& f;
        ~HeldSlots() { in.giveBackFrame(f.values); }
    } heldSlots{*this, f};
    const std::size_t slotCount = r.slotTypes.size();
    if (f.values.capacity() < slotCount)
        f.values.reserve(slotCount);
    // An argument is the call's own value (a var one comes back from the slot below): it is moved
    // in when it already has the parameter's type. One of a plain type goes straight into its
    // slot, which then starts with no value of its own; the others replace their slot's starting
    // value below, as any assignment does.
    const auto first = static_cast<std::size_t>(r.firstParamSlot);
    // One bit per argument already moved into its slot, so that the second loop leaves it alone; a
    // moved-out argument must not be read again. Parameters past the 64th don't fit the mask and
    // are handled by the second loop only.
    std::uint64_t movedIn = 0;
    for (std::size_t k = 0; k < slotCount; ++k) {
        const TypeSpec& t = *r.slotTypes[k];
        // Wraps round to a huge number for slots before the first parameter, which is why the
        // condition tests k >= first before i is used. With first = 1, slot 3 belongs to parameter
        // 2.
        const std::size_t i = k - first;
        if (k >= first && i < r.params.size() && i < args.size() && i < 64 && plainKind(t.kind) &&
            keepsItsKind(*r.params[i].type, args[i])) {
            f.values.push_back(std::move(args[i]));
            movedIn |= std::uint64_t(1) << i;
            continue;
        }
        switch (t.kind) {
        case TypeSpec::Kind::Variant:
            f.values.emplace_back();
            break;
        case TypeSpec::Kind::Integer:
            f.values.emplace_back(0LL);
            break;
        default:
            f.values.push_back(defaultValue(t));
            break;
        }
    }
    // Fills the parameters not moved in above: those of array or record type, those whose argument
    // needs converting and those left out. An omitted one must have a defaultValue; it is
    // evaluated while current_ is still the caller's frame, as Enter comes only afterwards.
    for (std::size_t i = 0; i < r.params.size(); ++i) {
        if (i < 64 && (movedIn >> i & 1) != 0)
            continue;
        const Param& p = r.params[i];
        Variant& slot = f.values[first + i];
        if (i < args.size())
            slot = keepsItsKind(*p.type, args[i]) ? std::move(args[i]) : coerce(*p.type, args[i], this);
        else
            slot = coerce(*p.type, p.defaultValue->eval(*this), this);
    }
    // Made current only once all slots are filled, and undone by the destructor when the body
    // throws, so a handler further up finds its own frame and depth again.
    struct Enter {
        Interpreter& in;
        Frame* saved;
        Enter(Interpreter& i, Frame* f) : in(i), saved(i.current_) {
            in.current_ = f;
            ++in.depth_;
        }
        ~Enter() {
            in.current_ = saved;
            --in.depth_;
        }
    } enter(*this, &f);
    // The returned Flow is dropped: an exit statement has done its work once the body has ended.
    r.body->exec(*this);
    // The final values of var and out parameters travel back in args, and the caller stores them
    // in its variables. When the body throws, this is skipped and those variables keep their old
    // values.
    for (std::size_t i = 0; i < args.size() && i < r.params.size(); ++i)
        if (r.params[i].mode == Param::Mode::Var || r.params[i].mode == Param::Mode::Out)
            args[i] = std::move(f.values[static_cast<std::size_t>(r.firstParamSlot) + i]);
    return r.isFunction ? std::move(f.values[static_cast<std::size_t>(r.resultSlot)]) : Variant();
}

namespace {

// v itself, or the plain value of the object it holds kept in holder: no copy of a plain value.
const Variant& plainIn(const Variant& v, Variant& holder) {
    // The result may refer to holder, so the caller has to keep holder alive for as long as it
    // uses the reference.
    if (!v.isObject())
        return v;
    holder = plainValue(v);
    return holder;
}

} // namespace

bool Interpreter::equals(const Variant& x, const Variant& y) {
    Variant holdA, holdB;
    const Variant& a = plainIn(x, holdA);
    const Variant& b = plainIn(y, holdB);
    // Null equals only null. Objects and arrays are equal when they are the same instance: two
    // arrays with the same elements but separate data are not. Everything else is left to compare,
    // which would raise an error for arrays and objects.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.isObject() || b.isObject())
        return a.isObject() && b.isObject() && a.object() == b.object();
    if (a.isArray() || b.isArray())
        return a.isArray() && b.isArray() && a.array() == b.array();
    return compare(a, b, {}) == 0;
}

int Interpreter::compare(const Variant& x, const Variant& y, Position) {
    Variant holdA, holdB;
    const Variant& a = plainIn(x, holdA);
    const Variant& b = plainIn(y, holdB);
    auto sign = [](double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); };
    if (a.isArray() || b.isArray() || a.isObject() || b.isObject())
        throw ERunError(QStringLiteral("Массивы и объекты нельзя сравнивать"));
    // For ordering, null comes before any other value and equals itself. binary keeps nulls away
    // from here for <, <=, > and >=.
    if (a.isNull() || b.isNull())
        return a.isNull() ? (b.isNull() ? 0 : -1) : 1;
    if (a.isString() && b.isString())
        return sign(a.string().compare(b.string()));
    if (a.isString() || b.isString()) {
        const Variant& s = a.isString() ? a : b;
        const Variant& o = a.isString() ? b : a;
        Variant n;
        if (o.isEmpty())
            return a.isString() ? sign(s.string().compare(QString())) : sign(QString().compare(s.string()));
        // Text against a number is compared as numbers if the text can be read as one: '10'
        // against 9 gives 1, though as texts '10' would sort before '9'. Text such as 'abc' is
        // compared with the number's text instead. The operands keep their sides, so the sign
        // stays right either way round.
        if (textToNumber(s.string(), n)) {
            const double x = a.isString() ? n.toReal() : a.toReal();
            const double y = a.isString() ? b.toReal() : n.toReal();
            return sign(x - y);
        }
        return sign(a.toString(decimalSeparator()).compare(b.toString(decimalSeparator())));
    }
    if (a.isInteger() && b.isInteger()) {
        // Whole numbers are compared directly: a detour through double would make large neighbours
        // look equal, and a subtraction could overflow.
        const long long x = a.toInteger();
        const long long y = b.toInteger();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.isBool() && b.isBool())
        return static_cast<int>(a.toBool()) - static_cast<int>(b.toBool()); // False < True
    return sign(a.toReal() - b.toReal());
}

Variant Interpreter::binary(Op op, const Variant& x, const Variant& y, Position where) {
    Variant holdA, holdB;
    const Variant& a = plainIn(x, holdA);
    const Variant& b = plainIn(y, holdB);
    // With a null operand = and <> still give a boolean, the four order comparisons give False,
    // and all other operators give null. So Null < 5 is False, while Null + 5 is Null.
    const bool anyNull = a.isNull() || b.isNull();
    switch (op) {
    case Op::Eq:
        return equals(a, b);
    case Op::Ne:
        return !equals(a, b);
    case Op::Lt:
        return !anyNull && compare(a, b, where) < 0;
    case Op::Le:
        return !anyNull && compare(a, b, where) <= 0;
    case Op::Gt:
        return !anyNull && compare(a, b, where) > 0;
    case Op::Ge:
        return !anyNull && compare(a, b, where) >= 0;
    default:
        break;
    }
    if (anyNull)
        return Variant::null();
    switch (op) {
    case Op::Add:
        if (a.isString() || b.isString()) {
            Variant n;
            // Decides between adding and joining: '2' + 3 is 5 since the text reads as a number,
            // 'a' + 3 is 'a3', and '2' + '3' is '23' because neither side is a number by kind.
            const bool numericOther = (a.isString() && b.isNumber() && textToNumber(a.string(), n)) ||
                                      (b.isString() && a.isNumber() && textToNumber(b.string(), n));
            if (!numericOther) {
                const QString x = a.toString(decimalSeparator());
                const QString y = b.toString(decimalSeparator());
                // Checked before the join, so that a script doubling a text in a loop is stopped
                // by the budget first.
                checkText(static_cast<std::size_t>(x.size()) + static_cast<std::size_t>(y.size()), where);
                return x + y;
            }
        }
        [[fallthrough]];
    case Op::Sub:
    case Op::Mul: {
        if (a.isArray() || b.isArray() || a.isObject() || b.isObject())
            throw ERunError(QStringLiteral("Недопустимая операция над массивом или объектом"));
        // Copies, because a text operand is replaced by the number it spells before the
        // arithmetic; text that does not read as a number is left to toReal.
        Variant x = a, y = b;
        if (x.isString())
            x = x.isString() && textToNumber(x.string(), x) ? x : Variant(x.toReal());
        if (y.isString())
            y = y.isString() && textToNumber(y.string(), y) ? y : Variant(y.toReal());
        if ((x.isInteger() || x.isBool() || x.isEmpty()) && (y.isInteger() || y.isBool() || y.isEmpty())) {
            const long long p = x.toInteger();
            const long long q = y.toInteger();
            long long r = 0;
            // Whole numbers stay whole as long as the result fits. On overflow the exact path is
            // abandoned and the same operation is done in reals below: 9223372036854775807 + 1
            // gives a real of about 9.22E18 instead of wrapping to a negative number.
            const bool overflow = op == Op::Add   ? __builtin_add_overflow(p, q, &r)
                                  : op == Op::Sub ? __builtin_sub_overflow(p, q, &r)
                                                  : __builtin_mul_overflow(p, q, &r);
            if (!overflow)
                return r;
        }
        const double p = x.toReal();
        const double q = y.toReal();
        return op == Op::Add ? p + q : op == Op::Sub ? p - q : p * q;
    }
    case Op::Divide: {
        // Division with / gives a real even for whole operands, so 7 / 2 is 3.5. Its zero error
        // carries another class name than that of div and mod, which script handlers can tell
        // apart.
        const double q = b.toReal();
        if (q == 0)
            throw ERunError(QStringLiteral("Деление на ноль"), where, QStringLiteral("EZeroDivide"));
        return a.toReal() / q;
    }
    case Op::IntDiv:
    case Op::Mod: {
        const long long p = a.toInteger();
        const long long q = b.toInteger();
        if (q == 0)
            throw ERunError(QStringLiteral("Деление на ноль"), where, QStringLiteral("EDivByZero"));
        // Dealt with before the general division because dividing the smallest 64-bit number by -1
        // is undefined in C++, for the remainder as much as for the quotient. Any number mod -1 is
        // 0.
        if (q == -1) { // the one case where the quotient does not fit
            if (op == Op::Mod)
                return 0LL;
            return p == std::numeric_limits<long long>::min() ? Variant(-static_cast<double>(p)) : Variant(-p);
        }
        // C++ division cuts towards zero: -7 div 2 is -3 and -7 mod 2 is -1.
        return op == Op::IntDiv ? p / q : p % q;
    }
    case Op::And:
    case Op::Or:
    case Op::Xor:
        // One boolean operand is enough to make the operation logical; otherwise it works on bits,
        // so 6 and 3 is 2.
        if (isTrueBoolean(a) || isTrueBoolean(b)) {
            const bool p = a.toBool();
            const bool q = b.toBool();
            return op == Op::And ? (p && q) : op == Op::Or ? (p || q) : (p != q);
        } else {
            const long long p = a.toInteger();
            const long long q = b.toInteger();
            return op == Op::And ? (p & q) : op == Op::Or ? (p | q) : (p ^ q);
        }
    case Op::Shl:
        // Only the low six bits of the count are used, since shifting by 64 or more is undefined
        // in C++: 1 shl 65 is 2. The unsigned type makes shr fill with zeros, so -1 shr 60 is 15.
        return static_cast<long long>(static_cast<unsigned long long>(a.toInteger()) << (b.toInteger() & 63));
    case Op::Shr:
        return static_cast<long long>(static_cast<unsigned long long>(a.toInteger()) >> (b.toInteger() & 63));
    default:
        break;
    }
    throw ERunError(QStringLiteral("Недопустимая операция"));
}

// ---------------------------------------------------------------- expressions

void Expr::assign(Interpreter&, Variant) const {
    // The default for expressions that are no place to write to; kinds that can be written to
    // override it.
    throw ERunError(QStringLiteral("Этому выражению нельзя присвоить значение"), pos);
}

Variant VarExpr::eval(Interpreter& in) const {
    return in.slot(level, index);
}

void VarExpr::assign(Interpreter& in, Variant v) const {
    Variant& s = in.slot(level, index);
    // A converted value is stored only after coerce has succeeded, so a failed assignment leaves
    // the variable's old value. A null type means that the variable takes any value.
    if (!type || keepsItsKind(*type, v)) // moved in, not copied
        s = std::move(v);
    else
        s = placed(pos, [&] { return Interpreter::coerce(*type, v, &in); });
}

Variant* VarExpr::ref(Interpreter& in) const {
    return &in.slot(level, index);
}

const Variant* VarExpr::peek(Interpreter& in) const {
    // Lets IndexExpr::eval read an element without copying the whole Variant. The pointer leads
    // into the frame's slots, so it must not be kept past the end of the call.
    return &in.slot(level, index);
}

Variants WithNameExpr::evalArgs(Interpreter& in) const {
    Variants out;
    for (const auto& a : args)
        out.push_back(a->eval(in));
    return out;
}

std::shared_ptr<HostObject> WithNameExpr::owner(Interpreter& in) const {
    // The first object that has the member wins, so withSlots must list the with that takes
    // precedence first. The lookup happens at run time, as an object's members are known only
    // then; the returned handle keeps the object alive during the access.
    for (const auto& [level, slot] : withSlots) {
        const Variant& v = in.slot(level, slot);
        if (v.isObject() && v.object()->hasMember(name))
            return v.object();
    }
    return nullptr;
}

Variant WithNameExpr::eval(Interpreter& in) const {
    return placed(pos, [&]() -> Variant {
        if (auto o = owner(in)) {
            Variants a = placeNamed(*o, name, evalArgs(in), argNames);
            Variant r = kind == MemberKind::Call ? callMethod(in, pos, *o, name, a, args, !argNames.empty())
                                                 : o->get(name, a);
            in.checkLimits(pos);
            return r;
        }
        // fallback is what the name means outside the with objects; without one the name is
        // unknown.
        if (!fallback)
            throw ERunError(QStringLiteral("Неизвестный идентификатор: %1").arg(name));
        if (!argNames.empty())
            throw ERunError(QStringLiteral("Параметры по имени задаются только при вызове методов объектов (%1)").arg(name));
        return fallback->eval(in);
    });
}

void WithNameExpr::assign(Interpreter& in, Variant v) const {
    placed(pos, [&] {
        if (auto o = owner(in)) {
            if (kind == MemberKind::Call)
                throw ERunError(QStringLiteral("Вызову метода нельзя присвоить значение"));
            o->set(name, evalArgs(in), v);
            in.checkLimits(pos);
            return;
        }
        if (!fallback)
            throw ERunError(QStringLiteral("Неизвестный идентификатор: %1").arg(name));
        fallback->assign(in, std::move(v));
    });
}

Variant* WithNameExpr::ref(Interpreter& in) const {
    if (auto o = owner(in)) {
        // A record named by "with" is written in place: the field itself, or its element.
        auto* r = dynamic_cast<RecordObject*>(o.get());
        // Properties of other objects can only be reached through get and set, so there is no
        // place to point at. For a record the pointer stays good after o is gone, because the with
        // slot still holds the record.
        if (!r || kind == MemberKind::Call)
            return nullptr;
        const Variants idx = evalArgs(in);
        return placed(pos, [&] {
            Variant& f = r->field(name);
            return idx.empty() ? &f : elementForWrite(f, idx);
        });
    }
    if (!fallback)
        return nullptr;
    return fallback->ref(in);
}

Variant NativeCallExpr::eval(Interpreter& in) const {
    in.tick(pos);
    HeldArgs held(in, args);
    Variants& values = held.v;
    return placed(pos, [&] {
        // Remembers how many values the script wrote, since the list grows below and only the
        // written ones have an expression to assign back to.
        const std::size_t given = values.size();
        // Fills omitted arguments from defaults, whose first entry belongs to the first optional
        // parameter. With minArgs 1, maxArgs 3, one default and one argument given, i = 1 takes
        // defaults[0] and i = 2 gets an empty value. A negative maxArgs means an open-ended list,
        // to which nothing is added.
        for (std::size_t i = given; fn->maxArgs >= 0 && i < static_cast<std::size_t>(fn->maxArgs); ++i) {
            const std::size_t d = i - static_cast<std::size_t>(fn->minArgs);
            values.push_back(d < fn->defaults.size() ? fn->defaults[d] : Variant());
        }
        // A parameter without a type entry receives its argument unconverted.
        for (std::size_t i = 0; i < values.size() && i < fn->paramTypes.size(); ++i)
            if (fn->paramTypes[i] && !keepsItsKind(*fn->paramTypes[i], values[i]))
                values[i] = Interpreter::coerce(*fn->paramTypes[i], values[i], &in);
        CallContext ctx{in, pos};
        Variant result;
        try {
            result = fn->body(ctx, values);
        } catch (const ERunFault&) {
            throw;
        } catch (const std::bad_alloc&) {
            // Turned into EStop rather than a script error, so a try in the script cannot swallow
            // it and go on allocating.
            throw EStop(QStringLiteral("Сценарию не хватает памяти"));
        }
        // Time spent inside the program's function counts against the run too.
        in.checkLimits(pos);
        for (std::size_t i = 0; i < given; ++i)
            if (fn->isVar(i))
                args[i]->assign(in, values[i]);
        return result;
    });
}

Variant RoutineCallExpr::eval(Interpreter& in) const {
    HeldArgs held(in, args);
    Variants& values = held.v;
    Variant result = in.callRoutine(*routine, values, pos);
    // Var arguments work by copy in and copy out: the routine changes its own slot, and the
    // caller's variable gets the final value only here. If the same variable is passed for two var
    // parameters, the later one decides. The loop needs a declared parameter for each argument.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Param::Mode m = routine->params[i].mode;
        if (m == Param::Mode::Var || m == Param::Mode::Out)
            args[i]->assign(in, std::move(values[i]));
    }
    return result;
}

Variant MemberExpr::eval(Interpreter& in) const {
    // Held by value, so the object survives even if evaluating the arguments overwrites the
    // variable it came from.
    Variant b = base->eval(in);
    if (b.isEmpty() && baseRecord) // an element of an array of records nothing was written to yet
        b = in.defaultValue(*baseRecord);
    HeldArgs values(in, args);
    return placed(pos, [&]() -> Variant {
        if (!b.isObject())
            notAnObject(name);
        // Declared outside the conditional because a refers to it for the rest of the access; for
        // a call without names the values are used where they are.
        Variants named;
        Variants& a = argNames.empty()
                          ? values.v
                          : (named = placeNamed(*b.object(), name, std::move(values.v), argNames));
        if (kind == MemberKind::Call) {
            in.tick(pos);
            Variant r = callMethod(in, pos, *b.object(), name, a, args, !argNames.empty());
            in.checkLimits(pos);
            return r;
        }
        // A property of the program's objects may do long work as well (Sheets.Add written
        // without parentheses): the clock and a stop hold after it as after a call.
        Variant r = b.object()->get(name, a);
        in.checkLimits(pos);
        return r;
    });
}

// Whether the base can be reached in place without evaluating it twice: a variable, a name
// inside "with", or a value the parser knows to be a record.
static bool reachableInPlace(const MemberExpr& m) {
    // A negative inPlace means not yet worked out. The answer depends only on the shape of the
    // tree, so one look serves all later runs.
    if (m.inPlace < 0)
        m.inPlace = m.baseRecord || dynamic_cast<const VarExpr*>(m.base.get()) ||
                    dynamic_cast<const WithNameExpr*>(m.base.get());
    return m.inPlace > 0;
}

Variant* MemberExpr::ref(Interpreter& in) const {
    if (kind == MemberKind::Call || !reachableInPlace(*this))
        return nullptr;
    Variant* b = base->ref(in);
    if (!b)
        return nullptr;
    // A record shared with another variable is cloned before a pointer into it is given out; after
    // b := a, writing through b.X leaves a.X alone.
    RecordObject* r = placed(pos, [&] { return ownRecord(in, *b, baseRecord); });
    if (!r)
        return nullptr;
    // r.Pieces[2]: the element of the record's own array, so that writing it changes this
    // record alone.
    const Variants idx = evalAll(in, args);
    return placed(pos, [&]() -> Variant* {
        Variant& f = r->field(name);
        return idx.empty() ? &f : elementForWrite(f, idx);
    });
}

void MemberExpr::assign(Interpreter& in, Variant v) const {
    if (reachableInPlace(*this) && kind != MemberKind::Call) {
        if (Variant* b = base->ref(in)) {
            const Variants a = evalAll(in, args);
            const bool done = placed(pos, [&] {
                // Null when the base variable holds something other than a record, such as an
                // object of the host. The assignment then goes on below through the object's own
                // set.
                RecordObject* r = ownRecord(in, *b, baseRecord);
                if (!r)
                    return false;
                Variant& f = r->field(name);
                // The field keeps its declared type: the value is converted before it is stored,
                // and a failed conversion leaves the old one.
                if (a.empty())
                    f = Interpreter::coerce(r->fieldType(name), v, &in);
                else
                    store(in, f, a, 0, std::move(v));
                return true;
            });
            if (done)
                return;
        }
    }
    const Variant b = base->eval(in);
    const HeldArgs held(in, args);
    const Variants& a = held.v;
    placed(pos, [&] {
        if (!b.isObject())
            notAnObject(name);
        if (kind == MemberKind::Call)
            throw ERunError(QStringLiteral("Вызову метода нельзя присвоить значение"));
        b.object()->set(name, a, v);
        in.checkLimits(pos);
    });
}

Variant IndexExpr::eval(Interpreter& in) const {
    // Worked out once and kept, as it depends on the tree alone. It decides whether the indices
    // may be evaluated before the base is looked at.
    if (plainIndices < 0)
        plainIndices =
            base->sideEffectFree() &&
            std::all_of(indices.begin(), indices.end(), [](const ExprPtr& e) { return e->sideEffectFree(); });
    if (plainIndices > 0) {
        // A[i] of a variable: the element is copied out of the variable's array, not the array's
        // handle first; nothing the indices do can change the variable in between. An object is
        // held while it answers, as anywhere.
        const HeldArgs held(in, indices);
        const Variant* b = base->peek(in);
        if (b && !b->isObject())
            return placed(pos, [&]() -> Variant {
                Variant holder;
                return element(in, *b, held.v, 0, holder);
            });
        // Copying the handle keeps an object alive while it answers. An expression that offers no
        // place to peek at is evaluated here instead.
        const Variant copy = b ? *b : base->eval(in);
        return placed(pos, [&]() -> Variant {
            Variant holder;
            return element(in, copy, held.v, 0, holder);
        });
    }
    // An index with side effects might change the variable, so here the base is read first and
    // held as a value, which keeps the order in which the script is written.
    const Variant b = base->eval(in);
    const HeldArgs held(in, indices);
    const Variants& idx = held.v;
    return placed(pos, [&]() -> Variant {
        Variant holder;
        // e may refer to holder, which ends with the lambda; the declared return type Variant
        // makes a copy in time.
        const Variant& e = element(in, b, idx, 0, holder);
        return e;
    });
}

Variant* IndexExpr::ref(Interpreter& in) const {
    const Variants idx = evalAll(in, indices);
    Variant* b = base->ref(in);
    // Strings and objects have no element that can be pointed at. Assigning to them goes through
    // store in assign instead.
    if (!b || !b->isArray())
        return nullptr;
    return placed(pos, [&] { return elementForWrite(*b, idx); });
}

void IndexExpr::assign(Interpreter& in, Variant v) const {
    const Variants idx = evalAll(in, indices);
    Variant* b = base->ref(in);
    placed(pos, [&] {
        if (b) {
            store(in, *b, idx, 0, std::move(v));
            return;
        }
        // Without a place for the base, only an object can take the write, since a handle leads to
        // the same object. Changing an element of a temporary array or text would be lost, so that
        // is an error.
        const Variant value = base->eval(in);
        if (!value.isObject())
            throw ERunError(QStringLiteral("Элемент этого выражения нельзя изменить"));
        value.object()->set(QString(), idx, v);
    });
}

Variant UnaryExpr::eval(Interpreter& in) const {
    // Nested operands recurse on the native stack, so its floor is checked before going deeper.
    in.checkStack(pos);
    const Variant v = operand->eval(in);
    return placed(pos, [&]() -> Variant {
        if (v.isNull())
            return v;
        switch (op) {
        case Op::Not:
            // not is logical for booleans and flips the bits of anything else: not 5 is -6.
            if (v.isBool())
                return !v.toBool();
            return ~v.toInteger();
        case Op::Neg:
            // The smallest 64-bit number has no positive counterpart, so it falls through to the
            // negation as a real.
            if (v.isInteger() && v.toInteger() != std::numeric_limits<long long>::min())
                return -v.toInteger();
            if (v.isString()) {
                Variant n;
                if (textToNumber(v.string(), n))
                    return n.isInteger() ? Variant(-n.toInteger()) : Variant(-n.toReal());
            }
            return -v.toReal();
        case Op::Plus:
            if (v.isNumber())
                return v;
            return v.toReal();
        default:
            break;
        }
        throw ERunError(QStringLiteral("Недопустимая операция"));
    });
}

Variant BinaryExpr::eval(Interpreter& in) const {
    if (op == Op::In) {
        const Variant v = left->eval(in);
        return placed(pos, [&]() -> Variant {
            // A set written out in the script is tested item by item without being built. A range
            // such as 1..1000000 therefore costs two comparisons here and is not subject to the
            // size limit in SetExpr::eval.
            if (const auto* set = dynamic_cast<const SetExpr*>(right.get()))
                return set->contains(in, v);
            const Variant r = right->eval(in);
            if (!r.isArray())
                throw ERunError(QStringLiteral("Справа от in ожидается множество"));
            const ArrayData& a = *r.array();
            for (std::size_t i = 0; i < a.size(); ++i)
                if (in.equals(a.element(i), v))
                    return true;
            return false;
        });
    }
    in.checkStack(pos);
    // a + b + c … is a tree that leans left, as deep as the chain is long: it is walked down in a
    // loop and worked out from its first term on, so a long chain needs no deeper stack.
    auto leftLink = [](const BinaryExpr* e) {
        // A link with in is not followed, because in has its own evaluation above; it becomes the
        // first term of the chain and is evaluated as a whole.
        const auto* l = dynamic_cast<const BinaryExpr*>(e->left.get());
        return l && l->op != Op::In ? l : nullptr;
    };
    // A lone operator uses this one-element array instead of storing a chain. Otherwise chain
    // lists the operators from the top of the tree down, and it is kept since the tree does not
    // change between runs.
    const BinaryExpr* single[] = {this};
    if (!chainFound) {
        std::vector<const BinaryExpr*> found;
        if (leftLink(this)) {
            found.push_back(this);
            while (const BinaryExpr* l = leftLink(found.back()))
                found.push_back(l);
        }
        chain = std::move(found);
        chainFound = true;
    }
    const std::span<const BinaryExpr* const> links = chain.empty()
                                                         ? std::span<const BinaryExpr* const>(single)
                                                         : std::span<const BinaryExpr* const>(chain);
    // For a + b + c the chain is [+ c, + b]. Evaluation starts with a, the left side of the last
    // link, and the reverse walk then applies + b and + c, the order in which they are written.
    Variant a = links.back()->left->eval(in);
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        const BinaryExpr& e = **it;
        // and/or of booleans stop early, as compiled Pascal does.
        if (a.isBool() && e.op == Op::And && !a.toBool()) {
            a = false;
            continue;
        }
        if (a.isBool() && e.op == Op::Or && a.toBool()) {
            a = true;
            continue;
        }
        const Variant b = e.right->eval(in);
        a = placed(e.pos, [&] { return in.binary(e.op, a, b, e.pos); });
    }
    return a;
}

bool BinaryExpr::sideEffectFree() const {
    // Walks the left side in a loop for the same reason as eval, so a long chain needs no deep
    // recursion. An in is simply reported as not free of side effects, which costs no more than
    // the slower path in IndexExpr.
    const Expr* e = this;
    while (const auto* b = dynamic_cast<const BinaryExpr*>(e)) {
        if (b->op == Op::In || !b->right->sideEffectFree())
            return false;
        e = b->left.get();
    }
    return e->sideEffectFree();
}

BinaryExpr::~BinaryExpr() {
    // Taken apart from the top in a loop: each left child is detached from its own left child
    // before it goes, so a chain of any length is freed without recursion.
    while (auto* l = dynamic_cast<BinaryExpr*>(left.get())) {
        ExprPtr next = std::move(l->left);
        left = std::move(next);
    }
}

Variant SetExpr::eval(Interpreter& in) const {
    Variants values;
    for (const auto& [lo, hi] : items) {
        const Variant a = lo->eval(in);
        if (!hi) {
            values.push_back(a);
            continue;
        }
        const Variant b = hi->eval(in);
        const bool chars = a.isString() && b.isString();
        // Ranges between texts run over the codes of their first characters, so 'a'..'c' becomes
        // three one-character strings; an empty text counts as code 0.
        const long long from = chars ? (a.string().isEmpty() ? 0 : a.string()[0].unicode()) : a.toInteger();
        const long long to = chars ? (b.string().isEmpty() ? 0 : b.string()[0].unicode()) : b.toInteger();
        // Checked before the loop, so that a wide range cannot fill memory. A reversed range such
        // as 5..3 adds nothing.
        if (to - from > 65536)
            throw ERunError(QStringLiteral("Слишком большое множество"), pos);
        for (long long k = from; k <= to; ++k)
            values.push_back(chars ? Variant(QString(QChar(static_cast<char16_t>(k)))) : Variant(k));
    }
    // With no items the upper bound is -1, the same empty shape that defaultValue gives a dynamic
    // array.
    auto arr = std::make_shared<ArrayData>(
        std::vector<ArrayData::Bound>{{0, static_cast<long long>(values.size()) - 1}}, in.budget());
    for (std::size_t i = 0; i < values.size(); ++i)
        arr->setElement(i, std::move(values[i]));
    return Variant(std::move(arr));
}

bool SetExpr::contains(Interpreter& in, const Variant& v) const {
    // Items are evaluated from left to right and only until one matches, so the items after a
    // match are not run. Both ends of a range belong to it.
    for (const auto& [lo, hi] : items) {
        const Variant a = lo->eval(in);
        if (!hi) {
            if (in.equals(a, v))
                return true;
            continue;
        }
        const Variant b = hi->eval(in);
        if (in.compare(a, v, pos) <= 0 && in.compare(v, b, pos) <= 0)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- statements

namespace {

Flow run(Interpreter& in, const Stmt& s) {
    // Gives a fault the position of the statement it passes through. The blocks, branches and
    // loops below run their bodies by way of this function.
    try {
        return s.exec(in);
    } catch (ERunFault& e) {
        e.place(s.pos);
        throw;
    }
}

} // namespace

Flow CompoundStmt::exec(Interpreter& in) const {
    for (const auto& s : body) {
        const Flow f = run(in, *s);
        // Break, continue and exit all cut the block short; the enclosing loop or callRoutine
        // decides what they mean.
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

Flow AssignStmt::exec(Interpreter& in) const {
    in.tick(pos);
    // Negative means the form has not been looked at, 1 that appendsToItself holds, and 0 that it
    // does not, after which appendToText is no longer tried. A false from appendToText leads to
    // the ordinary assignment below, so it must not have changed the variable by then.
    if (appendForm != 0) {
        if (appendToText(in, *this))
            return Flow::Normal;
        // Only the form is kept: a statement of the form may find its variable holding text later.
        if (appendForm < 0)
            appendForm = appendsToItself(*this) ? 1 : 0;
    }
    // The value is worked out before the target's own base and indices, because those are
    // evaluated inside assign.
    target->assign(in, value->eval(in));
    return Flow::Normal;
}

Flow ExprStmt::exec(Interpreter& in) const {
    in.tick(pos);
    expr->eval(in);
    return Flow::Normal;
}

Flow IfStmt::exec(Interpreter& in) const {
    in.tick(pos);
    if (condition->eval(in).toBool())
        return run(in, *thenBranch);
    if (elseBranch)
        return run(in, *elseBranch);
    return Flow::Normal;
}

Flow CaseStmt::exec(Interpreter& in) const {
    in.tick(pos);
    const Variant v = selector->eval(in);
    for (const Branch& b : branches) {
        // Labels are tried in order and the first match wins, with no check that they are
        // disjoint. The upper end of a range is evaluated only when the lower end already fits.
        for (const auto& [lo, hi] : b.labels) {
            const Variant a = lo->eval(in);
            const bool match = hi ? (in.compare(a, v, pos) <= 0 && in.compare(v, hi->eval(in), pos) <= 0)
                                  : in.equals(a, v);
            if (match)
                return run(in, *b.body);
        }
    }
    if (elseBranch)
        return run(in, *elseBranch);
    return Flow::Normal;
}

Flow ForStmt::exec(Interpreter& in) const {
    in.tick(pos);
    // Both bounds are evaluated once, before the first round; changing their variables in the body
    // does not alter the number of rounds.
    const Variant a = from->eval(in);
    const Variant b = to->eval(in);
    // for c := 'a' to 'e' runs over characters, for f := False to True over booleans; a loop
    // variable declared as a number counts numbers.
    const auto* var = dynamic_cast<const VarExpr*>(variable.get());
    const TypeSpec::Kind declared = var && var->type ? var->type->kind : TypeSpec::Kind::Variant;
    // The declared type decides what one-character bounds mean: with an Integer variable '1' to
    // '5' counts the numbers 1 to 5, not the character codes 49 to 53.
    const bool textual = declared == TypeSpec::Kind::Char || declared == TypeSpec::Kind::String ||
                         declared == TypeSpec::Kind::Variant;
    const bool chars = textual && a.isString() && b.isString() && a.string().size() == 1 && b.string().size() == 1;
    const bool booleans = a.isBool() && b.isBool();
    const auto ordinal = [chars, booleans](const Variant& v) -> long long {
        if (chars)
            return v.string()[0].unicode();
        if (booleans)
            return v.toBool() ? 1 : 0;
        return v.toInteger();
    };
    const long long first = placed(pos, [&] { return ordinal(a); });
    const long long last = placed(pos, [&] { return ordinal(b); });
    // An empty range leaves the loop variable untouched.
    if (down ? first < last : first > last)
        return Flow::Normal;
    // No condition stands here because the end is tested after the body. Testing i <= last would
    // need i to step past last, which overflows when last is the largest 64-bit number. The count
    // is kept in i, so a body that assigns the loop variable does not change the rounds.
    for (long long i = first;; down ? --i : ++i) {
        in.tick(pos);
        if (chars)
            variable->assign(in, QString(QChar(static_cast<char16_t>(i))));
        else if (booleans)
            variable->assign(in, i != 0);
        else
            variable->assign(in, i);
        const Flow f = run(in, *body);
        if (f == Flow::Break)
            break;
        if (f == Flow::Exit)
            return f;
        if (i == last)
            break;
    }
    return Flow::Normal;
}

Flow WhileStmt::exec(Interpreter& in) const {
    for (;;) {
        // Ticking in each round lets the limits and a stop request end a loop whose body is empty.
        in.tick(pos);
        if (!condition->eval(in).toBool())
            return Flow::Normal;
        const Flow f = run(in, *body);
        if (f == Flow::Break)
            return Flow::Normal;
        if (f == Flow::Exit)
            return f;
    }
}

Flow RepeatStmt::exec(Interpreter& in) const {
    for (;;) {
        in.tick(pos);
        for (const auto& s : body) {
            const Flow f = run(in, *s);
            if (f == Flow::Break)
                return Flow::Normal;
            if (f == Flow::Exit)
                return f;
            // Continue skips the rest of the body but still has the condition tested, so it can
            // end the loop.
            if (f == Flow::Continue)
                break;
        }
        if (condition->eval(in).toBool())
            return Flow::Normal;
    }
}

Flow WithStmt::exec(Interpreter& in) const {
    in.tick(pos);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Each slot is filled before the next expression is evaluated, so in with a, b the
        // expression b can already be looked up in a.
        const auto& [slot, expr] = objects[i];
        // A record is written through "with" in place: it becomes the variable's own first.
        Variant* place = dynamic_cast<const VarExpr*>(expr.get()) || dynamic_cast<const IndexExpr*>(expr.get()) ||
                                 dynamic_cast<const MemberExpr*>(expr.get())
                             ? expr->ref(in)
                             : nullptr;
        // Copying the handle makes the slot and the variable share one record. WithNameExpr::ref
        // writes into it without calling ownRecord, which would see two holders and clone it, and
        // the variable would miss the change.
        Variant v = place && ownRecord(in, *place, recordTypes[i]) ? *place : expr->eval(in);
        if (!v.isObject())
            throw ERunError(QStringLiteral("В with можно указать только объект"), expr->pos);
        in.slot(level, slot) = std::move(v);
    }
    // Releases the objects however the body ends, so they are not kept alive until the routine
    // returns.
    struct Clear {
        Interpreter& in;
        const WithStmt& w;
        ~Clear() {
            for (const auto& o : w.objects)
                in.slot(w.level, o.first) = Variant();
        }
    } clear{in, *this};
    return run(in, *body);
}

Flow TryExceptStmt::exec(Interpreter& in) const {
    try {
        return run(in, *body);
    } catch (const ERunError& e) {
        const QString cls = e.className().toLower();
        const Stmt* chosen = nullptr;
        const Handler* handler = nullptr;
        for (const Handler& h : handlers) {
            // The first handler that fits wins, and one for "exception" fits every class, so
            // handlers written after it are not reached. Handler names must already be in lower
            // case, as only the raised name is lowered here.
            if (h.className == QLatin1String("exception") || h.className == cls) {
                handler = &h;
                chosen = h.body.get();
                break;
            }
        }
        if (!chosen)
            chosen = handlers.empty() ? catchAll.get() : elseBranch.get();
        if (!chosen)
            throw;
        if (handler && handler->slot >= 0)
            in.slot(handler->level, handler->slot) = Variant(makeExceptionObject(e.className(), e.message()));
        // Remembers the error for a raise without a value. Being a stack, it gives a nested
        // handler its own error and the outer one back afterwards; Pop removes the entry even if
        // the handler throws.
        in.handling.push_back(e);
        struct Pop {
            Interpreter& in;
            ~Pop() { in.handling.pop_back(); }
        } pop{in};
        return run(in, *chosen);
    }
}

Flow TryFinallyStmt::exec(Interpreter& in) const {
    Flow f = Flow::Normal;
    try {
        f = run(in, *body);
    } catch (const ERunError&) {
        // The Flow is ignored here, so an exit inside finally does not swallow the error. An error
        // raised by the finally part replaces the first one.
        run(in, *finallyBranch);
        throw;
    }
    const Flow g = run(in, *finallyBranch);
    // A jump out of finally overrides the body's; otherwise an exit or break from the body takes
    // effect now that finally has run.
    return g != Flow::Normal ? g : f;
}

Flow RaiseStmt::exec(Interpreter& in) const {
    in.tick(pos);
    if (!value) {
        if (in.handling.empty())
            throw ERunError(QStringLiteral("raise без параметра возможен только в обработчике исключения"), pos);
        // Throws a copy of the innermost error being handled, with its class and message.
        throw in.handling.back();
    }
    const Variant v = value->eval(in);
    // The class name goes along so that handlers for that class match; any other value becomes the
    // message of an error without one.
    if (v.isObject())
        throw ERunError(v.object()->get(QStringLiteral("Message"), {}).toString(), pos, v.object()->className());
    throw ERunError(v.toString(in.decimalSeparator()), pos);
}

Flow ExitStmt::exec(Interpreter& in) const {
    // The value goes into the result variable, from which callRoutine takes it when the body ends,
    // so result has to be set whenever value is.
    if (value)
        result->assign(in, value->eval(in));
    return Flow::Exit;
}

Flow JumpStmt::exec(Interpreter&) const {
    return flow;
}

// ---------------------------------------------------------------- records

RecordObject::RecordObject(TypeRef type, Variants values, std::shared_ptr<MemoryBudget> budget)
    : type_(std::move(type)), values_(std::move(values)), budget_(std::move(budget)) {
    // The object, its control block and its fields; texts in the fields are the run's as anywhere.
    const std::size_t bytes = 96 + values_.size() * sizeof(Variant);
    // charge may throw. The destructor does not run then, so nothing that was never charged gets
    // released.
    if (budget_)
        budget_->charge(bytes);
    charged_ = bytes;
}

RecordObject::~RecordObject() {
    if (budget_)
        budget_->release(charged_);
}

int RecordObject::index(const QString& name) const {
    // The position found serves both type_->fields and values_, so the two must have the same
    // order and length.
    for (std::size_t i = 0; i < type_->fields.size(); ++i)
        if (type_->fields[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int RecordObject::checkedIndex(const QString& name) const {
    const int i = index(name);
    if (i < 0)
        throw ERunError(QStringLiteral("В записи %1 нет поля %2").arg(type_->name, name));
    return i;
}

Variant& RecordObject::field(const QString& name) {
    // Gives the slot itself, with no conversion on writing; callers that replace a whole field
    // apply fieldType first.
    return values_[static_cast<std::size_t>(checkedIndex(name))];
}

const TypeSpec& RecordObject::fieldType(const QString& name) const {
    return *type_->fields[static_cast<std::size_t>(checkedIndex(name))].second;
}

Variant RecordObject::get(const QString& name, const Variants& args) {
    const Variant& f = field(name);
    if (args.empty())
        return f;
    // element needs an interpreter to pass along, and none reaches this function. The result is
    // copied on return, before holder goes.
    Interpreter scratch;
    Variant holder;
    return element(scratch, f, args, 0, holder);
}

void RecordObject::set(const QString& name, const Variants& args, const Variant& value) {
    Variant& f = field(name);
    if (!args.empty()) {
        Interpreter scratch;
        store(scratch, f, args, 0, value);
        return;
    }
    // With no interpreter, a number stored in a text field is written with a comma, and an empty
    // value for an array or record field is an error, unlike in MemberExpr::assign.
    f = Interpreter::coerce(fieldType(name), value, nullptr);
}

std::shared_ptr<RecordObject> RecordObject::clone() const {
    // Copying the values copies only handles. Nested records are cloned at once, while arrays stay
    // shared until arrayForWrite splits them on the first write.
    Variants copy = values_;
    for (Variant& v : copy)
        if (v.isObject())
            if (const auto* r = dynamic_cast<const RecordObject*>(v.object().get()))
                v = Variant(r->clone());
    return std::make_shared<RecordObject>(type_, std::move(copy), budget_);
}

RecordObject* ownRecord(Interpreter& in, Variant& slot, const TypeRef& type) {
    // Creates a record in a slot that nothing was written to yet, provided the type is known.
    if (slot.isEmpty() && type && type->kind == TypeSpec::Kind::Record)
        slot = in.defaultValue(*type);
    if (!slot.isObject())
        return nullptr;
    auto* r = dynamic_cast<RecordObject*>(slot.object().get());
    if (!r)
        return nullptr;
    // Copy on write: with one holder the record is changed in place, with more it is cloned first.
    // After b := a both slots hold one record, so writing to b gives b its own copy, and r has to
    // be read again from the slot.
    if (slot.object().use_count() > 1) {
        slot = Variant(r->clone());
        r = static_cast<RecordObject*>(slot.object().get());
    }
    return r;
}

} // namespace script::pascal
