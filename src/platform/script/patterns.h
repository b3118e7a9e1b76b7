#pragma once
// string.find, string.match, string.gmatch and string.gsub with the standard Lua pattern rules,
// but checking the run's limits while they match: the library's own matcher runs in C without
// any hook, so a backtracking pattern could hold the program for hours.

struct lua_State;

namespace script::detail {

// Replaces the four functions in the string table of L.
void installBoundedPatterns(lua_State* L);

// Raises the stop of the run when a limit (time, instructions, memory) has been passed.
// Defined by the host.
void checkRunLimits(lua_State* L);

} // namespace script::detail
