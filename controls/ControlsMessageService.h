#pragma once

#include "platform/widgets/QtMessageService.h"

// The message service of the windowed program with the questions that need
// its own dialogs: a number (the number dialog) and how to divide old
// runner names (the name split dialog).
class TControlsMessageService : public QtMessageService
{
public:
    std::optional<int> askNumber(const NumberRequest &request) override;
    int askNameSplit(Table &table) override;
};
