/*
 * Runs a Lua script inside limits on memory, instruction count and wall-clock time, and carries
 * values, functions and objects between it and the program. The host sets variables and registers
 * functions, compiles a source and then runs it; compile() leaves the chunk on the Lua stack and
 * run() consumes it. Calls from the script pass through guarded(), which turns C++ exceptions into
 * Lua errors. The allocator, the count hook and the bridge share one State, reached from a
 * lua_State through its extra space. Once a limit is hit, its stopped flag stays set, and the
 * replaced pcall, xpcall and coroutine functions pass the stop on.
 */
#include "host.h"

#include "patterns.h"

#include <QLoggingCategory>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>
#include <set>

Q_LOGGING_CATEGORY(lcScript, "ramoset.script")

namespace script {

// Nothing here clears stopped or resets instructions between runs, so both carry over for the life
// of the host.
struct Host::State {
    Limits limits;
    std::size_t memory = 0;
    std::size_t kept = 0; // held by the program for the script, outside Lua's allocator
    // The maximum time point means that no run is in progress: checkTime() then cannot fire and
    // guarded() leaves the value alone.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    long long instructions = 0;
    bool stopped = false; // a cap was hit: nothing in the script may go on
    QString stopReason;
    QByteArray stopReasonUtf8; // kept here: a Lua error leaves C++ frames without running destructors
    QStringList* output = nullptr;
    // Lua closures hold raw pointers to these functions. The separate heap allocations keep the
    // addresses fixed while the vector grows, and the entries outlive lua_close().
    std::vector<std::unique_ptr<Function>> functions;
};

namespace {

constexpr int HookStep = 1000;
constexpr int MaxTableDepth = 64;
const char* const ObjectMeta = "ramoset.object";

// Lua copies the main thread's extra space into each new coroutine, so this finds the same State
// from any thread of the script.
Host::State* stateOf(lua_State* L) {
    Host::State* s = nullptr;
    std::memcpy(&s, lua_getextraspace(L), sizeof s);
    return s;
}

void* capAllocator(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* s = static_cast<Host::State*>(ud);
    // For a new block Lua passes a type code in osize instead of a size, so it must not be counted
    // as old bytes.
    const std::size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        s->memory -= old;
        return nullptr;
    }
    // Only growth is checked. With 100 bytes in use, 20 kept and a block going from 10 to 50, the
    // total tested is 100 + 20 - 10 + 50 = 160; exactly the limit still passes. Setting stopped
    // along with the refusal keeps the script from catching the memory error through pcall.
    if (nsize > old && s->memory + s->kept - old + nsize > s->limits.memoryBytes) {
        if (!s->stopped) {
            s->stopped = true;
            s->stopReason = QStringLiteral("Сценарий превысил допустимый объём памяти");
        }
        return nullptr;
    }
    void* p = std::realloc(ptr, nsize);
    if (p)
        s->memory = s->memory - old + nsize;
    return p;
}

// The host whose run() is active on this thread, or null; nested runs save and restore it.
thread_local Host* runningHost = nullptr;

[[noreturn]] void raiseStop(lua_State* L, Host::State* s) {
    if (s->stopReasonUtf8.isEmpty())
        s->stopReasonUtf8 = s->stopReason.toUtf8();
    // Lua copies the text into a string of its own, and the "%s" keeps percent signs in the reason
    // from being read as formats.
    luaL_error(L, "%s", s->stopReasonUtf8.constData());
    std::abort(); // luaL_error does not return
}

// Only records the stop, and the first reason wins; raising the error is left to the caller, so
// this can be used where a Lua error must not be thrown.
void stop(Host::State* s, const QString& reason) {
    if (!s->stopped) {
        s->stopped = true;
        s->stopReason = reason;
    }
}

// The limit is held in milliseconds and shown in seconds: 1500 appears as 1.5.
void checkTime(Host::State* s) {
    if (!s->stopped && std::chrono::steady_clock::now() > s->deadline)
        stop(s, QStringLiteral("Сценарий выполнялся дольше допустимого времени (%1 с) и остановлен")
                    .arg(double(s->limits.wallClock.count()) / 1000.0));
}

// Every coroutine inherits this hook from the thread that made it, and all of them add to the
// one count of the run.
void countHook(lua_State* L, lua_Debug*) {
    Host::State* s = stateOf(L);
    // The hook fires once per HookStep instructions, so the count moves in whole steps: a limit of
    // 2500 stops the script at the third call, when the count reaches 3000.
    s->instructions += HookStep;
    if (s->instructions > s->limits.instructions)
        stop(s, QStringLiteral("Сценарий превысил допустимое число операций"));
    checkTime(s);
    if (s->stopped)
        raiseStop(L, s);
}

// coroutine.resume and coroutine.wrap that pass a stop on instead of returning it as a result.
int safeResume(lua_State* L) {
    // Upvalue 1 is the library's original function. It goes below the arguments, and all its
    // results are returned unchanged unless a stop was recorded meanwhile.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    Host::State* s = stateOf(L);
    if (s->stopped)
        raiseStop(L, s);
    return lua_gettop(L);
}

void wrapCoroutineFunction(lua_State* L, const char* name) {
    lua_getglobal(L, LUA_COLIBNAME);
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, safeResume, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

} // namespace

namespace detail {
// The count hook fires only while Lua executes its own instructions. A long loop in C code has to
// call this itself to notice the deadline or an earlier stop.
void checkRunLimits(lua_State* L) {
    Host::State* s = stateOf(L);
    checkTime(s);
    if (s->stopped)
        raiseStop(L, s);
}
} // namespace detail

namespace {

// pcall and xpcall that cannot swallow the stop of a run.
int safePcall(lua_State* L) {
    luaL_checkany(L, 1);
    const int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
    // The error value is still on top of the stack, so lua_error raises it again. Ordinary errors
    // go on to the usual result of false and the message.
    if (status != LUA_OK && stateOf(L)->stopped)
        return lua_error(L);
    lua_pushboolean(L, status == LUA_OK);
    lua_insert(L, 1);
    return lua_gettop(L);
}

int safeXpcall(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    // lua_pcall needs the handler below the function, while xpcall receives them the other way
    // round, so the two are copied and swapped. Afterwards the handler's slot takes the status,
    // which puts it ahead of the results.
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_replace(L, 1);
    lua_replace(L, 2); // handler at 1, function at 2
    const int status = lua_pcall(L, n - 2, LUA_MULTRET, 1);
    if (status != LUA_OK && stateOf(L)->stopped)
        return lua_error(L);
    lua_pushboolean(L, status == LUA_OK);
    lua_replace(L, 1);
    return lua_gettop(L);
}

int printToOutput(lua_State* L) {
    const int n = lua_gettop(L);
    QString line;
    for (int i = 1; i <= n; ++i) {
        size_t len = 0;
        // Honours __tostring and pushes the converted string; the bytes must be copied before the
        // pop below, as nothing else may hold that string.
        const char* s = luaL_tolstring(L, i, &len);
        if (i > 1)
            line += u'\t';
        line += QString::fromUtf8(s, qsizetype(len));
        lua_pop(L, 1);
    }
    if (auto* out = stateOf(L)->output)
        out->append(line);
    qCDebug(lcScript) << line;
    return 0;
}

// --- values across the bridge ------------------------------------------------------------------

void pushValue(lua_State* L, const Value& v, int depth = 0);

void pushObject(lua_State* L, const std::shared_ptr<Object>& o) {
    void* mem = lua_newuserdatauv(L, sizeof(std::shared_ptr<Object>), 0);
    // The userdata block holds a real shared_ptr, so the script co-owns the object. The metatable
    // is set only after construction, so __gc cannot meet raw memory.
    new (mem) std::shared_ptr<Object>(o);
    luaL_setmetatable(L, ObjectMeta);
}

void pushValue(lua_State* L, const Value& v, int depth) {
    // Nesting is counted from 0, so depth 64 still passes and 65 raises a Lua error.
    if (depth > MaxTableDepth)
        luaL_error(L, "too deeply nested value");
    luaL_checkstack(L, 4, "value");
    const auto& raw = v.raw();
    if (v.isNil())
        lua_pushnil(L);
    else if (v.isBool())
        lua_pushboolean(L, v.toBool());
    else if (v.isInteger())
        lua_pushinteger(L, v.toInteger());
    else if (v.isNumber())
        lua_pushnumber(L, v.toDouble());
    else if (v.isString()) {
        const QByteArray s = std::get<QString>(raw).toUtf8();
        lua_pushlstring(L, s.constData(), std::size_t(s.size()));
    } else if (v.isTable()) {
        const Table& t = v.table();
        // The size is only a hint for preallocation; capping it at 1048576 keeps the conversion to
        // int in range, and the table grows further if needed.
        lua_createtable(L, 0, int(std::min<std::size_t>(t.size(), 1u << 20)));
        for (const auto& [k, x] : t) {
            if (const auto* i = std::get_if<long long>(&k))
                lua_pushinteger(L, *i);
            else {
                const QByteArray s = std::get<QString>(k).toUtf8();
                lua_pushlstring(L, s.constData(), std::size_t(s.size()));
            }
            pushValue(L, x, depth + 1);
            lua_rawset(L, -3);
        }
    } else if (v.isObject())
        pushObject(L, v.object());
}

// Copies a Lua value into a program value. Tables are copied deeply, while userdata made by
// pushObject() yields the shared object itself; functions, threads and foreign userdata come out
// as an empty Value.
Value toValue(lua_State* L, int index, std::set<const void*>& seen, int depth = 0) {
    index = lua_absindex(L, index);
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
        return bool(lua_toboolean(L, index));
    case LUA_TNUMBER:
        if (lua_isinteger(L, index))
            return static_cast<long long>(lua_tointeger(L, index));
        return double(lua_tonumber(L, index));
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        return QString::fromUtf8(s, qsizetype(len));
    }
    case LUA_TTABLE: {
        const void* p = lua_topointer(L, index);
        // seen holds only the tables on the current path, since each is erased when finished. A
        // table stored under two keys is therefore copied twice, and only a real cycle or too deep
        // a nesting throws.
        if (depth > MaxTableDepth || seen.contains(p))
            throw EScriptError(QStringLiteral("Таблица сценария ссылается сама на себя"));
        seen.insert(p);
        Table t;
        luaL_checkstack(L, 4, "table");
        lua_pushnil(L);
        while (lua_next(L, index)) {
            Key key;
            // The key's type is tested before any string conversion, because lua_tolstring would
            // turn a number key into a string in place and confuse lua_next.
            if (lua_type(L, -2) == LUA_TNUMBER) {
                const lua_Number n = lua_tonumber(L, -2);
                if (lua_isinteger(L, -2))
                    key = static_cast<long long>(lua_tointeger(L, -2));
                else if (std::floor(n) == n && std::fabs(n) < 9e18)
                    key = static_cast<long long>(n);
                else {
                    // Keys with no counterpart are skipped with their values, such as 2.5, or
                    // 1e19, which is beyond the range of long long. Popping only the value leaves
                    // the key for the next lua_next.
                    lua_pop(L, 1);
                    continue;
                }
            } else if (lua_type(L, -2) == LUA_TSTRING) {
                size_t len = 0;
                const char* s = lua_tolstring(L, -2, &len);
                key = QString::fromUtf8(s, qsizetype(len));
            } else {
                lua_pop(L, 1);
                continue;
            }
            t[key] = toValue(L, -1, seen, depth + 1);
            lua_pop(L, 1);
        }
        seen.erase(p);
        return t;
    }
    case LUA_TUSERDATA:
        if (auto* o = static_cast<std::shared_ptr<Object>*>(luaL_testudata(L, index, ObjectMeta)))
            return *o;
        return {};
    default:
        return {};
    }
}

