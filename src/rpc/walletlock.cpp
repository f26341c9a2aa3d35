#include "rpc/walletlock.h"

CMainWalletLock::CMainWalletLock() = default;

CMainWalletLock::~CMainWalletLock() = default;
