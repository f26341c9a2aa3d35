# The layers of the source tree, lowest first. Each layer is one folder under
# src/ and one library (lumora_<layer>, see src/CMakeLists.txt). A file may
# include headers of its own layer and of the layers listed before it, never
# of a later one; the ctest test "layers" enforces this (cmake/CheckLayers.cmake).
# The root of src/ holds only the programs' entry files, which may include
# every layer. A layer listed here without a folder yet is reserved: adding
# the folder and its lumora_layer() line is all it takes.
set(LUMORA_LAYERS
  port         # platform: data-directory default, thread names, file commit, socket signals
  serialize    # byte layouts, streams, 160/256-bit and big numbers, wiped allocator
  util         # options, log, text forms, amounts, clock, randomness, flags, locks, thread counts, versions
  json         # the JSON value, reader and writer
  jsonrpc      # the JSON-RPC wire: HTTP and JSON-RPC forms, the TLS stream, the client and its parameter conversion
  hub          # node-to-user-interface signals, shutdown request, signal handlers
  crypto       # hashes, scrypt, keys and their DER forms, locked memory, signed messages
  netbase      # network addresses, name lookup, proxies, sockets; network time
  primitives   # scripts as bytes, transactions, block headers and blocks
  script       # signature hash and cache, interpreter, standard scripts, key store, signing, base58
  db           # the Berkeley DB environment and handles
  chain        # consensus numbers, block tree and files, block-index database, pool container, wallet hooks
  validation   # transaction and block checks, pool admission, connection, the best chain, block acceptance, chain loading
  net          # peers, relay, message handling, the network threads
  wallet       # keys, wallet transactions, the wallet database, sending
  mining       # block templates, the internal miner
  rpc          # the JSON-RPC server, command table and command handlers
  node         # start-up and shutdown of the whole node
  gui          # the desktop shell (Qt)
)
