// The message handler thread: every 100 ms it processes what each peer sent
// (ProcessMessages) and sends what each peer's queues hold (SendMessages),
// one randomly chosen peer per pass getting the trickled items; and it turns
// a termination signal (fRequestShutdown) into a shutdown request.
#ifndef LUMORA_NET_MSGHANDLER_H
#define LUMORA_NET_MSGHANDLER_H

// Thread entry "dravel-msghand" (counter TK_MESSAGE_HANDLER); the argument
// is ignored. ThreadMessageHandler2 is its loop; it returns when fShutdown
// is set. The thread runs at a lowered scheduling priority.
void ThreadMessageHandler(void* parg);
void ThreadMessageHandler2();

#endif // LUMORA_NET_MSGHANDLER_H
