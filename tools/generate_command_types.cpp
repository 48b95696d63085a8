// Writes the page's command types from the command table and the declared payload records: the
// argument keys and types of every command, what each answers, and every record either names.
//   generate_command_types <file>          writes the file
//   generate_command_types --check <file>  exits 1 when the file differs from a fresh generation
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "app/command_table.h"
#include "app/typescript_types.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::cerr << "usage: generate_command_types [--check] <commandTypes.ts>\n";
        return 2;
    }
    const std::string path = argv[argc - 1];
    const std::string text = command_types_text(command_table());
    if (check) {
        if (read_file(path) == text) return 0;
        std::cerr << path << " differs from the command table; regenerate it with "
                  << "`cmake --build build --target command_types`\n";
        return 1;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return out ? 0 : 1;
}
