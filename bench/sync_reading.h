#pragma once
// The sync driver's reading of changes pages and snapshots from the loopback sync service
// (bench/sync_reading.cpp): prints its own table.

// `quick`: three rounds, only checking that both sides do their work.
void report_sync_reading(bool quick);
