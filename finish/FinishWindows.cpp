/*
 * Registers the finish windows with the shell's form registry so the main window can create each
 * of them by its class name. Most windows go through the template overload, which needs only the
 * type. The stations readout window is registered under an explicit name with a factory lambda,
 * because it is created through its own Open function with extra arguments.
 */
#include "finish/FinishWindows.h"

#include "finish/OLZielSIStationenAuslesen.h"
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
    // Opened by the card readout as its modal dialog; registered so that the
    // program's window checks see it too.
    RegisterChildForm(QStringLiteral("TOLZielSIStationenAuslesenForm"), [](QWidget *owner, IMainFormUtil *util) {
        // The factory passes Open the owner and util, with nullptr and 5 as the other arguments.
        // It casts the window it gets back to TChildFormAllg, the common base the registry hands
        // out.
        return static_cast<TChildFormAllg *>(TOLZielSIStationenAuslesenForm::Open(owner, nullptr, 5, util));
    });
    RegisterChildForm<TPXZielErgForm>();
    RegisterChildForm<TPXZielEingabeForm>();
    RegisterChildForm<TPXZielZeitenAuswertenForm>();
    RegisterChildForm<TPXZielZeitenAuswertenSIForm>();
    RegisterChildForm<TPXZielSpeakerForm>();
    RegisterChildForm<TPXZielPrewarnForm>();
    RegisterChildForm<TPXZielReportsForm>();
}
