#pragma once
// An environment variable set or cleared for a scope, put back as it was at the end.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace testsupport {

// Sets (or, with std::nullopt, clears) a variable of this process's environment.
void setEnvironment(const std::string& name, const std::optional<std::string>& value);

class ScopedEnv {
public:
    // value: the text to set, or std::nullopt to clear the variable.
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) previous_ = old;
        set(value);
    }
    ~ScopedEnv() { set(previous_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) const { setEnvironment(name_, value); }

    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace testsupport
