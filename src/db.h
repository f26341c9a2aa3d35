// The database layer: the Berkeley DB environment and handles (db/db.h). The
// block index database and the wallet database build on it.
#ifndef LUMORA_DB_H
#define LUMORA_DB_H

#include "db/db.h"
#include "db/txdb.h"

#endif
