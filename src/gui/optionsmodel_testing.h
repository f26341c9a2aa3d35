// TEST HOOKS ONLY: the options model's seam in place of MapPort, so that a
// test of the UPnP row starts no discovery (it multicasts beyond loopback).
#ifndef LUMORA_GUI_OPTIONSMODEL_TESTING_H
#define LUMORA_GUI_OPTIONSMODEL_TESTING_H

// The call the UPnP row makes after it stored fUseUPnP: MapPort unless set;
// null restores it. GUI thread.
void SetMapPortForTest(void (*pfnMapPort)());

#endif // LUMORA_GUI_OPTIONSMODEL_TESTING_H
