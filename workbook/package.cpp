#include "workbook/package.hpp"

#include <algorithm>
#include <vector>

#include "workbook/workbook_error.hpp"
#include "workbook/zip_entry.hpp"

namespace workbook {

Package::Package(std::string_view file, std::size_t limit)
    : file_(file), directory_(read_zip_directory(file)), limit_(limit) {}

std::string Package::part(std::string_view name) const {
    const ZipEntry* entry = directory_.find(name);
    if (!entry) throw WorkbookError(Fault::part_missing, std::string(name));
    return read_zip_entry(file_, directory_, *entry, limit_);
}

std::string resolve_target(std::string_view source, std::string_view target) {
    // A URL or a drive is outside the package (part names hold no colon).
    if (target.find(':') != std::string_view::npos)
        throw WorkbookError(Fault::external_part, std::string(target));
    std::vector<std::string_view> parts;
    std::string_view path = target;
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    } else {
        // The folders of the source part.
        for (std::size_t slash = source.find('/'); slash != std::string_view::npos;
             slash = source.find('/')) {
            parts.push_back(source.substr(0, slash));
            source.remove_prefix(slash + 1);
        }
    }
    while (!path.empty()) {
        const std::size_t slash = std::min(path.find('/'), path.size());
        const std::string_view step = path.substr(0, slash);
        path.remove_prefix(std::min(slash + 1, path.size()));
        if (step == "..") {
            if (parts.empty()) throw WorkbookError(Fault::external_part, std::string(target));
            parts.pop_back();
        } else if (!step.empty() && step != ".") {
            parts.push_back(step);
        }
    }
    std::string resolved;
    for (const std::string_view p : parts) {
        if (!resolved.empty()) resolved += '/';
        resolved += p;
    }
    return resolved;
}

}  // namespace workbook
