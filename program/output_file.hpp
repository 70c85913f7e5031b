// Writing the output so that the output name always holds one run's complete output: the new
// one, or the old one, never a part of either; any number of runs at once in one folder.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <string>

#include "formats/io.hpp"
#include "program/messages.hpp"

namespace program {

// The output could not be written; nothing was changed.
class OutputError : public std::exception {
  public:
    explicit OutputError(Message message) : message_(std::move(message)) {}
    const Message& message() const { return message_; }
    const char* what() const noexcept override { return "output problem"; }

  private:
    Message message_;
};

enum class OutputOutcome {
    written,               // there was no output before
    replaced_with_backup,  // the old output, which differed, was kept under the backup name
    unchanged,             // the old output held exactly these bytes and was left untouched
};

// Writes `output` in `folder`: `produce` hands the bytes, chunk by chunk, to the sink it is
// given, which writes them to a temporary file of this run's own, held so that no other run
// removes it. Then, under one lock per folder that dies with the process: `before_commit` may
// throw to stop the run; temporary files that no live run holds are removed; and the temporary
// file lands under the output name, the old output moving to `backup` in the same step. When
// the old output holds the same bytes, it is left untouched and the backup as it was. When
// anything fails or throws, the temporary file is removed and the exception goes on.
OutputOutcome write_output(const std::filesystem::path& folder, const std::filesystem::path& output,
                           const std::filesystem::path& backup,
                           const std::function<void(const formats::ByteSink&)>& produce,
                           const std::function<void()>& before_commit);

}  // namespace program
