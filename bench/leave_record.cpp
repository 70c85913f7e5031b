// leave-record FOLDER: writes palette-gen.record in FOLDER as a run would have left it for the
// output and the backup there now, so that the next run takes them for what a run wrote (the
// benchmark changes the old output between its runs, which a run would otherwise take for an
// edit to keep).
#include <cstdio>
#include <string>

#include "platform/files.hpp"
#include "program/file_names.hpp"
#include "program/landing_record.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: leave-record FOLDER\n");
        return 2;
    }
    platform::ErrorCode error = 0;
    const platform::Folder folder = platform::Folder::open(argv[1], error);
    if (error) return 1;
    program::landing::Record record;
    record.folder = folder.own_identity(error);
    if (const auto id = folder.identity(std::filesystem::path(program::output_file)))
        record.output = *id;
    if (const auto id = folder.identity(std::filesystem::path(program::backup_file)))
        record.backup = *id;
    return folder.write_small(std::filesystem::path(program::record_file),
                              program::landing::format_record(record)) == 0
               ? 0
               : 1;
}
