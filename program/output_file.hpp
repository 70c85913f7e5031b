// Writing the output so that the output name always holds one run's complete output: the new
// one, or the old one, never a part of either; any number of runs at once in one folder.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>

#include "formats/sink.hpp"
#include "platform/files.hpp"

namespace program {

// Why the output could not be written; nothing was changed.
struct OutputFault {
    enum class Kind : std::uint8_t {
        is_folder,           // a folder stands under the name of `file`
        is_link,             // a symbolic link or a junction stands there
        not_a_file,          // a device, a pipe or a socket stands there
        same_as_input,       // `file` is the input `input` under another name
        cannot_read,         // `file` exists but cannot be read; `code` says why
        cannot_create,       // the temporary file cannot be made; `code` says why
        cannot_write,        // writing the temporary file failed; `code` says why
        cannot_replace,      // the new output cannot take the output name; `code` says why
        read_only,           // `file` is read-only (Windows)
        in_use,              // `file` is held by another program (Windows)
        backup_cannot_keep,  // the old output cannot be kept as the backup; `code` says why
        lock_timed_out,      // another run in the folder did not finish in time
        changed,             // the output changed while it was read; `code` is 0
    };
    enum class Which : std::uint8_t { output, backup };
    Kind kind = Kind::cannot_create;
    Which file = Which::output;
    platform::ErrorCode code = 0;
    std::u8string_view input;      // for same_as_input
    bool backup_replaced = false;  // the backup now holds the output that stays under its name
};

class OutputError : public std::exception {
  public:
    explicit OutputError(OutputFault fault) : fault_(fault) {}
    const OutputFault& fault() const { return fault_; }
    const char* what() const noexcept override { return "output problem"; }

  private:
    OutputFault fault_;
};

enum class OutputOutcome {
    written,               // there was no output before
    replaced_with_backup,  // the old output, which differed, was kept under the backup name
    unchanged,             // the old output held exactly these bytes and was left untouched
};

struct LandingPlan;

// Writes the output in `folder` as `plan` names it: `produce` hands the bytes, chunk by chunk,
// to the sink it is given, which writes them to a temporary file of this run's own, held so that
// no other run removes it. Then, under one lock per folder that dies with the process:
// `before_commit` may throw to stop the run; temporary files that no live run holds are removed;
// and the temporary file lands under the output name, the old output kept under the backup name
// (program/landing.hpp). When the old output holds the same bytes, it is left untouched and the
// backup as it was. When anything fails or throws, the temporary file is removed and the
// exception goes on.
OutputOutcome write_output(const platform::Folder& folder, const LandingPlan& plan,
                           const std::function<void(const formats::ByteSink&)>& produce,
                           const std::function<void()>& before_commit);

}  // namespace program