Value toValue(lua_State* L, int index) {
    std::set<const void*> seen;
    return toValue(L, index, seen);
}

// Runs a C++ call; an exception becomes a Lua error raised after every C++ object is gone,
// because lua_error does not unwind C++ frames.
template <class Body> int guarded(lua_State* L, Body body) {
    int results = 0;
    {
        QByteArray message;
        Host::State* s = stateOf(L);
        const auto started = std::chrono::steady_clock::now();
        try {
            results = body();
        } catch (const EScriptError& e) {
            message = e.message().toUtf8();
        } catch (const std::bad_alloc&) {
            message = "not enough memory";
        } catch (const std::exception& e) {
            message = e.what();
        }
        // The program's own work (a dialog, a query) is not the script's time.
        if (s->deadline != std::chrono::steady_clock::time_point::max())
            s->deadline += std::chrono::steady_clock::now() - started;
        // A stop recorded during the call replaces its own outcome, even a successful one, so the
        // script cannot go on after the program's memory accounting has hit the limit.
        if (s->stopped) {
            if (s->stopReasonUtf8.isEmpty())
                s->stopReasonUtf8 = s->stopReason.toUtf8();
            message = s->stopReasonUtf8;
        }
        if (message.isEmpty())
            return results;
        // The message now lives in Lua, so the QByteArray can be destroyed at the closing brace
        // before lua_error jumps away.
        lua_pushlstring(L, message.constData(), std::size_t(message.size()));
    }
    return lua_error(L);
}

