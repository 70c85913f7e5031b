// A workbook's zip, from which its readers take parts by name, each unpacked within the table's
// limit, and the paths of relationships resolved within it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "workbook/zip_directory.hpp"

namespace workbook {

class Package {
  public:
    // `file` must outlive the package. Throws WorkbookError.
    Package(std::string_view file, std::size_t limit);

    bool has(std::string_view part) const { return directory_.find(part) != nullptr; }
    // The part's bytes. Throws WorkbookError (part_missing when there is none, and the faults
    // of read_zip_entry).
    std::string part(std::string_view name) const;
    // The most bytes a part may unpack to.
    std::size_t limit() const { return limit_; }

  private:
    std::string_view file_;
    ZipDirectory directory_;
    std::size_t limit_;
};

// The part that `target`, a relationship's target in the part `source`, names: relative to the
// folder of `source`, or from the package's root when it starts with '/'. Throws WorkbookError
// (external_part) when it leaves the package.
std::string resolve_target(std::string_view source, std::string_view target);

}  // namespace workbook
