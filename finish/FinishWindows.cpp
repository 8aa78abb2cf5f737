#include "finish/FinishWindows.h"

#include "finish/PXZielEingabe.h"
#include "finish/PXZielErg.h"
#include "finish/PXZielFinishPC.h"
#include "finish/PXZielFinishSI.h"
#include "finish/PXZielFinishTT.h"
#include "finish/PXZielPrewarn.h"
#include "finish/PXZielReports.h"
#include "finish/PXZielSIKartenLesen.h"
#include "finish/PXZielSpeaker.h"
#include "finish/PXZielZeitenAuswerten.h"
#include "finish/PXZielZeitenAuswertenSI.h"
#include "shell/FormRegistry.h"

void RegisterFinishWindows()
{
    RegisterChildForm<TPXZielFinishPCForm>();
    RegisterChildForm<TPXZielFinishPCSIForm>();
    RegisterChildForm<TPXZielFinishSIForm>();
    RegisterChildForm<TPXZielFinishSISIForm>();
    RegisterChildForm<TPXZielFinishAlgeForm>();
    RegisterChildForm<TPXZielFinishAlgeSIForm>();
    RegisterChildForm<TPXZielFinishMGForm>();
    RegisterChildForm<TPXZielFinishMGSIForm>();
    RegisterChildForm<TPXZielSIKartenLesenForm>();
    RegisterChildForm<TPXZielErgForm>();
    RegisterChildForm<TPXZielEingabeForm>();
    RegisterChildForm<TPXZielZeitenAuswertenForm>();
    RegisterChildForm<TPXZielZeitenAuswertenSIForm>();
    RegisterChildForm<TPXZielSpeakerForm>();
    RegisterChildForm<TPXZielPrewarnForm>();
    RegisterChildForm<TPXZielReportsForm>();
}
