#pragma once

#include <exception>

// The silent abort of an action: thrown after the user has been told what is
// wrong (or when there is nothing to tell), and swallowed where the event
// entered the program, so the action simply ends.
class SilentAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "action aborted"; }
};

[[noreturn]] inline void Abort() { throw SilentAbort(); }
