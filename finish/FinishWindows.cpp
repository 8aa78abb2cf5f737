#include "finish/FinishWindows.h"

#include "finish/PXZielFinishPC.h"
#include "shell/FormRegistry.h"

void RegisterFinishWindows()
{
    RegisterChildForm<TPXZielFinishPCForm>();
}
