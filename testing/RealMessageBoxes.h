#pragma once

// The program's own message boxes, as a user sees them, for as long as the
// object lives; the test's scripted answers come back after it.

#include "controls/ControlsMessageService.h"
#include "testing/TestSupport.h"

class RealMessageBoxes
{
public:
    explicit RealMessageBoxes(ScriptedMessages &scripted) : m_scripted(scripted) { MessageService::install(&m_boxes); }
    ~RealMessageBoxes() { MessageService::install(&m_scripted); }
    RealMessageBoxes(const RealMessageBoxes &) = delete;
    RealMessageBoxes &operator=(const RealMessageBoxes &) = delete;

private:
    TControlsMessageService m_boxes;
    ScriptedMessages &m_scripted;
};
