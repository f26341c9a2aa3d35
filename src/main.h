// The chain's interfaces in one include: consensus constants and genesis,
// chain globals, proof of work, block reward, checkpoints and status queries.
#ifndef LUMORA_MAIN_H
#define LUMORA_MAIN_H

#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/checkpoints.h"
#include "chain/pow.h"
#include "chain/reward.h"
#include "chain/status.h"

#endif // LUMORA_MAIN_H
