// Sets (or, with nullopt, unsets) an environment variable for one scope and
// puts the old value back after it.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace kvx::test {

class EnvGuard {
public:
    EnvGuard(const char* name, std::optional<std::string> value) : name(name) {
        if (const char* old = getenv(name)) before = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvGuard() {
        if (before)
            setenv(name, before->c_str(), 1);
        else
            unsetenv(name);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    const char* name;
    std::optional<std::string> before;
};

} // namespace kvx::test
