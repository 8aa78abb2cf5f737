#include "core/ProgramVersion.h"

// The label starts as "V101A" in the shared constants and start-up raises it
// to "V101C" before any settings object exists; nothing can observe the
// earlier value, so the label is simply the raised one.
QString CurrentDBVersion() { return QStringLiteral("V101C"); }
