#pragma once
#include "model/MNDataStore.h"

// The change delegates that tie the store's records to the services that follow the data
// (TTC updater, health export, watch, partner sharing, reminders and screens): a new object of
// each for every database made ready, one catalogue delegate per catalogue class.
MNChangeDelegateFactories MNApplicationChangeDelegateFactories();

// Makes them the store's delegates from now on, and the ones it returns to after a reset.
// Called once where the application starts, before the store opens.
void InstallApplicationChangeDelegates();
