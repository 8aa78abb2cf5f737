#pragma once

#include <exception>
#include <utility>

// The silent abort of an action: thrown after the user has been told what is
// wrong (or when there is nothing to tell), and swallowed where the event
// entered the program, so the action simply ends.
class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "action aborted"; }
};

[[noreturn]] inline void Abort() { throw SilentAbort(); }

// The action as a slot that ends it on a silent abort, however the signal came:
// a click made from code does not pass the application's notify.
template <typename Action>
auto EndOnAbort(Action action)
{
    return [action = std::move(action)] {
        try {
            action();
        } catch (const SilentAbort &) {
        }
    };
}
