/*
 * Registers the six start list work window types, course and category variants alike, with the
 * child form registry.
 */
#include "startlists/StartlistsWindows.h"

#include "shell/FormRegistry.h"
#include "startlists/PXBahnBAhnen.h"
#include "startlists/PXStlErstellen.h"
#include "startlists/PXStlListen.h"
#include "startlists/PXStlOrganisation.h"

void RegisterStartlistsWindows()
{
    RegisterChildForm<TPXBahnBahnenForm>();
    RegisterChildForm<TPXStlOrganisationKatForm>();
    RegisterChildForm<TPXStlOrganisationBahnForm>();
    RegisterChildForm<TPXStlErstellenForm>();
    RegisterChildForm<TPXStlErstellenBahnForm>();
    RegisterChildForm<TPXStlListenForm>();
}
