#pragma once

#include <stdexcept>
#include <string>

// The one error type of the program. Its message is the text the user sees; the application's
// error handler reports it and the program goes on.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};
