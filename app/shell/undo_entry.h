#pragma once
// The App's undo list holds the records file operations leave behind.
#include "core/fs/undo_entry.h"
