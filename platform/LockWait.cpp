#include "platform/LockWait.h"

#include <algorithm>

namespace {
thread_local int limitMs = -1;
} // namespace

LockWaitLimit::LockWaitLimit(int ms) : m_previous(limitMs) { limitMs = std::max(0, ms); }

LockWaitLimit::~LockWaitLimit() { limitMs = m_previous; }

int LockWaitLimit::current() { return limitMs; }
