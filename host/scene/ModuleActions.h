// Keyboard actions that the modules' classes offer, and the host keyboard that
// runs them.
//
// Once the host has loaded its modules it asks every class descriptor for its
// action tables (ClassDesc::NumActionTables, GetActionTable), registers each
// table with the action manager and fills its default shortcuts from the
// table's RT_ACCELERATOR resource in the table's module (FSHIFT, FCONTROL and
// FALT become the shortcut's modifier bits 1, 2 and 4). The host owns these
// tables: it deletes them when it stops. StartModuleServices gathers the
// tables and then starts the global utilities; StopModuleServices stops the
// utilities and then lets the tables go. zavahost and the demo host call the
// pair; tests may too.
//
// InstallHostKeyboard routes every injected key-down through the action
// manager's shortcuts while the host's accelerators are enabled.
#pragma once

class ActionTable;

// Asks every descriptor not asked before for its tables and registers them;
// answers the number of tables registered by this call. A table refused by
// the action manager (its id is taken) is logged and deleted.
int GatherModuleActionTables();
// Unregisters and deletes every gathered table; descriptors will be asked
// again by the next gathering.
void ReleaseModuleActionTables();
int NumModuleActionTables();

// Sets the default shortcuts of a table from its module's accelerator
// resource; answers how many were set. Entries that are not virtual keys or
// name a command the table lacks are passed over.
int LoadDefaultShortcuts(ActionTable* table);

// Gathers the module action tables, then starts the global utilities;
// answers the number of running utilities.
int StartModuleServices();
// Stops the global utilities, then releases the module action tables.
void StopModuleServices();

// Runs the action manager's shortcut for the key and the Shift, Control and
// Alt states now held, while accelerators are enabled; true when an action
// ran (the key is then taken).
bool RunActionShortcut(int virtualKey);

// Installs the host's key translator: a key-down runs the action manager's
// shortcut for the key and the Shift, Control and Alt states, while
// accelerators are enabled; a key that ran an action is eaten.
void InstallHostKeyboard();