int pushResults(lua_State* L, const Values& out) {
    luaL_checkstack(L, int(out.size()) + 4, "results");
    for (const Value& v : out)
        pushValue(L, v);
    return int(out.size());
}

// The Function pointer sits in upvalue 1, put there by registerFunction(). All arguments are
// converted before the call, and each returned value becomes one Lua result.
int callFunction(lua_State* L) {
    auto* f = static_cast<Function*>(lua_touserdata(L, lua_upvalueindex(1)));
    return guarded(L, [&] {
        Values args;
        for (int i = 1; i <= lua_gettop(L); ++i)
            args.push_back(toValue(L, i));
        const Values out = (*f)(args);
        return pushResults(L, out);
    });
}

int callMethod(lua_State* L) {
    // upvalue 1: method name; arguments: self, ...
    return guarded(L, [&] {
        // luaL_testudata returns null instead of raising, so a call written with a dot rather than
        // a colon becomes an exception that guarded() can handle.
        auto* self = static_cast<std::shared_ptr<Object>*>(luaL_testudata(L, 1, ObjectMeta));
        const QString method = QString::fromUtf8(lua_tostring(L, lua_upvalueindex(1)));
        if (!self)
            throw EScriptError(QStringLiteral("Метод %1 вызван без объекта (нужно obj:%1(...))").arg(method));
        Values args;
        for (int i = 2; i <= lua_gettop(L); ++i)
            args.push_back(toValue(L, i));
        // A reference of its own keeps the object alive for the whole call, whatever happens to
        // the userdata.
        const std::shared_ptr<Object> keep = *self;
        const Values out = keep->call(method, args);
        return pushResults(L, out);
    });
}

