#include "finish/FinishWindows.h"

#include "finish/PXZielEingabe.h"
#include "finish/PXZielErg.h"
#include "finish/PXZielFinishPC.h"
#include "finish/PXZielSIKartenLesen.h"
#include "finish/PXZielZeitenAuswerten.h"
#include "finish/PXZielZeitenAuswertenSI.h"
#include "shell/FormRegistry.h"

void RegisterFinishWindows()
{
    RegisterChildForm<TPXZielFinishPCForm>();
    RegisterChildForm<TPXZielSIKartenLesenForm>();
    RegisterChildForm<TPXZielErgForm>();
    RegisterChildForm<TPXZielEingabeForm>();
    RegisterChildForm<TPXZielZeitenAuswertenForm>();
    RegisterChildForm<TPXZielZeitenAuswertenSIForm>();
}
