#include "store/storage_log.h"

#include <iostream>

#include "store/local_database.h"

// Interim writer: stderr only, until the classified record lands.
void log_storage_error(LocalDatabase&, std::string_view stage, std::optional<std::string_view>,
                       std::string_view) {
    std::cerr << "{\"event\":\"local_storage_error\",\"stage\":\"" << stage << "\"}\n";
}
