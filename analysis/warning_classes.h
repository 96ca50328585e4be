// The classes of the guard's warnings, as GCC and Clang name theirs: each warning carries
// one, shown at the end of its header ("[-Wname-as-number]"), and -Wno-CLASS, -Werror=CLASS,
// -Wno-error=CLASS, -Werror, -w and a "quillo-ignore" comment on the line act on them.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>

#include "run_state.h"

struct WarningClass {
    std::string_view Name;     // "name-as-number"
    bool ErrorByDefault;       // a reading the dialect makes that is never what was meant
    std::string_view Summary;  // what it catches, in a line
    std::string_view Example;  // a line that gets it
};

// Every class, in the order the manual lists them.
std::span<const WarningClass> WarningClasses();

// The class of that name; null for none.
const WarningClass* FindWarningClass(std::string_view name);

// What the options and the settings ask of the warnings.
struct WarningPolicy {
    bool Silent = false;               // -w: no warnings at all
    bool AllErrors = false;            // -Werror: every warning is an error
    std::set<std::string> Disabled;    // -Wno-CLASS
    std::set<std::string> Errors;      // -Werror=CLASS
    std::set<std::string> NotErrors;   // -Wno-error=CLASS
};

// Reads one option: -w, -Werror, -Wno-CLASS, -Werror=CLASS or -Wno-error=CLASS. False when
// it is none of them, or names no class; problem then says why.
bool ParseWarningOption(std::string_view option, WarningPolicy& policy, std::string& problem);

// Whether option looks like one of those (begins with -W, or is -w).
bool IsWarningOption(std::string_view option);

// Applies the policy and the "quillo-ignore" comments to a run's diagnostics: silenced
// warnings go, warnings that the policy makes errors become errors, errors by default
// become warnings where the policy says so. The report's own errors are never touched.
void ApplyWarningPolicy(RunState& state, const WarningPolicy& policy);

// The "quillo-ignore" of a comment: whether it holds one, and the classes it names (none:
// every class).
struct IgnoreComment {
    bool Present = false;
    std::set<std::string> Classes;
};
IgnoreComment ReadIgnoreComment(std::string_view comment);
