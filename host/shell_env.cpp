/*
 * Builds the shell's environment in two static vectors: one owns the strings, the other holds
 * pointers into them and is the array handed back. A call discards what the one before it built.
 */
#include "host/shell_env.h"
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

static std::vector<std::string> entries;
static std::vector<char*> pointers;

static std::string_view name_of(std::string_view entry) { return entry.substr(0, entry.find('=')); }

static void remove_named(std::string_view name) {
    std::erase_if(entries, [name](const std::string& e) { return name_of(e) == name; });
}

// The value of the last entry named name, if any.
static const std::string* value_of(std::string_view name) {
    const auto it = std::find_if(entries.rbegin(), entries.rend(),
                                 [name](const std::string& e) { return name_of(e) == name; });
    return it == entries.rend() ? nullptr : &*it;
}

char** shell_environment(char* const* env) {
    entries.clear();
    for (char* const* e = env; *e; e++) entries.emplace_back(*e);
    const std::string restore_var = "VORNA_RESTORE";
    const std::string* list = value_of(restore_var);
    // Copied, because removing the entry below invalidates list. The + 1 skips the '='.
    const std::string names = list ? list->substr(restore_var.size() + 1) : "";
    remove_named(restore_var);
    for (size_t start = 0; start < names.size();) {
        // Without a further space, find gives npos and min cuts it to the end, so start passes the
        // size and the loop stops.
        const size_t end = std::min(names.find(' ', start), names.size());
        const std::string name = names.substr(start, end - start);
        start = end + 1;
        if (name.empty()) continue;
        const std::string prior_var = "VORNA_PRIOR_" + name;
        const std::string* prior = value_of(prior_var);
        // The copied tail keeps its '=': for FOO, "VORNA_PRIOR_FOO=a" becomes "FOO=a". An empty
        // prior value still gives "FOO=", so only an absent one leaves the variable unset.
        std::string restored = prior ? name + prior->substr(prior_var.size()) : "";
        remove_named(name);
        remove_named(prior_var);
        if (!restored.empty()) entries.push_back(std::move(restored));
    }
    // Taken after the last change to entries, since growing or erasing moves strings and their
    // characters.
    pointers.clear();
    for (std::string& e : entries) pointers.push_back(e.data());
    pointers.push_back(nullptr);
    return pointers.data();
}
