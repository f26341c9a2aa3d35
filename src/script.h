// Scripts: the byte format and its text form (script/script.h). The
// interpreter, the standard shapes and signing join this header.
#ifndef LUMORA_SCRIPT_H
#define LUMORA_SCRIPT_H

#include "script/script.h"
#include "script/sighash.h"
#include "script/sigcache.h"
#include "script/interpreter.h"
#include "script/standard.h"
#include "script/sign.h"

#endif // LUMORA_SCRIPT_H
