/*
 * Matches Lua patterns against raw bytes by backtracking, counting steps so that a long search can
 * be stopped midway. The Lua-facing functions read their arguments from the stack, fill a
 * MatchState through prepare and try match at one start after another, with reset before each try.
 * match walks the pattern and calls itself through the capture and repetition helpers; a null
 * result sends it back to the last choice left open. The captures kept in the MatchState then
 * become results or parts of the replacement. Bad patterns and passed limits leave as Lua errors,
 * not as return values.
 */
#include "patterns.h"

#include <cctype>
#include <cstring>
#include <lua.hpp>

// Lua errors leave these functions by longjmp, so nothing here owns anything with a destructor:
// the frames hold plain pointers and numbers only.

namespace script::detail {

namespace {

constexpr int MaxCaptures = 32;
constexpr long CaptureOpen = -1;     // "(" seen, ")" not yet
constexpr long CapturePosition = -2; // "()"
constexpr int MaxRecursion = 200;
constexpr char Escape = '%';
constexpr unsigned CheckEvery = 4096; // matching steps between two looks at the clock

// Working data of one search. The pointers lead into strings owned by Lua, so those strings have
// to stay on the stack or in upvalues for as long as this is used.
struct MatchState {
    const char* subjectBegin;
    const char* subjectEnd;
    const char* patternEnd;
    lua_State* L;
    int level; // captures opened so far
    // Nested calls of match still allowed: with 200 at the start of a try, the 201st nested call
    // fails.
    int recursionLeft;
    unsigned steps;
    struct {
        const char* begin;
        // Bytes in the capture, or one of the negative markers, which no real length can equal.
        long length;
    } capture[MaxCaptures];
};

// The ctype functions take only unsigned char values and EOF; a plain char from 0x80 up may be
// negative.
unsigned char byteAt(const char* p) {
    return static_cast<unsigned char>(*p);
}

// The counter runs on from one start position to the next, as reset leaves it alone. If it began
// anew each time, many short failing tries would not reach 4096 and the limits would go unchecked.
void step(MatchState* ms) {
    if (++ms->steps % CheckEvery == 0)
        checkRunLimits(ms->L);
}

// Needed before each try: a successful match leaves its captures in place, and gmatch and gsub go
// on with the same state.
void reset(MatchState* ms) {
    ms->level = 0;
    ms->recursionLeft = MaxRecursion;
}

void prepare(MatchState* ms, lua_State* L, const char* s, size_t ls, const char* p, size_t lp) {
    ms->L = L;
    ms->subjectBegin = s;
    ms->subjectEnd = s + ls;
    ms->patternEnd = p + lp;
    ms->steps = 0;
    reset(ms);
}

// Turns the digit of "%1" into index 0. A capture that is still open is refused, as in "(a%1)",
// because it has no length yet.
int captureIndex(MatchState* ms, int c) {
    const int i = c - '1';
    if (i < 0 || i >= ms->level || ms->capture[i].length == CaptureOpen)
        return luaL_error(ms->L, "invalid capture index %%%d", i + 1);
    return i;
}

// Searches backwards, so the innermost open capture closes first: in "((a)b)" the first ")" ends
// capture 1 and the second ends capture 0.
int openCaptureToClose(MatchState* ms) {
    for (int i = ms->level - 1; i >= 0; --i)
        if (ms->capture[i].length == CaptureOpen)
            return i;
    return luaL_error(ms->L, "invalid pattern capture");
}

// The end of the single-character class that starts at p.
const char* classEnd(MatchState* ms, const char* p) {
    const char c = *p++;
    if (c == Escape) {
        if (p == ms->patternEnd)
            luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (c == '[') {
        if (*p == '^')
            ++p;
        // The test comes after the first character, so a "]" directly after "[" or "[^" is a
        // member of the set: "[]]" matches one "]".
        do {
            if (p == ms->patternEnd)
                luaL_error(ms->L, "malformed pattern (missing ']')");
            const char x = *p++;
            // An escaped character is skipped together with its "%", so "%]" does not end the set.
            if (x == Escape && p < ms->patternEnd)
                ++p;
        } while (*p != ']');
        return p + 1;
    }
    return p;
}

// An upper-case letter negates its class: "%D" is whatever "%d" is not. Anything that is no class
// letter stands for itself, which is how "%." matches a dot.
bool inClass(int c, int cl) {
    bool r;
    switch (std::tolower(cl)) {
    case 'a':
        r = std::isalpha(c);
        break;
    case 'c':
        r = std::iscntrl(c);
        break;
    case 'd':
        r = std::isdigit(c);
        break;
    case 'g':
        r = std::isgraph(c);
        break;
    case 'l':
        r = std::islower(c);
        break;
    case 'p':
        r = std::ispunct(c);
        break;
    case 's':
        r = std::isspace(c);
        break;
    case 'u':
        r = std::isupper(c);
        break;
    case 'w':
        r = std::isalnum(c);
        break;
    case 'x':
        r = std::isxdigit(c);
        break;
    default:
        return cl == c;
    }
    return std::isupper(cl) ? !r : r;
}

// p at "[", last at the closing "]".
bool inSet(int c, const char* p, const char* last) {
    bool wanted = true;
    if (p[1] == '^') {
        wanted = false;
        ++p;
    }
    while (++p < last) {
        if (*p == Escape) {
            ++p;
            if (inClass(c, byteAt(p)))
                return wanted;
        } else if (p[1] == '-' && p + 2 < last) {
            // In "[a-c]" p moves on to "c" and the lower bound is two bytes back. In "[a-]"
            // nothing stands between "-" and the bracket, so both characters are compared one by
            // one.
            p += 2;
            if (byteAt(p - 2) <= c && c <= byteAt(p))
                return wanted;
        } else if (byteAt(p) == c) {
            return wanted;
        }
    }
    return !wanted;
}

bool singleMatch(MatchState* ms, const char* s, const char* p, const char* ep) {
    // At the end of the subject nothing fits, not even "." or a negated set. This is also what
    // ends the counting loop in longestFirst.
    if (s >= ms->subjectEnd)
        return false;
    const int c = byteAt(s);
    switch (*p) {
    case '.':
        return true;
    case Escape:
        return inClass(c, byteAt(p + 1));
    case '[':
        return inSet(c, p, ep - 1);
    default:
        return byteAt(p) == c;
    }
}

// Declared early because match and the helpers below call each other.
const char* match(MatchState* ms, const char* s, const char* p);

// p is at the two delimiters after "%b". With "()" on "(a(b))c" the depth goes 1, 2, 1, 0 and the
// result points at "c".
const char* matchBalance(MatchState* ms, const char* s, const char* p) {
    if (p >= ms->patternEnd - 1)
        luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
    if (s >= ms->subjectEnd || *s != *p)
        return nullptr;
    const char open = *p;
    const char close = p[1];
    int depth = 1;
    while (++s < ms->subjectEnd) {
        step(ms);
        // The closing character is tested first, so that with two equal delimiters the next one
        // ends the match instead of nesting deeper.
        if (*s == close) {
            if (--depth == 0)
                return s + 1;
        } else if (*s == open) {
            ++depth;
        }
    }
    return nullptr;
}

// Counts how often the class fits, then gives repetitions back one by one until the pattern after
// the sign at ep fits too. For "a*ab" on "aaab" n reaches 3, the rest fails there and fits at n =
// 2.
const char* longestFirst(MatchState* ms, const char* s, const char* p, const char* ep) {
    ptrdiff_t n = 0;
    while (singleMatch(ms, s + n, p, ep)) {
        ++n;
        step(ms);
    }
    for (; n >= 0; --n) {
        if (const char* r = match(ms, s + n, ep + 1))
            return r;
    }
    return nullptr;
}

// Tries the rest of the pattern first and takes one more character only when that fails. It needs
// no step of its own, since each round goes through match, which counts one.
const char* shortestFirst(MatchState* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        if (const char* r = match(ms, s, ep + 1))
            return r;
        if (!singleMatch(ms, s, p, ep))
            return nullptr;
        ++s;
    }
}

// The whole remaining pattern is matched inside this call, so a null result means the capture led
// nowhere. It is then dropped, and the earlier choice finds the captures as they were.
const char* openCapture(MatchState* ms, const char* s, const char* p, long what) {
    if (ms->level >= MaxCaptures)
        luaL_error(ms->L, "too many captures");
    ms->capture[ms->level].begin = s;
    ms->capture[ms->level].length = what;
    ++ms->level;
    const char* r = match(ms, s, p);
    if (!r)
        --ms->level;
    return r;
}

const char* closeCapture(MatchState* ms, const char* s, const char* p) {
    const int i = openCaptureToClose(ms);
    // The length is set before the rest is matched, because a later "%1" may already refer to it.
    // On failure the capture is opened again for the next attempt.
    ms->capture[i].length = long(s - ms->capture[i].begin);
    const char* r = match(ms, s, p);
    if (!r)
        ms->capture[i].length = CaptureOpen;
    return r;
}

const char* backReference(MatchState* ms, const char* s, int c) {
    const int i = captureIndex(ms, c);
    // A position capture has the length -2, which becomes a huge size_t; the size test then fails
    // and memcmp is not reached.
    const size_t len = size_t(ms->capture[i].length);
    if (size_t(ms->subjectEnd - s) >= len && std::memcmp(ms->capture[i].begin, s, len) == 0)
        return s + len;
    return nullptr;
}

// Matches from s the pattern from p; the end of the match or null.
const char* match(MatchState* ms, const char* s, const char* p) {
    // Bounds the depth of the C stack. The count is given back after the loop, so the branches
    // inside leave by break, not by return.
    if (ms->recursionLeft-- == 0)
        luaL_error(ms->L, "pattern too complex");
    step(ms);
    // Unrepeated characters and classes go round this loop without a nested call, so a long
    // literal pattern does not use up the recursion limit.
    for (;;) {
        if (p == ms->patternEnd)
            break;
        if (*p == '(') {
            s = p[1] == ')' ? openCapture(ms, s, p + 2, CapturePosition)
                            : openCapture(ms, s, p + 1, CaptureOpen);
            break;
        }
        if (*p == ')') {
            s = closeCapture(ms, s, p + 1);
            break;
        }
        // A "$" anywhere but at the end of the pattern is an ordinary character and falls through
        // to singleMatch.
        if (*p == '$' && p + 1 == ms->patternEnd) {
            if (s != ms->subjectEnd)
                s = nullptr;
            break;
        }
        if (*p == Escape && p[1] == 'b') {
            s = matchBalance(ms, s, p + 2);
            if (s) {
                p += 4;
                continue;
            }
            break;
        }
        if (*p == Escape && p[1] == 'f') {
            p += 2;
            if (*p != '[')
                luaL_error(ms->L, "missing '[' after '%%f' in pattern");
            const char* ep = classEnd(ms, p);
            // The places before the first and after the last character count as a zero byte, so a
            // frontier can lie at either end. In "the cat", "%f[%w]" fits before "t" and before
            // "c".
            const int before = s == ms->subjectBegin ? 0 : byteAt(s - 1);
            const int here = s < ms->subjectEnd ? byteAt(s) : 0;
            if (!inSet(before, p, ep - 1) && inSet(here, p, ep - 1)) {
                p = ep;
                continue;
            }
            s = nullptr;
            break;
        }
        if (*p == Escape && std::isdigit(byteAt(p + 1))) {
            s = backReference(ms, s, byteAt(p + 1));
            if (s) {
                p += 2;
                continue;
            }
            break;
        }
        // A single character class, perhaps repeated.
        const char* ep = classEnd(ms, p);
        if (!singleMatch(ms, s, p, ep)) {
            // These signs accept zero repetitions, so the pattern goes on without using a
            // character. At the end of the pattern *ep reads the zero byte that closes a Lua
            // string, which is none of the signs.
            if (*ep == '*' || *ep == '?' || *ep == '-') {
                p = ep + 1;
                continue;
            }
            s = nullptr;
            break;
        }
        if (*ep == '?') {
            // First tries with the character taken; if the rest fails, the loop goes on from the
            // same s as though it were absent.
            if (const char* r = match(ms, s + 1, ep + 1)) {
                s = r;
                break;
            }
            p = ep + 1;
            continue;
        }
        if (*ep == '+') {
            // One occurrence has already matched above, so only the further ones are counted.
            s = longestFirst(ms, s + 1, p, ep);
            break;
        }
        if (*ep == '*') {
            s = longestFirst(ms, s, p, ep);
            break;
        }
        if (*ep == '-') {
            s = shortestFirst(ms, s, p, ep);
            break;
        }
        ++s;
        p = ep;
    }
    ++ms->recursionLeft;
    return s;
}

// Capture i (from 0), or the whole match when there are no captures and i is 0.
size_t pushCapture(MatchState* ms, int i, const char* s, const char* e) {
    if (i >= ms->level) {
        if (i != 0)
            luaL_error(ms->L, "invalid capture index %%%d", i + 1);
        lua_pushlstring(ms->L, s, size_t(e - s));
        return size_t(e - s);
    }
    const long len = ms->capture[i].length;
    if (len == CaptureOpen)
        luaL_error(ms->L, "unfinished capture");
    if (len == CapturePosition) {
        // Lua positions start at 1: a "()" at the very start of the subject gives 1.
        lua_pushinteger(ms->L, lua_Integer(ms->capture[i].begin - ms->subjectBegin) + 1);
        return 0;
    }
    lua_pushlstring(ms->L, ms->capture[i].begin, size_t(len));
    return size_t(len);
}

int pushCaptures(MatchState* ms, const char* s, const char* e) {
    // string.find passes a null s, so without captures nothing is added to its two positions.
    const int n = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, n, "too many captures");
    for (int i = 0; i < n; ++i)
        pushCapture(ms, i, s, e);
    return n;
}

// Start position from a possibly negative index; 1 for anything before the start.
size_t startIndex(lua_Integer pos, size_t len) {
    // A position past the end is handed on unchanged; the callers compare it with the length.
    if (pos > 0)
        return size_t(pos);
    if (pos == 0)
        return 1;
    if (pos < -lua_Integer(len))
        return 1;
    // With a length of 5, -1 gives 5 and -5 gives 1.
    return size_t(lua_Integer(len) + pos + 1);
}

bool hasSpecials(const char* p, size_t l) {
    static const char specials[] = "^$*+?.([%-";
    // Zero bytes are left out because strchr would find the one that ends specials.
    for (size_t i = 0; i < l; ++i)
        if (p[i] != '\0' && std::strchr(specials, p[i]))
            return true;
    return false;
}

// Works on lengths, so zero bytes are ordinary characters in both texts. An empty pattern is found
// at once, at s.
const char* findPlain(const char* s, size_t ls, const char* p, size_t lp) {
    if (lp == 0)
        return s;
    if (lp > ls)
        return nullptr;
    return static_cast<const char*>(memmem(s, ls, p, lp));
}

int findOrMatch(lua_State* L, bool find) {
    size_t ls = 0;
    size_t lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    const size_t init = startIndex(luaL_optinteger(L, 3, 1), ls) - 1;
    // A start exactly at the end is still allowed, since an empty match can be found there.
    if (init > ls) {
        lua_pushnil(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || !hasSpecials(p, lp))) {
        if (const char* f = findPlain(s + init, ls - init, p, lp)) {
            lua_pushinteger(L, lua_Integer(f - s) + 1);
            // The end position is inclusive: three bytes found at offset 2 give 3 and 5.
            lua_pushinteger(L, lua_Integer(f - s + lp));
            return 2;
        }
    } else {
        MatchState ms;
        const bool anchored = *p == '^';
        if (anchored) {
            ++p;
            --lp;
        }
        prepare(&ms, L, s, ls, p, lp);
        const char* from = s + init;
        // Runs at least once, and the last try starts at the end of the subject, where patterns
        // such as "a*" still match. An anchored pattern gets only the first try.
        do {
            reset(&ms);
            if (const char* e = match(&ms, from, p)) {
                if (find) {
                    lua_pushinteger(L, lua_Integer(from - s) + 1);
                    lua_pushinteger(L, lua_Integer(e - s));
                    return pushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return pushCaptures(&ms, from, e);
            }
            step(&ms);
        } while (from++ < ms.subjectEnd && !anchored);
    }
    lua_pushnil(L);
    return 1;
}

int strFind(lua_State* L) {
    return findOrMatch(L, true);
}

int strMatch(lua_State* L) {
    return findOrMatch(L, false);
}

// Lives in a Lua userdata, so it lasts from one call of the iterator to the next and the collector
// frees it.
struct GmatchState {
    const char* from;
    const char* pattern;
    const char* lastMatch;
    MatchState ms;
};

int gmatchNext(lua_State* L) {
    auto* g = static_cast<GmatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
    // The iterator may be called from another coroutine than the one that made it, and errors and
    // results belong to the caller.
    g->ms.L = L;
    for (const char* from = g->from; from <= g->ms.subjectEnd; ++from) {
        reset(&g->ms);
        const char* e = match(&g->ms, from, g->pattern);
        // A match that ends where the previous one did is an empty one right behind it. Without
        // this test the iterator would return it forever.
        if (e && e != g->lastMatch) {
            g->from = g->lastMatch = e;
            return pushCaptures(&g->ms, from, e);
        }
        step(&g->ms);
    }
    return 0;
}

int strGmatch(lua_State* L) {
    size_t ls = 0;
    size_t lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    size_t init = startIndex(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init > ls)
        init = ls + 1; // past the end: no match at all
    // Drops the optional start position, so that the closure takes exactly subject, pattern and
    // state, and gmatchNext finds the state as upvalue 3.
    lua_settop(L, 2);
    auto* g = static_cast<GmatchState*>(lua_newuserdatauv(L, sizeof(GmatchState), 0));
    prepare(&g->ms, L, s, ls, p, lp);
    g->from = s + init;
    g->pattern = p;
    g->lastMatch = nullptr;
    lua_pushcclosure(L, gmatchNext, 3); // the subject and pattern stay alive as upvalues
    return 1;
}

void addReplacementText(MatchState* ms, luaL_Buffer* b, const char* s, const char* e) {
    lua_State* L = ms->L;
    size_t l = 0;
    // A number as replacement is turned into a string in its stack slot, which also keeps the text
    // alive.
    const char* text = lua_tolstring(L, 3, &l);
    const char* end = text + l;
    for (const char* p = text; p < end; ++p) {
        if (*p != Escape) {
            luaL_addchar(b, *p);
            continue;
        }
        ++p;
        if (p < end && *p == Escape) {
            luaL_addchar(b, *p);
        } else if (p < end && std::isdigit(byteAt(p))) {
            if (*p == '0') {
                luaL_addlstring(b, s, size_t(e - s));
            } else {
                // "%1" is capture 0, or the whole match when the pattern has no captures. A
                // position capture is a number, hence the conversion; the original is removed so
                // that only the text is on top for the buffer.
                pushCapture(ms, *p - '1', s, e);
                luaL_tolstring(L, -1, nullptr);
                lua_remove(L, -2);
                luaL_addvalue(b);
            }
        } else {
            luaL_error(L, "invalid use of '%c' in replacement string", Escape);
        }
    }
}

void addReplacement(MatchState* ms, luaL_Buffer* b, const char* s, const char* e, int kind) {
    lua_State* L = ms->L;
    if (kind == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        const int n = pushCaptures(ms, s, e);
        lua_call(L, n, 1);
    } else if (kind == LUA_TTABLE) {
        // The key is the first capture, or the whole match without captures.
        pushCapture(ms, 0, s, e);
        lua_gettable(L, 3);
    } else {
        addReplacementText(ms, b, s, e);
        return;
    }
    if (!lua_toboolean(L, -1)) {
        // The buffer may keep its own data on the stack, so the unused result has to go before
        // more text is added.
        lua_pop(L, 1);
        luaL_addlstring(b, s, size_t(e - s)); // false or nil keeps the original text
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    } else {
        luaL_addvalue(b);
    }
}

int strGsub(lua_State* L) {
    size_t ls = 0;
    size_t lp = 0;
    const char* src = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    const char* lastMatch = nullptr;
    const int kind = lua_type(L, 3);
    // The default is the most matches there can be: one at each byte and an empty one at the end.
    const lua_Integer maxReplacements = luaL_optinteger(L, 4, lua_Integer(ls) + 1);
    luaL_argexpected(
        L, kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE, 3,
        "string/function/table");
    const bool anchored = *p == '^';
    if (anchored) {
        ++p;
        --lp;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    MatchState ms;
    prepare(&ms, L, src, ls, p, lp);
    lua_Integer n = 0;
    // For "abc" with "b*" and "x": an empty match gives "x", "a" is copied, "b" gives "x", "c" is
    // copied and the empty match at the end gives "x". The result is "xaxcx" with a count of 3.
    while (n < maxReplacements) {
        reset(&ms);
        const char* e = match(&ms, src, p);
        if (e && e != lastMatch) {
            ++n;
            addReplacement(&ms, &b, src, e, kind);
            src = lastMatch = e;
        } else if (src < ms.subjectEnd) {
            luaL_addchar(&b, *src++);
        } else {
            break;
        }
        step(&ms);
        if (anchored)
            break;
    }
    // Whatever lies behind the last replacement is copied unchanged, also after the maximum or an
    // anchored try.
    luaL_addlstring(&b, src, size_t(ms.subjectEnd - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

} // namespace

// The string library has to be open in L already. Its table is changed in place, so calls written
// as s:find(...) get the new functions too.
void installBoundedPatterns(lua_State* L) {
    lua_getglobal(L, LUA_STRLIBNAME);
    const luaL_Reg functions[] = {
        {"find", strFind}, {"match", strMatch}, {"gmatch", strGmatch}, {"gsub", strGsub}, {nullptr, nullptr}};
    luaL_setfuncs(L, functions, 0);
    lua_pop(L, 1);
}

} // namespace script::detail