// Reading any field of an object gives a function bound to that name; whether the method exists is
// settled only when Object::call receives it.
int objectIndex(lua_State* L) {
    luaL_checkudata(L, 1, ObjectMeta);
    luaL_checkstring(L, 2);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, callMethod, 1);
    return 1;
}

// Runs only the shared_ptr's destructor, dropping the script's share; the block itself is freed by
// Lua.
int objectGc(lua_State* L) {
    auto* self = static_cast<std::shared_ptr<Object>*>(luaL_checkudata(L, 1, ObjectMeta));
    self->~shared_ptr<Object>();
    return 0;
}

int objectToString(lua_State* L) {
    auto* self = static_cast<std::shared_ptr<Object>*>(luaL_checkudata(L, 1, ObjectMeta));
    const QByteArray name = (*self)->typeName().toUtf8();
    lua_pushlstring(L, name.constData(), std::size_t(name.size()));
    return 1;
}

int functionGc(lua_State* L) {
    (void)L;
    return 0;
}

} // namespace

Host::Host(Limits limits) : state_(std::make_unique<State>()) {
    // The limits must be in place before lua_newstate, since the allocator consults them from the
    // first block on.
    state_->limits = limits;
    state_->output = &output_;
    L_ = lua_newstate(capAllocator, state_.get());
    if (!L_)
        throw EScriptError(QStringLiteral("Не удалось запустить сценарий: нет памяти"));
    State* s = state_.get();
    // Has to precede anything that calls stateOf(), and any coroutine, which copies this pointer
    // when it is made.
    std::memcpy(lua_getextraspace(L_), &s, sizeof s);

    static const luaL_Reg libs[] = {{LUA_GNAME, luaopen_base},        {LUA_TABLIBNAME, luaopen_table},
                                    {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math},
                                    {LUA_UTF8LIBNAME, luaopen_utf8},  {LUA_COLIBNAME, luaopen_coroutine}};
    for (const luaL_Reg& lib : libs) {
        luaL_requiref(L_, lib.name, lib.func, 1);
        lua_pop(L_, 1);
    }
    // Nothing that reaches files or loads code past the host.
    for (const char* name : {"dofile", "loadfile", "load", "require", "collectgarbage"}) {
        // With load gone too, new code enters only through compile().
        lua_pushnil(L_);
        lua_setglobal(L_, name);
    }
    lua_getglobal(L_, LUA_STRLIBNAME);
    lua_pushnil(L_);
    lua_setfield(L_, -2, "dump");
    lua_pop(L_, 1);
    lua_register(L_, "pcall", safePcall);
    lua_register(L_, "xpcall", safeXpcall);
    lua_register(L_, "print", printToOutput);
    wrapCoroutineFunction(L_, "resume");
    wrapCoroutineFunction(L_, "wrap");
    detail::installBoundedPatterns(L_);

    luaL_newmetatable(L_, ObjectMeta);
    lua_pushcfunction(L_, objectIndex);
    lua_setfield(L_, -2, "__index");
    lua_pushcfunction(L_, objectGc);
    lua_setfield(L_, -2, "__gc");
    lua_pushcfunction(L_, objectToString);
    lua_setfield(L_, -2, "__tostring");
    // getmetatable returns this string and setmetatable fails, so a script cannot get at __gc
    // through them or replace the handlers.
    lua_pushliteral(L_, "locked");
    lua_setfield(L_, -2, "__metatable");
    lua_pop(L_, 1);
    (void)functionGc;

    // Set last, so that the setup above does not count towards the script's instructions.
    lua_sethook(L_, countHook, LUA_MASKCOUNT, HookStep);
}

