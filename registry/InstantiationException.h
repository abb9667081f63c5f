#pragma once
// Thrown by a factory (or the registry) when a module may not be created; the caller shows
// "Cannot create dorvel" with this text. Thrown by value, caught by reference.

#include <exception>
#include <string>
#include <utility>

namespace quorel {

class InstantiationException : public std::exception {
public:
    explicit InstantiationException(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }

private:
    std::string message;
};

}  // namespace quorel
