#pragma once

#include <QString>

// Texts the lists and the finish show for a start type and for the error
// code of a finish input (translated).
QString StartTypeText(int startType);
QString FinishInputErrorText(int code);