// Closing the state runs the remaining __gc handlers and frees through capAllocator, so state_
// must still exist; members are destroyed only after this body.
Host::~Host() {
    if (L_)
        lua_close(L_);
}

std::optional<QString> Host::compile(const QString& source, const QString& chunkName) {
    const QByteArray code = source.toUtf8();
    // The leading "=" makes Lua show the chunk name as it stands in its messages.
    const QByteArray name = "=" + chunkName.toUtf8();
    // Drops anything left on the stack, including a compiled chunk that was never run.
    lua_settop(L_, 0);
    compiled_ = false;
    // Mode "t" accepts source text only and refuses precompiled chunks. On success the function
    // stays on top of the stack, where run() expects it.
    if (luaL_loadbufferx(L_, code.constData(), std::size_t(code.size()), name.constData(), "t") != LUA_OK) {
        const QString message = QString::fromUtf8(lua_tostring(L_, -1));
        lua_pop(L_, 1);
        return message;
    }
    compiled_ = true;
    return std::nullopt;
}

void Host::setVariable(const QString& name, const Value& value) {
    const QByteArray n = name.toUtf8();
    // The conversion can raise Lua errors, for example when memory runs out, so it runs under
    // lua_pcall and a failure comes back as a status. The value's address only needs to last for
    // this call, and the stack ends as it began, so a compiled chunk stays in place.
    lua_pushcfunction(L_, [](lua_State* L) -> int {
        auto* v = static_cast<const Value*>(lua_touserdata(L, 1));
        const char* n = lua_tostring(L, 2);
        pushValue(L, *v);
        lua_setglobal(L, n);
        return 0;
    });
    lua_pushlightuserdata(L_, const_cast<Value*>(&value));
    lua_pushstring(L_, n.constData());
    if (lua_pcall(L_, 2, 0, 0) != LUA_OK) {
        const QString message = QString::fromUtf8(lua_tostring(L_, -1));
        lua_pop(L_, 1);
        throw EScriptError(
            QStringLiteral("Не удалось передать сценарию переменную %1: %2").arg(name, message));
    }
}

