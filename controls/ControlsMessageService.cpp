/*
 * Answers the number question with the number dialog, centred and owned by DialogOwner, and hands
 * the name split question to AskNameSplitMethod.
 */
#include "controls/ControlsMessageService.h"

#include "controls/DWEdit.h"
#include "controls/NummernForm.h"
#include "controls/TOLNameToV10Form.h"
#include "controls/WindowUtil.h"

std::optional<int> TControlsMessageService::askNumber(const NumberRequest &request)
{
    TNummernForm form(DialogOwner(), request.value, request.label, request.caption);
    form.MaxValue = request.maxValue;
    // A maxLength of zero or less keeps the field's own limit; a cancelled dialog gives no value
    // instead of the preset one.
    if (request.maxLength > 0)
        form.fld_Nummer->setMaxLength(request.maxLength);
    CenterForm(&form);
    if (form.exec() != QDialog::Accepted)
        return std::nullopt;
    return form.Value();
}

int TControlsMessageService::askNameSplit(Table &table) { return AskNameSplitMethod(table); }
