// The shell's environment: variables a launcher set for Vorna alone go back
// to what they were; everything else passes unchanged.
#include "host/shell_env.h"

#include "case_name.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Env = std::vector<std::string>;

struct EnvCase {
    const char* name;
    Env given;
    Env shell;  // in any order
};

// VORNA_RESTORE lists names split by spaces. A listed variable takes the value of its VORNA_PRIOR_
// entry or, without one, is removed. With A, B and C listed and a prior 0 for B, B=0 remains, A
// and C go, and so do the list and the prior entry; D is not listed and passes. A prior entry
// whose name is not listed counts as an ordinary variable.
const EnvCase env_cases[] = {
    {"NothingToRestore", {"HOME=/root", "TERM=vorna", "LC_ALL=C"}, {"HOME=/root", "TERM=vorna", "LC_ALL=C"}},
    {"AddedVariableIsRemoved",
     {"VORNA_RESTORE=SDL_RENDER_DRIVER", "SDL_RENDER_DRIVER=software", "TERM=vorna"},
     {"TERM=vorna"}},
    {"PriorValueComesBack",
     {"LD_LIBRARY_PATH=/usr/lib/sdl12-compat:/opt/mine", "VORNA_PRIOR_LD_LIBRARY_PATH=/opt/mine",
      "VORNA_RESTORE=LD_LIBRARY_PATH"},
     {"LD_LIBRARY_PATH=/opt/mine"}},
    {"PriorEmptyValueStaysSet",
     {"SDL_VIDEODRIVER=fbcon", "VORNA_PRIOR_SDL_VIDEODRIVER=", "VORNA_RESTORE=SDL_VIDEODRIVER"},
     {"SDL_VIDEODRIVER="}},
    {"PriorValueKeptByteForByte",
     {"X=new", "VORNA_PRIOR_X= a=b  c= ", "VORNA_RESTORE=X"},
     {"X= a=b  c= "}},
    {"SeveralNamesAnySpacing",
     {"VORNA_RESTORE= A  B C ", "A=1", "B=2", "VORNA_PRIOR_B=0", "C=3", "D=4"},
     {"B=0", "D=4"}},
    {"NamedButNeverSet", {"VORNA_RESTORE=GONE", "HOME=/h"}, {"HOME=/h"}},
    {"NamesArePrefixesOfOthers",
     {"VORNA_RESTORE=SDL", "SDL=x", "SDL_VIDEODRIVER=fbcon", "SDLX=y"},
     {"SDL_VIDEODRIVER=fbcon", "SDLX=y"}},
    {"UnrelatedPriorIsKept", {"VORNA_PRIOR_Y=1", "Y=2"}, {"VORNA_PRIOR_Y=1", "Y=2"}},
    {"EmptyListRemovesItself", {"VORNA_RESTORE=", "A=1"}, {"A=1"}},
};

class ShellEnv : public ::testing::TestWithParam<EnvCase> {};

TEST_P(ShellEnv, Restored) {
    const EnvCase& c = GetParam();
    // A writable copy, as the parameter is const and an environment holds plain char pointers. It
    // must outlive given, which points into its strings.
    std::vector<std::string> storage = c.given;
    std::vector<char*> given;
    for (std::string& s : storage) given.push_back(s.data());
    // The null ends the list, as in environ; the loop below relies on the same end mark in the
    // result.
    given.push_back(nullptr);

    Env got;
    for (char** e = shell_environment(given.data()); *e; e++) got.emplace_back(*e);
    Env want = c.shell;
    // Sorting drops the order but keeps duplicates, so a variable passed on twice still fails the
    // case.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Host, ShellEnv, ::testing::ValuesIn(env_cases), case_name<EnvCase>);

}  // namespace