// A global that was never set reads as nil and gives an empty Value.
Value Host::variable(const QString& name) {
    const QByteArray n = name.toUtf8();
    lua_getglobal(L_, n.constData());
    Value v;
    try {
        v = toValue(L_, -1);
    } catch (...) {
        lua_pop(L_, 1);
        throw;
    }
    lua_pop(L_, 1);
    return v;
}

// Registering a name again replaces the global but keeps the earlier Function, because the script
// may still hold a closure pointing to it.
void Host::registerFunction(const QString& name, Function f) {
    state_->functions.push_back(std::make_unique<Function>(std::move(f)));
    lua_pushlightuserdata(L_, state_->functions.back().get());
    lua_pushcclosure(L_, callFunction, 1);
    lua_setglobal(L_, name.toUtf8().constData());
}

void Host::run() {
    if (!compiled_)
        throw EScriptError(QStringLiteral("Сценарий не откомпилирован"));
    // lua_pcall consumes the chunk, so every run needs its own compile().
    compiled_ = false;
    state_->deadline = std::chrono::steady_clock::now() + state_->limits.wallClock;
    // A function called by the script may run another host on this thread; the outer one is put
    // back when the inner run ends.
    Host* const outer = runningHost;
    runningHost = this;
    const int status = lua_pcall(L_, 0, 0, 0);
    runningHost = outer;
    state_->deadline = std::chrono::steady_clock::time_point::max();
    instructions_ = state_->instructions;
    if (status == LUA_OK)
        return;
    // An error value that is not text, such as a table, gives an empty string here and falls back
    // to the general message.
    QString message = state_->stopped ? state_->stopReason : QString::fromUtf8(lua_tostring(L_, -1));
    if (message.isEmpty())
        message = QStringLiteral("Ошибка выполнения сценария");
    lua_pop(L_, 1);
    // After a cap the state may be short of memory; the host is not used again.
    throw EScriptError(message);
}

void Host::accountKeptMemory(std::ptrdiff_t bytes) {
    State* s = state_.get();
    if (bytes < 0) {
        // A release is clamped at zero, so giving back 150 of 100 kept bytes leaves 0 instead of
        // wrapping the unsigned count. Releases do not throw.
        s->kept -= std::min(s->kept, std::size_t(-bytes));
        return;
    }
    // The bytes are counted before the check and stay counted when it throws; the caller still has
    // to release them.
    s->kept += std::size_t(bytes);
    if (s->memory + s->kept > s->limits.memoryBytes)
        stop(s, QStringLiteral("Сценарий превысил допустимый объём памяти"));
    if (s->stopped)
        throw EScriptError(s->stopReason);
}

Host* Host::running() {
    return runningHost;
}

} // namespace script
