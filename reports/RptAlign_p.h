#pragma once

#include <Qt>

// The horizontal drawing flags of a stored alignment (0 left, 1 centred, 2 right).
inline int alignFlags(int alignment)
{
    switch (alignment) {
    case 1: return Qt::AlignHCenter;
    case 2: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}
