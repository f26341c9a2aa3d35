// TEST HOOKS ONLY: resets what the hub handlers remember across a run.
#ifndef LUMORA_GUI_COREHOOKS_TESTING_H
#define LUMORA_GUI_COREHOOKS_TESTING_H

// Forgets an earlier QueueShutdown (ShutdownQueued answers false again).
void ResetShutdownQueuedForTest();

#endif // LUMORA_GUI_COREHOOKS_TESTING_H
