#include "gui/overviewpage.h"

OverviewPage::OverviewPage(QWidget* parent) : QWidget(parent) {}

void OverviewPage::setModel(WalletModel*) {}

void OverviewPage::showOutOfSyncWarning(bool) {}
