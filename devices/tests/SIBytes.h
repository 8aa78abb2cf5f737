#pragma once

#include <QByteArray>

#include <initializer_list>

// Exact bytes written as numbers, so a frame in a test reads like a trace.
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}
