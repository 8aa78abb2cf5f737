#include "finish/FinishWindows.h"

#include "finish/PXZielErg.h"
#include "finish/PXZielFinishPC.h"
#include "finish/PXZielSIKartenLesen.h"
#include "shell/FormRegistry.h"

void RegisterFinishWindows()
{
    RegisterChildForm<TPXZielFinishPCForm>();
    RegisterChildForm<TPXZielSIKartenLesenForm>();
    RegisterChildForm<TPXZielErgForm>();
}
